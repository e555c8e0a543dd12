#!/usr/bin/env bash
# The program as a screen reader meets it: started with the accessibility
# modules (gail, atk-bridge) on a private session bus, its windows walked by
# accessible_walk.py.  Fails on a control without a name, a list column
# without a header, or any critical or failed assertion in the program's log.
#
# Then it is started under German and under an English locale, and a few
# texts are read back: the program is the one installed under DESTDIR, which
# finds the catalogs installed beside it.
#
#   accessible_walk.sh DESTDIR
#
# Runs inside the sandbox (tests/sandbox/run-in-sandbox.sh) with an X display
# (tests/tools/with-display.sh).
set -euo pipefail

destdir=${1:?usage: accessible_walk.sh DESTDIR}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
[ "${USER_APPLET_SANDBOX:-}" = 1 ] || { echo "a11y: refusing to run outside the sandbox" >&2; exit 1; }
mapfile -t found < <(find "$destdir" -type f -name user_applet -perm -u+x)
[ ${#found[@]} = 1 ] || { echo "a11y: ${#found[@]} programs named user_applet in $destdir" >&2; exit 1; }
app=${found[0]}

work=$(mktemp -d /tmp/a11y-walk.XXXXXX)
bus_pid=
app_pid=
# shellcheck disable=SC2317  # run by the trap
cleanup() {
  local pid
  for pid in $app_pid $bus_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# A member in a group of its own making, so that deleting the group is refused
# with a message.
useradd -M -N a11yuser
groupadd -U a11yuser a11ygroup

# The session bus; it starts the accessibility bus and its registry on demand.
dbus-daemon --session --nofork --print-address=3 3>"$work/bus" &
bus_pid=$!
for _ in $(seq 100); do [ -s "$work/bus" ] && break; sleep 0.05; done
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS
[ -n "$DBUS_SESSION_BUS_ADDRESS" ] || { echo "a11y: FAIL: no session bus" >&2; exit 1; }

start() {
  env "$@" GTK_MODULES=gail:atk-bridge "$app" >>"$work/log" 2>&1 &
  app_pid=$!
}
stop() {
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=
}

status=0
start LC_ALL=C
timeout 120 /usr/bin/python3 "$here/accessible_walk.py" a11yuser a11ygroup || status=$?
stop

# The two locales, made for this run alone.
mkdir -p "$work/locales"
localedef -i de_DE -f UTF-8 "$work/locales/de_DE.UTF-8"
localedef -i en_GB -f UTF-8 "$work/locales/en_GB.UTF-8"

start LOCPATH="$work/locales" LANG=de_DE.UTF-8 LANGUAGE= LC_ALL=
timeout 60 /usr/bin/python3 "$here/accessible_walk.py" --translated \
  Benutzerverwaltung Benutzername "Hinzufügen ..." Benutzereigenschaften "Passwort bestätigen:" || status=$?
stop

start LOCPATH="$work/locales" LANG=en_GB.UTF-8 LANGUAGE= LC_ALL=
timeout 60 /usr/bin/python3 "$here/accessible_walk.py" --translated \
  "User Management" "User Name" "Add ..." "User Properties" "Confirm Password:" || status=$?
stop

if grep -E 'CRITICAL|assertion' "$work/log" >&2; then
  echo "a11y: FAIL: the program logged the lines above" >&2
  status=1
fi
[ "$status" = 0 ] && echo "a11y: done"
exit "$status"
