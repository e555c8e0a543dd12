# Driving user_applet's windows from outside, with the keyboard and the mouse
# through xdotool, as an administrator does (sourced by the end-to-end walk and
# by tools/try).  No window manager is needed: positions are relative to the
# program's own windows, which are centred on the screen.  The caller defines
# fail MESSAGE, which must not return.
# shellcheck shell=bash disable=SC2034,SC2154 # the positions are the callers'; so is $main

# The id of the visible window with exactly this title, waiting for it
# (XDRIVE_WAIT seconds, default 20).
window() {
  local id
  id=$(timeout "${XDRIVE_WAIT:-20}" xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n1) || true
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
# focus, and selects that row alone.  The click that gives a list the focus
# does not always select, so a second click follows before the selection is
# cleared.
list_focus() { click "$1" "$2" "$3"; click "$1" "$2" "$3"; keys ctrl+backslash; }
# In the list whose first visible row is at x y: only the last row selected.
select_last_row() {
  list_focus "$@"
  keys ctrl+End space
}
# In the list whose first visible row is at x y: only row N (0 the first).
select_row() {
  local down=()
  for ((i = 0; i < $4; ++i)); do down+=(Down); done
  list_focus "$1" "$2" "$3"
  keys ctrl+Home "${down[@]}" space
}

# Waits for the main window of the program started as pid $1 (XDRIVE_WAIT
# seconds), failing at once when the program ends without one.
main_window() {
  local _ id
  for _ in $(seq $((${XDRIVE_WAIT:-20} * 10))); do
    id=$(xdotool search --onlyvisible --name "^User Management\$" 2>/dev/null | head -n1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    # A second instance leaves at once without a window.
    kill -0 "$1" 2>/dev/null ||
      fail "the program ended without a window: another instance holds /run/user_applet/instance?"
    sleep 0.1
  done
  fail "no window \"User Management\" after ${XDRIVE_WAIT:-20} s"
}

# Main window (508x403): tabs and the first row of either list.
user_tab() { click "$main" 24 16; focus "$main"; }
group_tab() { click "$main" 70 16; focus "$main"; }
list_first_row=(60 68)
# User editor (486x520).
user_editor_name=(303 51)
user_editor_locked=(147 191)
user_editor_user_tab=(24 15)
user_editor_permissions_tab=(91 15)
user_editor_first_group=(136 156)  # "Normal User Group": users (gid 100) first
# Group editor (384x329).
group_editor_first_other=(36 151)
group_editor_first_member=(283 151)
group_editor_gid=(338 70)
