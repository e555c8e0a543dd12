#!/usr/bin/env bash
# tools/try as a newcomer runs it with no display: refused to anyone but
# root; as root, with generated accounts, it shows the main window on a
# private Xvfb, writes a screenshot of it and leaves the machine's own
# accounts as they were.  Then the README's screenshots, made by
# tools/try --screenshots.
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
# generate_accounts N: N users, each with a private group, and N/5 shared groups.
users=$(getent passwd | wc -l) groups=$(getent group | wc -l)
expected="the sandbox holds $((users + accounts)) users and $((groups + accounts + accounts / 5)) groups"
grep -qx "try: $expected" "$work/out" || fail "expected \"$expected\", it said: $(grep holds "$work/out")"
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

# The README's screenshots: each window whole, with text on it.
USER_APPLET_BUILD_DIR=$build "$top/tools/try" --screenshots "$work/docs" >"$work/out" 2>&1 ||
  fail "tools/try --screenshots failed: $(tail -n 20 "$work/out")"
[ "$(accounts_sum)" = "$before" ] || fail "the machine's account files changed"
for picture in main_window:508x403 user_editor:900x500 group_editor:384x329; do
  file=$work/docs/${picture%%:*}.png least=${picture#*:}
  [ -s "$file" ] || fail "no $file"
  read -r w h k < <(identify -format '%w %h %k\n' "$file")
  { [ "$w" -ge "${least%x*}" ] && [ "$h" -ge "${least#*x}" ] && [ "$k" -gt 8 ]; } ||
    fail "$file: ${w}x${h}, $k colours"
done

echo "try_test: ${width}x${height} screenshot, centre mostly $centre with $colours colours, screen $bare; accounts unchanged"
