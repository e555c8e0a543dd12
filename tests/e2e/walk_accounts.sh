#!/usr/bin/env bash
# A complete walk through the account manager, as an administrator does it:
# the real program, the real account script and shadow-utils, driven with the
# keyboard and the mouse through xdotool.  After every step the account
# databases must hold what was entered in the windows, pwck and grpck must
# find nothing new to complain about, and passwords are tried through PAM.
#
#   walk_accounts.sh USER_APPLET_BINARY LIST_DUMP_MODULE
#   walk_accounts.sh --installed DESTDIR LIST_DUMP_MODULE
#
# The second form walks an installation (DESTDIR=... cmake --install): the
# program installed under DESTDIR, wherever the install put it, and the
# account script installed there, copied to its fixed path in the sandbox.
#
# LIST_DUMP_MODULE (list_dump_module.cpp) is loaded into the program as a
# GTK module; it writes what the main window's lists show, and what a message
# window says, on SIGUSR1.
#
# Runs inside the sandbox (tests/sandbox/run-in-sandbox.sh) with an X display
# (tests/tools/with-display.sh); no window manager is needed.  Positions are
# relative to the program's own windows, which are centred on the screen.
set -euo pipefail

usage="usage: walk_accounts.sh USER_APPLET_BINARY | --installed DESTDIR  LIST_DUMP_MODULE"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
script_path=/etc/X11/XFce/KestoAddons/KestoUser.sh
[ "${USER_APPLET_SANDBOX:-}" = 1 ] || { echo "walk: refusing to run outside the sandbox" >&2; exit 1; }
if [ "${1:-}" = --installed ]; then
  destdir=${2:?$usage}
  lists_module=${3:?$usage}
  mapfile -t found < <(find "$destdir" -type f -name user_applet -perm -u+x)
  [ ${#found[@]} = 1 ] || { echo "walk: ${#found[@]} programs named user_applet in $destdir" >&2; exit 1; }
  app=${found[0]}
  [ -x "$destdir$script_path" ] || { echo "walk: no account script at $destdir$script_path" >&2; exit 1; }
  # The sandbox's /etc is throw-away: the installed script replaces the
  # tree's, with the mode the install gave it.
  cp -p "$destdir$script_path" "$script_path"
  echo "walk: installed program $app, installed account script"
else
  app=${1:?$usage}
  lists_module=${2:?$usage}
fi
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

# shellcheck source=tests/tools/xdrive.sh
source "$here/../tools/xdrive.sh"

# The delete question is a GTK message dialog without a title: the program's
# one visible window that is not the main window.  Answered with the keys
# given; it must close.
answer_with() {
  local _ id
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --classname user_applet 2>/dev/null | grep -vx "$main" | head -n1) || true
    if [ -n "$id" ]; then
      focus "$id"
      keys "$@"
      for _ in $(seq 50); do
        xdotool search --onlyvisible --classname user_applet 2>/dev/null | grep -qvx "$main" || return 0
        sleep 0.1
      done
      fail "the question stayed open after $*"
    fi
    sleep 0.1
  done
  fail "no question was asked"
}
answer_yes() { answer_with alt+y; }

# The message window with this title must say this (the program's refusal),
# then it is closed with its OK button.
expect_message() {
  local id said
  id=$(window "$1")
  said=$(dump_file | awk -F'\t' -v title="$1" '$1 == "M" && $2 == title { print $3 }')
  [ "$said" = "$2" ] || fail "window \"$1\" says \"$said\", expected \"$2\""
  focus "$id"
  keys alt+o
  closed "$1"
}

# --- what the databases hold --------------------------------------------------

# What the program's windows show, as list_dump_module writes it.
dump_file() {
  local lists=$shots/lists _
  rm -f "$lists"
  kill -USR1 "$app_pid"
  for _ in $(seq 50); do
    [ -e "$lists" ] && break
    sleep 0.1
  done
  [ -e "$lists" ] || fail "the program did not write its lists"
  cat "$lists"
}

# What the main window's lists show, one sorted line per row.
shown_lists() { dump_file | grep -v '^M' | sort; }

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
account_files() { cat /etc/passwd /etc/shadow /etc/group /etc/gshadow | sha256sum; }
# A refused change: the editor stays open with the reason shown; after Cancel
# no account file has changed.
refused_in() {
  local title=$1 message=$2 before=$3
  keys alt+o
  expect_message "$title" "$message"
  xdotool search --onlyvisible --name "^$4\$" >/dev/null 2>&1 || fail "the editor closed on a refused change"
  focus "$(window "$4")"
  keys alt+c
  closed "$4"
  expect_eq "account files after the refusal" "$(account_files)" "$before"
  check_databases
}
expect_password() {
  password_works "$1" "$password" || fail "the password of $1 does not work through PAM"
  ! password_works "$1" "not-$password" || fail "a wrong password works for $1"
}

# --- the walk -------------------------------------------------------------------

step "starting $app"
GTK_MODULES=$lists_module UA_LIST_DUMP=$shots/lists "$app" &
app_pid=$!
main=$(main_window "$app_pid")
check_databases

step "Escape cancels either editor"
user_tab
keys alt+a
editor=$(window "User Properties")
focus "$editor"
keys Tab
typed dropped
keys Escape
closed "User Properties"
group_tab
keys alt+a
editor=$(window "Group Properties")
focus "$editor"
typed dropped
keys Escape
closed "Group Properties"
! getent passwd dropped >/dev/null || fail "Escape added the user dropped"
! getent group dropped >/dev/null || fail "Escape added the group dropped"

# Tab goes down the editor from its tabs; Enter in the last entry is OK.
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
keys Return
closed "User Properties"
getent passwd walker >/dev/null || fail "walker was not created"
expect_eq "full name of walker" "$(field passwd walker 5)" "Walk Er"
expect_eq "primary group of walker" "$(field passwd walker 4)" "$(field group walker 3)"
uid=$(field passwd walker 3)
expect_password walker
check_databases

step "a second user named walker is refused"
before=$(account_files)
user_tab
keys alt+a
editor=$(window "User Properties")
focus "$editor"
keys Tab
typed walker
refused_in "Add/Modify user properties" "Cannot add/modify user name or user ID to an existing one" \
  "$before" "User Properties"

step "a user named \"walk er\" is refused with the rule it breaks"
focus "$main"
keys alt+a
editor=$(window "User Properties")
focus "$editor"
keys Tab
typed "walk er"
keys Tab Tab Tab Tab
typed "$password"
keys Tab
typed "$password"
refused_in "Add/Modify user properties" "User name must not contain blanks: tools split names at them." \
  "$before" "User Properties"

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

step "a second group named walkers is refused"
before=$(account_files)
focus "$main"
keys alt+a
editor=$(window "Group Properties")
focus "$editor"
typed walkers
refused_in "Add/Modify user" "Cannot add/modify group, Name or ID already exists" "$before" "Group Properties"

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

step "delete user strider, after a No by Escape and by Enter"
user_tab
select_last_row "$main" "${list_first_row[@]}"
keys alt+d
answer_with Escape
keys alt+d
answer_with Return
getent passwd strider >/dev/null || fail "the question answered No deleted strider"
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
