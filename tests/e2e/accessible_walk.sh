#!/usr/bin/env bash
# The program as a screen reader meets it: started with the accessibility
# modules (gail, atk-bridge) on a private session bus, its windows walked by
# accessible_walk.py.  Fails on a control without a name, a list column
# without a header, or any critical or failed assertion in the program's log.
#
#   accessible_walk.sh USER_APPLET_BINARY
#
# Runs inside the sandbox (tests/sandbox/run-in-sandbox.sh) with an X display
# (tests/tools/with-display.sh).
set -euo pipefail

app=${1:?usage: accessible_walk.sh USER_APPLET_BINARY}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
[ "${USER_APPLET_SANDBOX:-}" = 1 ] || { echo "a11y: refusing to run outside the sandbox" >&2; exit 1; }

work=$(mktemp -d /tmp/a11y-walk.XXXXXX)
bus_pid=
app_pid=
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

LC_ALL=C GTK_MODULES=gail:atk-bridge "$app" >"$work/log" 2>&1 &
app_pid=$!

status=0
timeout 120 /usr/bin/python3 "$here/accessible_walk.py" a11yuser a11ygroup || status=$?

if grep -E 'CRITICAL|assertion' "$work/log" >&2; then
  echo "a11y: FAIL: the program logged the lines above" >&2
  status=1
fi
[ "$status" = 0 ] && echo "a11y: done"
exit "$status"
