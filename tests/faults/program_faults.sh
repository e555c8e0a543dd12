#!/bin/bash
# shellcheck source-path=SCRIPTDIR
# Fault sweep of the program: every kind of change, made through the store
# as the windows make it (change_driver), with
#   program      the program itself killed at each of its own writes (the
#                journal, the tables it hands over) and at each wait for a
#                command it started, then started again: it completes what
#                its journal holds;
#   boundaries   the account script killed before each shadow-utils command,
#   commits      each shadow-utils command killed at each file commit: the
#                program sends the broken-off command again at once, or, when
#                that breaks off too, completes it at its next start;
#   read-only    /etc read-only, and
#   full         /etc full: the change stops with a one-line reason and no
#                file changes; sent again once /etc is writable (the next
#                start, or the administrator's OK again), it completes;
#   room         /etc with 1, 2, ... pages of room, until the change
#                completes (by hand: it takes long).
# The account files must end byte for byte as before the change or as an
# unkilled run leaves them.  Run through tests/sandbox/run-in-sandbox.sh.
#
#   program_faults.sh DRIVER [KIND...]
#   default: program boundaries commits read-only full
set -u -o pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=fault_lib.sh
source "$here/fault_lib.sh"

driver=${1:?usage: program_faults.sh DRIVER [KIND...]}
shift
kinds=("$@")
((${#kinds[@]})) || kinds=(program boundaries commits read-only full)
# The program's own calls it is killed at (PROGRAM_SYSCALLS, blank
# separated, for others): each write is before a table is handed over or
# after the journal records a finished command.
read -r -a program_syscalls <<<"${PROGRAM_SYSCALLS:-write}"
readonly journal_dir=/var/lib/user_applet

fault_init
fault_make_fixture
fault_save

# run_driver ARG [WRAPPER...]: runs the driver (under the wrapper command,
# if any) in a session of its own and waits until every process of that
# session has ended, so that a script the killed program left running
# finishes before the next start.  Its output goes to $fault_dir/said.
run_driver() {
  local arg=$1 status sid
  shift
  # shellcheck disable=SC2016 # expanded by the inner bash
  setsid bash -c 'echo $$ >"$0"; exec "$@"' "$fault_dir/sid" "$@" "$driver" "$arg" \
    >"$fault_dir/said" 2>&1 &
  wait $!
  status=$?
  sid=$(cat "$fault_dir/sid")
  while pgrep -s "$sid" >/dev/null; do sleep 0.05; done
  return "$status"
}

# What the program does when it starts, as a sweep's recovery.
recover_change() {
  run_driver recover && return 0
  cp "$fault_dir/said" "$fault_dir/recover_reason"
  return 1
}

send_change() {
  rm -rf "$journal_dir"
  run_driver "$change" && return 0
  local said
  said=$(cat "$fault_dir/said")
  printf 'status 1: %s' "${said#failed: }" >"$fault_dir/send_report"
  return 1
}

# After a failure the program kept no journal for: the next start finds
# nothing, and the administrator sends the change again.
recover_or_send_again() {
  [[ -e $journal_dir/journal ]] && { recover_change; return; }
  recover_change || return 1
  run_driver "$change" && return 0
  cp "$fault_dir/said" "$fault_dir/recover_reason"
  return 1
}

# The program killed at its first, second, ... call of one system call,
# until a run completes unkilled.
program_sweep() { # CHANGE SYSCALL
  local change=$1 call=$2 when status label steps=0 before=0 after=0 other=0
  for ((when = 1; ; when++)); do
    steps=$((steps + 1))
    fault_restore
    rm -rf "$journal_dir"
    label="program killed at its $call $when"
    # In a subshell: bash's "Killed" notice goes with its stderr.
    (run_driver "$change" strace -qq -o /dev/null -e trace="$call" -e inject="$call:signal=KILL:when=$when" --) 2>/dev/null
    status=$?
    if ((status != 128 + 9)); then
      ((status == 0)) || fault_fail "$change, program unkilled: the change fails: $(cat "$fault_dir/said")"
      label='program unkilled'
    fi
    local recovered=1
    recover_change || recovered=0
    if [[ -e $journal_dir/journal ]]; then
      fault_fail "$change, $label: the journal outlives the start that completed it"
    fi
    fault_judge "$change" "$label" "$recovered"
    [[ $label == 'program unkilled' ]] && break
  done
  printf 'faults: program %s, program killed at each %s: %d steps, %d before, %d after, %d other\n' \
    "$change" "$call" "$steps" "$before" "$after" "$other"
}

tool_kinds=()
conditions=()
sweep_program=0
for kind in "${kinds[@]}"; do
  case $kind in
    program) sweep_program=1 ;;
    boundaries | commits | locks | creation) tool_kinds+=("$kind") ;;
    read-only | full | room) conditions+=("$kind") ;;
    *) echo "program_faults: unknown kind $kind" >&2; exit 2 ;;
  esac
done

mapfile -t changes < <("$driver" kinds)
# FAULT_CHANGES: a few of them, for a look at one change.
[[ -n ${FAULT_CHANGES:-} ]] && read -r -a changes <<<"$FAULT_CHANGES"
for change in "${changes[@]}"; do
  # Learns the state an unkilled run leaves, then the tools' faults.
  fault_sweep "$change" send_change recover_change "${tool_kinds[@]}"
  if ((sweep_program)); then
    for call in "${program_syscalls[@]}"; do program_sweep "$change" "$call"; done
  fi
done
for condition in "${conditions[@]}"; do
  for change in "${changes[@]}"; do
    if [[ $condition == room ]]; then
      fault_room_sweep "$change" send_change recover_or_send_again
    else
      fault_condition "$change" send_change recover_or_send_again "$condition"
    fi
  done
done

fault_finish
