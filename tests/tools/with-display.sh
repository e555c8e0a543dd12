#!/usr/bin/env bash
# Runs a command with an X display: the caller's when one answers, else a
# private Xvfb started for this command alone.
set -eu
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
