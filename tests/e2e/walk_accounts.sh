#!/usr/bin/env bash
# A complete walk through the account manager, as an administrator does it:
# the real program, the real account script and shadow-utils, driven with the
# keyboard and the mouse through xdotool.  After every step the account
# databases must hold what was entered in the windows, pwck and grpck must
# find nothing new to complain about, and passwords are tried through PAM.
#
#   walk_accounts.sh USER_APPLET_BINARY LIST_DUMP_MODULE
#
# LIST_DUMP_MODULE (list_dump_module.cpp) is loaded into the program as a
# GTK module; it writes what the main window's lists show on SIGUSR1.
#
# Runs inside the sandbox (tests/sandbox/run-in-sandbox.sh) with an X display
# (tests/tools/with-display.sh); no window manager is needed.  Positions are
# relative to the program's own windows, which are centred on the screen.
set -euo pipefail

app=${1:?usage: walk_accounts.sh USER_APPLET_BINARY LIST_DUMP_MODULE}
lists_module=${2:?usage: walk_accounts.sh USER_APPLET_BINARY LIST_DUMP_MODULE}
[ "${USER_APPLET_SANDBOX:-}" = 1 ] || { echo "walk: refusing to run outside the sandbox" >&2; exit 1; }
shots=${WALK_SHOTS_DIR:-$(mktemp -d /tmp/walk-shots.XXXXXX)}
mkdir -p "$shots"

password='Walk-Secret-42'
app_pid=

fail() {
  echo "walk: FAIL: $*" >&2
  import -window root "$shots/failure.png" 2>/dev/null && echo "walk: screen at failure: $shots/failure.png" >&2
  exit 1
}
step() { echo "walk: $*"; }
# The screen before a change is applied, kept for looking into a failure.
shot() { import -window root "$shots/$1.png" 2>/dev/null || true; }

cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT

# --- driving the windows ------------------------------------------------------

# The id of the visible window with exactly this title, waiting for it.
window() {
  local id
  id=$(timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n1) || true
  [ -n "$id" ] || fail "no window \"$1\""
  echo "$id"
}

# Waits until no visible window has this title (an editor closes on success).
closed() {
  local _
  for _ in $(seq 150); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "\"$1\" is still open: the change was not accepted"
}

focus() { xdotool windowfocus --sync "$1"; sleep 0.2; }
keys() { xdotool key --delay 80 "$@"; sleep 0.3; }
typed() { xdotool type --delay 30 "$1"; sleep 0.2; }
click() {
  xdotool mousemove --window "$1" "$2" "$3"
  sleep 0.2
  xdotool click 1
  sleep 0.3
}

# Replaces the text of the entry at x y of window.
retype() {
  click "$1" "$2" "$3"
  keys ctrl+a BackSpace
  typed "$4"
}

# The lists are driven from the keyboard once they have the focus, starting
# from nothing selected (Ctrl+backslash); Space toggles the row that has the
# focus, and selects that row alone.  The click that gives a list the focus does not always select, so a
# second click follows before the selection is cleared.
list_focus() { click "$1" "$2" "$3"; click "$1" "$2" "$3"; keys ctrl+backslash; }
# In the list whose first visible row is at x y: only the last row selected.
select_last_row() {
  list_focus "$@"
  keys ctrl+End space
}

# The delete question is a GTK message dialog without a title: the program's
# one visible window that is not the main window.
answer_yes() {
  local _ id
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --classname user_applet 2>/dev/null | grep -vx "$main" | head -n1) || true
    if [ -n "$id" ]; then
      focus "$id"
      keys alt+y
      return 0
    fi
    sleep 0.1
  done
  fail "no question was asked"
}

# Main window (508x403): tabs and the first row of either list.
user_tab() { click "$main" 24 16; focus "$main"; }
group_tab() { click "$main" 70 16; focus "$main"; }
list_first_row=(60 68)
# User editor (486x520).
user_editor_name=(303 51)
user_editor_locked=(147 191)
user_editor_permissions_tab=(91 15)
user_editor_first_group=(136 156)  # "Normal User Group": users (gid 100) first
# Group editor (384x329).
group_editor_first_other=(36 151)
group_editor_first_member=(283 151)
group_editor_gid=(338 70)

# --- what the databases hold --------------------------------------------------

# What the main window's lists show, one sorted line per row.
shown_lists() {
  local lists=$shots/lists _
  rm -f "$lists"
  kill -USR1 "$app_pid"
  for _ in $(seq 50); do
    [ -e "$lists" ] && break
    sleep 0.1
  done
  [ -e "$lists" ] || fail "the program did not write its lists"
  sort "$lists"
}

# The same lines made from the account databases.
stored_accounts() {
  local name uid gid gecos
  getent passwd | while IFS=: read -r name _ uid gid gecos _; do
    printf 'U\t%s\t%s\t%s\t%s\n' "$name" "$uid" "$gecos" "$(getent group "$gid" | cut -d: -f1)"
  done
  getent group | while IFS=: read -r name _ gid _; do
    printf 'G\t%s\t%s\n' "$name" "$gid"
  done
}

