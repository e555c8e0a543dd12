#!/usr/bin/env bash
# The Debian package, as an administrator gets it: cpack builds it from the
# build tree, lintian finds nothing beyond packaging/lintian-findings, and in
# a sandbox whose /etc, /var, /run, /home and /usr are throw-away copies it
# installs with dpkg, puts every file in place (modes, owners, the conffile),
# polkitd knows its action, the desktop entry's Exec line starts the program
# as root on the display until its main window shows, "dpkg -r" leaves only
# the conffile and "dpkg -P" leaves nothing.  Runs as root; the machine's own
# /usr and dpkg database are never touched.
#
#   package_test.sh BUILD_DIR SOURCE_DIR
#   package_test.sh --inside SOURCE_DIR DEB   (the part in the sandbox)
set -euo pipefail

build=${1:?usage: package_test.sh BUILD_DIR SOURCE_DIR}
source_dir=${2:?usage: package_test.sh BUILD_DIR SOURCE_DIR}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
failures=0
fail() {
  printf 'FAIL: %s\n' "$*"
  failures=$((failures + 1))
}
# shellcheck source=tests/package/layout_lib.sh
. "$source_dir/tests/package/layout_lib.sh"
package=user-applet

# --- inside the sandbox ------------------------------------------------------

# The files and directories under /etc and /usr, with their modes.
tree_state() {
  find /etc /usr -xdev -printf '%p %y %m %U:%G\n' 2>/dev/null | LC_ALL=C sort
}

bus_pid=
polkit_pid=
app_pid=
stop_started() {
  local status=$?
  local pid
  for pid in "$app_pid" "$polkit_pid" "$bus_pid"; do
    [ -z "$pid" ] || { kill "$pid" && wait "$pid"; } 2>/dev/null || true
  done
  exit "$status"
}

# A system bus and polkitd of the sandbox's own (/run is private here).
start_polkit() {
  mkdir -p /run/dbus
  rm -f /run/dbus/system_bus_socket /run/dbus/pid
  dbus-daemon --system --nofork --nopidfile 2>/dev/null &
  bus_pid=$!
  local _
  for _ in $(seq 100); do
    [ -S /run/dbus/system_bus_socket ] && break
    sleep 0.1
  done
  /usr/lib/polkit-1/polkitd --no-debug >/dev/null 2>&1 &
  polkit_pid=$!
  for _ in $(seq 100); do
    pkaction --action-id org.freedesktop.policykit.exec >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  fail "polkitd did not answer"
  return 1
}

