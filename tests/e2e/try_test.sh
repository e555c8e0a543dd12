#!/usr/bin/env bash
# tools/try as a newcomer runs it with no display: refused to anyone but
# root; as root, with generated accounts, it shows the main window on a
# private Xvfb, writes a screenshot of it and leaves the machine's own
# accounts as they were.
#
#   try_test.sh BUILD_DIR [ACCOUNTS]
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:?usage: try_test.sh BUILD_DIR [ACCOUNTS]}
accounts=${2:-200}
work=$(mktemp -d /tmp/ua-try-test.XXXXXX)
chmod 0755 "$work"
trap 'rm -rf "$work"' EXIT

fail() { echo "try_test: FAIL: $*" >&2; exit 1; }
accounts_sum() { cat /etc/passwd /etc/group /etc/shadow /etc/gshadow | sha256sum; }

# Anyone but root is told so, and nothing is built.
status=0
setpriv --reuid=65534 --regid=65534 --clear-groups env -u DISPLAY "$top/tools/try" >"$work/refused" 2>&1 || status=$?
[ "$status" = 1 ] || fail "as uid 65534: exit status $status, expected 1"
grep -q 'must run as root' "$work/refused" || fail "as uid 65534 it said: $(cat "$work/refused")"

before=$(accounts_sum)
home_before=$(ls -A /home)
USER_APPLET_BUILD_DIR=$build env -u DISPLAY "$top/tools/try" --accounts "$accounts" --screenshot "$work/try.png" \
  >"$work/out" 2>&1 || fail "tools/try failed: $(tail -n 20 "$work/out")"
grep -q "screenshot of the main window: $work/try.png" "$work/out" || fail "it did not say where the screenshot is"
[ "$(accounts_sum)" = "$before" ] || fail "the machine's account files changed"
[ "$(ls -A /home)" = "$home_before" ] || fail "the machine's /home changed"

# The screen holds the main window: the centre of the screen, where the
# window opens, is not mostly what fills the bare screen's corner, and shows
# text (antialiased, so many colours).
[ -s "$work/try.png" ] || fail "no screenshot"
read -r width height < <(identify -format '%w %h\n' "$work/try.png")
{ [ "$width" -ge 508 ] && [ "$height" -ge 403 ]; } || fail "screenshot of ${width}x${height}"
# The most common colour of a region (e.g. "srgb(0,0,0)").
top_colour() {
  convert "$work/try.png" -gravity "$1" -crop "$2+0+0" +repage -format %c histogram:info:- |
    sort -rn | head -n1 | sed 's/.* //'
}
bare=$(top_colour northwest 100x100)
centre=$(top_colour center 400x300)
[ "$centre" != "$bare" ] || fail "the centre of the screen is bare ($centre)"
colours=$(convert "$work/try.png" -gravity center -crop 400x300+0+0 +repage -format %k info:)
[ "$colours" -gt 8 ] || fail "the window shows no text ($colours colours)"
echo "try_test: ${width}x${height} screenshot, centre mostly $centre with $colours colours, screen $bare; accounts unchanged"