pwck_baseline=$(pwck -r 2>&1 | sort || true)
# The databases are sound and hold what the main window shows.
check_databases() {
  local now
  now=$(pwck -r 2>&1 | sort || true)
  [ "$now" = "$pwck_baseline" ] || fail "pwck -r: $(diff <(echo "$pwck_baseline") <(echo "$now") || true)"
  grpck -r >/dev/null 2>&1 || fail "grpck -r: $(grpck -r 2>&1 || true)"
  diff <(shown_lists) <(stored_accounts | sort) >"$shots/lists.diff" ||
    fail "the main window does not show what is stored (< shown, > stored): $(cat "$shots/lists.diff")"
}
field() { getent "$1" "$2" | cut -d: -f"$3"; }
members_of() { field group "$1" 4 | tr , '\n' | sort | paste -sd, -; }
password_works() { printf '%s\n' "$2" | pamtester login "$1" authenticate >/dev/null 2>&1; }
expect_eq() { [ "$2" = "$3" ] || fail "$1: expected \"$3\", found \"$2\""; }
expect_password() {
  password_works "$1" "$password" || fail "the password of $1 does not work through PAM"
  ! password_works "$1" "not-$password" || fail "a wrong password works for $1"
}

# --- the walk -------------------------------------------------------------------

step "starting $app"
GTK_MODULES=$lists_module UA_LIST_DUMP=$shots/lists "$app" &
app_pid=$!
for _ in $(seq 200); do
  xdotool search --onlyvisible --name "^User Management\$" >/dev/null 2>&1 && break
  # A second instance leaves at once without a window.
  kill -0 "$app_pid" 2>/dev/null ||
    fail "the program ended without a window: another instance holds /run/user_applet/instance?"
  sleep 0.1
done
main=$(window "User Management")
check_databases

step "add user walker with a password and a private group"
user_tab
keys alt+a
editor=$(window "User Properties")
focus "$editor"
keys Tab
typed walker
keys Tab
typed "Walk Er"
keys Tab Tab Tab
typed "$password"
keys Tab
typed "$password"
keys alt+o
closed "User Properties"
getent passwd walker >/dev/null || fail "walker was not created"
expect_eq "full name of walker" "$(field passwd walker 5)" "Walk Er"
expect_eq "primary group of walker" "$(field passwd walker 4)" "$(field group walker 3)"
uid=$(field passwd walker 3)
expect_password walker
check_databases

step "put walker in the group users"
select_last_row "$main" "${list_first_row[@]}"
keys alt+m
editor=$(window "User Properties")
click "$editor" "${user_editor_permissions_tab[@]}"
click "$editor" "${user_editor_first_group[@]}"
keys alt+o
closed "User Properties"
id -nG walker | tr ' ' '\n' | grep -qx users || fail "walker is not in users: $(id -nG walker)"
expect_password walker
check_databases

step "lock walker"
select_last_row "$main" "${list_first_row[@]}"
keys alt+m
editor=$(window "User Properties")
click "$editor" "${user_editor_locked[@]}"
keys alt+o
closed "User Properties"
expect_eq "password status of walker" "$(passwd -S walker | cut -d' ' -f2)" "L"
! password_works walker "$password" || fail "the locked account walker still logs in"
check_databases

step "rename walker to strider and unlock it"
select_last_row "$main" "${list_first_row[@]}"
keys alt+m
editor=$(window "User Properties")
retype "$editor" "${user_editor_name[@]}" strider
click "$editor" "${user_editor_locked[@]}"
keys alt+o
closed "User Properties"
! getent passwd walker >/dev/null || fail "walker still exists"
expect_eq "uid of strider" "$(field passwd strider 3)" "$uid"
id -nG strider | tr ' ' '\n' | grep -qx users || fail "strider lost the group users"
expect_eq "password status of strider" "$(passwd -S strider | cut -d' ' -f2)" "P"
expect_password strider
check_databases

step "add group walkers with root and strider"
group_tab
keys alt+a
editor=$(window "Group Properties")
focus "$editor"
typed walkers
list_focus "$editor" "${group_editor_first_other[@]}"
keys ctrl+Home space  # root, the first user
keys alt+a
select_last_row "$editor" "${group_editor_first_other[@]}"  # strider
keys alt+a
shot add-group
keys alt+o
closed "Group Properties"
expect_eq "members of walkers" "$(members_of walkers)" "root,strider"
gid=$(field group walkers 3)
[ "$gid" -ge 500 ] || fail "walkers got gid $gid"
expect_password strider
check_databases

step "rename walkers to pacers, give it gid 4321, remove root"
select_last_row "$main" "${list_first_row[@]}"
keys alt+m
editor=$(window "Group Properties")
focus "$editor"
keys ctrl+a BackSpace
typed pacers
list_focus "$editor" "${group_editor_first_member[@]}"
keys ctrl+Home space  # root
keys alt+r
retype "$editor" "${group_editor_gid[@]}" 4321
keys alt+o
closed "Group Properties"
! getent group walkers >/dev/null || fail "walkers still exists"
expect_eq "gid of pacers" "$(field group pacers 3)" 4321
expect_eq "members of pacers" "$(members_of pacers)" "strider"
check_databases

step "delete user strider"
user_tab
select_last_row "$main" "${list_first_row[@]}"
keys alt+d
answer_yes
sleep 1
! getent passwd strider >/dev/null || fail "strider still exists"
expect_eq "members of pacers" "$(members_of pacers)" ""
check_databases

step "delete group pacers"
group_tab
select_last_row "$main" "${list_first_row[@]}"
keys alt+d
answer_yes
sleep 1
! getent group pacers >/dev/null || fail "pacers still exists"
check_databases

step "exit"
import -window root "$shots/end.png" 2>/dev/null || true
focus "$main"
keys alt+e
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
status=0
wait "$app_pid" || status=$?
app_pid=
expect_eq "exit status" "$status" 0
[ -n "${WALK_SHOTS_DIR:-}" ] || rm -rf "$shots"  # kept only when asked for or failed
step "done"
