#!/usr/bin/env bash
# `cmake --install` with DESTDIR puts every file under DESTDIR, in the layout
# the package has: the binary in PREFIX/sbin, the desktop entry and the manual
# under PREFIX/share, the polkit action where polkitd reads it, the account
# script at its fixed path, root's and closed to others.  Runs as root
# outside the sandbox: nothing is written outside a temporary DESTDIR.
#
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

build=${1:?usage: install_test.sh BUILD_DIR SOURCE_DIR}
source_dir=${2:?usage: install_test.sh BUILD_DIR SOURCE_DIR}
failures=0
fail() {
  printf 'FAIL: %s\n' "$*"
  failures=$((failures + 1))
}
# shellcheck source=tests/package/layout_lib.sh
. "$source_dir/tests/package/layout_lib.sh"

destdir=$(mktemp -d /tmp/ua-install-test.XXXXXX)
trap 'rm -rf "$destdir"' EXIT
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")

# A group-writable directory in the way is closed by the install.
mkdir -p "$destdir/etc/X11/XFce"
chmod 0777 "$destdir/etc/X11/XFce"

DESTDIR=$destdir cmake --install "$build" >"$destdir.log" 2>&1 || {
  cat "$destdir.log"
  rm -f "$destdir.log"
  exit 1
}
rm -f "$destdir.log"

check_layout "$destdir" "$prefix" "$source_dir"

# Nothing but these files (and their directories).
mapfile -t catalogs < <(ua_catalogs "$prefix" "$source_dir")
unexpected=$(cd "$destdir" && find . -type f | sed 's/^\.//' | grep -v -x -F \
  -e "$prefix/sbin/user_applet" \
  -e "$prefix/share/applications/user_applet.desktop" \
  -e "$prefix/share/man/man8/user_applet.8.gz" \
  -e "/usr/share/polkit-1/actions/$ua_action.policy" \
  -e "$ua_script_dir/KestoUser.sh" \
  "${catalogs[@]/#/-e}") || true
[ -z "$unexpected" ] || fail "files installed beyond the expected ones: $unexpected"

((failures == 0)) && echo "install: DESTDIR install of prefix $prefix complete"
((failures == 0))