inside() {
  local deb=$1
  if [ "${USER_APPLET_SANDBOX:-}" != 1 ] || [ "$(findmnt -n -o FSTYPE /usr)" != overlay ]; then
    echo "package: refusing to install outside a sandbox with a throw-away /usr" >&2
    exit 1
  fi
  trap stop_started EXIT

  # The sandbox put the tree's script in place; the package brings its own.
  rm -f "$ua_script_dir/KestoUser.sh"
  rmdir -p --ignore-fail-on-non-empty "$ua_script_dir" 2>/dev/null || true
  local before
  before=$(tree_state)

  dpkg -i "$deb" >/tmp/dpkg.log 2>&1 || { cat /tmp/dpkg.log; fail "dpkg -i failed"; return; }
  check_layout "" /usr "$source_dir"
  dpkg-query -W -f='${Conffiles}\n' "$package" | grep -q "^ $ua_script_dir/KestoUser.sh " ||
    fail "the account script is not a conffile"

  if start_polkit; then
    local verbose
    verbose=$(pkaction --action-id "$ua_action" --verbose 2>&1) || fail "pkaction: $verbose"
    local line
    for line in "implicit any: *auth_admin" "implicit inactive: *auth_admin" "implicit active: *auth_admin" \
      "org.freedesktop.policykit.exec.path -> /usr/sbin/user_applet" \
      "org.freedesktop.policykit.exec.allow_gui -> true"; do
      grep -q -- "$line" <<<"$verbose" || fail "pkaction does not say \"$line\": $verbose"
    done
    pkcheck --action-id "$ua_action" --process $$ >/dev/null 2>&1 || fail "pkcheck refuses root"

    # The entry's Exec line as the menu runs it: pkexec keeps the display only
    # for the package's action, so the window shows only through it.
    local exec
    read -ra exec <<<"$(entry_value /usr/share/applications/user_applet.desktop Exec)"
    "${exec[@]}" >/tmp/app.log 2>&1 &
    app_pid=$!
    if timeout 60 xdotool search --sync --onlyvisible --name '^User Management$' >/dev/null 2>&1; then
      echo "package: \"${exec[*]}\" showed the main window"
    else
      fail "\"${exec[*]}\" showed no main window: $(cat /tmp/app.log)"
    fi
    kill "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null || true
    app_pid=
    [ -d /run/user_applet ] || fail "the program made no /run/user_applet"
  fi

  dpkg -r "$package" >/tmp/dpkg.log 2>&1 || { cat /tmp/dpkg.log; fail "dpkg -r failed"; return; }
  local left
  left=$(diff <(echo "$before") <(tree_state) | sed -n 's/^> //p' | cut -d' ' -f1) || true
  local want
  want=$(printf '%s\n' /etc/X11/XFce /etc/X11/XFce/KestoAddons "$ua_script_dir/KestoUser.sh" | grep -v -x -F -f <(echo "$before" | cut -d' ' -f1))
  [ "$left" = "$want" ] || fail "after dpkg -r, left beyond the conffile: $(diff <(echo "$want") <(echo "$left"))"

  dpkg -P "$package" >/tmp/dpkg.log 2>&1 || { cat /tmp/dpkg.log; fail "dpkg -P failed"; return; }
  local after
  after=$(tree_state)
  [ "$after" = "$before" ] || fail "after dpkg -P, /etc and /usr differ: $(diff <(echo "$before") <(echo "$after"))"
  if [ -e /run/user_applet ] || [ -e /var/lib/user_applet ]; then
    fail "purge left the program's own directories"
  fi
  [ -z "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" ] || fail "dpkg still knows $package"

  ((failures == 0)) && echo "package: installed, started, removed and purged cleanly"
  ((failures == 0))
}

if [ "${1:-}" = --inside ]; then
  shift 2
  inside "$1"
  exit
fi

# --- outside: build the package, lintian, then the sandbox -------------------

work=$(mktemp -d /tmp/ua-package-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(echo "$work"/"$package"_*.deb)
[ -f "$deb" ] || { cat "$work/cpack.log"; echo "FAIL: cpack made no package"; exit 1; }
echo "package: $(basename "$deb"), $(dpkg-deb -f "$deb" Depends)"

if command -v lintian >/dev/null; then
  lintian --fail-on none -I "$deb" >"$work/lintian.txt" 2>"$work/lintian.err" ||
    { cat "$work/lintian.err"; fail "lintian did not run"; }
  known=$(grep -v '^#' "$source_dir/packaging/lintian-findings" | awk 'NF { print $1 }')
  while read -r level _ tag rest; do
    grep -q -x -F -- "$tag" <<<"$known" || fail "lintian: $level $tag $rest"
  done < <(grep '^[EWI]: ' "$work/lintian.txt")
  echo "package: lintian: $(grep -c '^[EWI]: ' "$work/lintian.txt" || true) findings, each listed in packaging/lintian-findings"
else
  echo "package: lintian is not installed; not run"
fi

chmod 0755 "$work"
USER_APPLET_SANDBOX_USR=1 USER_APPLET_SOURCE_DIR=$source_dir "$source_dir/tests/sandbox/run-in-sandbox.sh" \
  env -u DISPLAY "$source_dir/tests/tools/with-display.sh" \
  "$here/package_test.sh" --inside "$source_dir" "$deb" || failures=$((failures + 1))

((failures == 0))
