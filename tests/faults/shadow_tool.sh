#!/bin/bash
# Stands in for one shadow-utils command during a fault sweep: it is bind
# mounted over the command's path (see fault_lib.sh), so $0 names the
# command.  It counts the commands a trial runs and, for the one the trial
# picks, kills the script at the boundary before it or lets strace kill the
# command itself at its Nth chosen system call.  Without a sweep state it
# runs the command as it is.
#
# State files in $FAULT_STATE:
#   count     commands run so far in this trial
#   mode      none | record | boundary | syscall
#   target    the number of the command to act on (boundary, syscall)
#   syscalls  the strace syscall set (syscall, record)
#   when      which call of the set to kill the command at (syscall)
#   fired     written when the fault was injected: "killed" or "completed"
#   log       record: one line per command: number, name, arguments
#   trace.N   record: the chosen syscalls of command N, as strace shows them
tool=${0##*/}
real=${FAULT_REAL:-}/$tool
state=${FAULT_STATE:-}
if [[ -z $state || ! -d $state || -z ${FAULT_REAL:-} ]]; then
  echo "shadow_tool: no fault sweep state for $tool" >&2
  exit 127
fi

n=$(($(cat "$state/count" 2>/dev/null || echo 0) + 1))
echo "$n" >"$state/count"
mode=$(cat "$state/mode")
target=$(cat "$state/target" 2>/dev/null || echo 0)

case $mode in
  record)
    printf '%s %s %s\n' "$n" "$tool" "$*" >>"$state/log"
    exec strace -qq -e signal=none -e trace="$(cat "$state/syscalls")" -o "$state/trace.$n" \
      -- "$real" "$@"
    ;;
  boundary)
    if ((n == target)); then
      echo killed >"$state/fired"
      # The script and everything it started: the sender was started in a
      # process group of its own.
      kill -KILL 0
    fi
    ;;
  syscall)
    if ((n == target)); then
      set_=$(cat "$state/syscalls")
      strace -qq -e signal=none -o /dev/null -e trace="$set_" \
        -e inject="$set_:signal=KILL:when=$(cat "$state/when")" -- "$real" "$@"
      status=$?
      if ((status == 128 + 9)); then
        echo killed >"$state/fired"
        kill -KILL $$
      fi
      echo completed >"$state/fired"
      exit "$status"
    fi
    ;;
esac
exec -a "$tool" "$real" "$@"
