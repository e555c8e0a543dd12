#!/usr/bin/env bash
# Runs a command with an X display: the caller's when one answers, else a
# private Xvfb started for this command alone.  Xvfb picks a free display
# number itself (-displayfd), so runs that start together never collide;
# -noreset keeps it from restarting whenever its last client leaves.
set -eu
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
fifo_dir=$(mktemp -d)
mkfifo "$fifo_dir/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo_dir/display" 2>/dev/null &
xvfb=$!
read -r number <"$fifo_dir/display"
rm -rf "$fifo_dir"
cleanup() { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true; }
trap cleanup EXIT
export DISPLAY=":$number"
unset XAUTHORITY
status=0
"$@" || status=$?
exit "$status"
