# Fault sweeps over account changes, inside the test sandbox: a small
# fixture, save and restore of the account files and /home, snapshots and
# their comparison, the pwck/grpck baseline, the classification of a trial
# and its one-line summary.  A sweep is a sequence of sends (a "change"):
# it is run once unkilled to learn the state it leaves ("after"), then once
# per fault step, each killed at one more point and then recovered.  How a
# change is sent and recovered is the caller's: fault_sweep takes the two
# as commands, so a sweep of the program can sit next to the script's.
#
# Sourced; runs only inside tests/sandbox/run-in-sandbox.sh.
# shellcheck shell=bash
# shellcheck disable=SC2016 # crypt hashes, quoted on purpose

readonly fault_account_files=(passwd shadow group gshadow)
# Files shadow-utils commits beside the four; restored, not compared.
readonly fault_other_files=(subuid subgid)
# The commands the account script runs; each is replaced by shadow_tool.sh.
readonly fault_tools=(useradd usermod userdel groupadd groupmod groupdel gpasswd
  chpasswd chgpasswd chage passwd pwconv grpconv)
# Fault kinds: a name and the system calls a command is killed at.
# shellcheck disable=SC2054 # strace sets, comma-separated
declare -A fault_syscalls=(
  [commits]=rename,renameat,renameat2
  [locks]=link,linkat,unlink,unlinkat
  [creation]=mkdir,chown,fchown,chmod,fchmod,write
)
declare -A fault_kind_text=(
  [boundaries]='kill at command boundaries'
  [commits]='kill at command commits'
  [locks]='kill at lock files'
  [creation]='kill at file creation'
)

fault_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fault_dir=''
fault_failures=0

fault_fail() {
  fault_failures=$((fault_failures + 1))
  printf 'FAIL: %s\n' "$*"
}

fault_cleanup() {
  [[ -n $fault_dir ]] || return 0
  # The wrappers are bind mounts from this directory: undo them first.
  local tool path
  for tool in "${fault_tools[@]}"; do
    path=$(cat "$fault_dir/path.$tool" 2>/dev/null) || continue
    umount "$path" 2>/dev/null
  done
  umount -l "$fault_dir" 2>/dev/null
  rmdir "$fault_dir" 2>/dev/null
}

# fault_init: the scratch tmpfs and the command wrappers.  The real commands
# are copied into the scratch directory (never a mount of /usr there, which
# a removal would reach through).
fault_init() {
  if [[ ${USER_APPLET_SANDBOX:-} != 1 ]]; then
    echo "fault sweep: run me through tests/sandbox/run-in-sandbox.sh" >&2
    exit 1
  fi
  fault_dir=$(mktemp -d /tmp/ua-faults.XXXXXX)
  mount -t tmpfs -o mode=0700 ua-faults "$fault_dir"
  trap fault_cleanup EXIT
  mkdir -p "$fault_dir"/{real,state,saved/etc,saved/home,snap,seq}
  export FAULT_REAL=$fault_dir/real FAULT_STATE=$fault_dir/state
  echo none >"$FAULT_STATE/mode"
  local tool path
  for tool in "${fault_tools[@]}"; do
    path=$(command -v "$tool") || { echo "fault sweep: $tool not found" >&2; exit 1; }
    path=$(readlink -f "$path")
    cp -p "$path" "$FAULT_REAL/$tool"
    printf '%s' "$path" >"$fault_dir/path.$tool"
    mount --bind "$fault_here/shadow_tool.sh" "$path"
  done
}

# ---------------------------------------------------------------------------
# Fixture

readonly fault_hash_a='$6$fixsalt1$2U1n29LPVevBFr.bz/i/uoc8m2GVLGdKXePonGZUjzrZh4tixq9W.VU6uibuOcVZOx1cx1rC6FqjlGPdM2bYz.'
readonly fault_hash_b='$6$fixsalt2$QJa0/o6ueaOwUsN9xtMedgVPiuHx958G4xHamRHY3gTNLffJRmN6GbxNF4kB8EddS//uWC3MiIfyk7narH.ud1'
readonly fault_hash_group='$6$fixsalt3$ryWLIjt4Pm6QPeRySGC38n.KpmJ7d/0KTCOGAz6kBLWfofdPnGka7HntT5EFeEeSoiI99nqrQGPDIs550qJpT1'
# shellcheck disable=SC2034 # for the changes of the caller
readonly fault_hash_new='$6$fixsalt4$b4KGvamxylJRQOyncCurn9/cUJAqntb6I2r2dbcmvDWztet4kNo88DQNuKlqcoD5PLHcDU8kjkjZ68lj.XJQB0'
readonly fault_hash_ops='$6$fixsalt5$lc..tVITVm4lvkbJywsWf4ksRKfuDrdjAP8iS5TeOKb.05pvS5ricpuW/lQXwYauw/sE4lZuBdDC5d51LCNqw.'

fault_setup() {
  local output
  output=$("$@" 2>&1) || { echo "fault fixture: $* failed: $output" >&2; exit 1; }
}

# fault_make_fixture: users with and without a private group, a group with
# a password and administrators, members, a locked user, ageing and expiry.
fault_make_fixture() {
  fault_setup groupadd -g 2001 -- alice
  fault_setup groupadd -g 2002 -- bob
  fault_setup groupadd -g 2004 -- dave
  local g
  for g in devs:3001 ops:3002 qa:3003 docs:3004 archive:3005 old:3006; do
    fault_setup groupadd -g "${g#*:}" -- "${g%%:*}"
  done
  fault_setup useradd -m -u 2001 -g alice -c 'Alice A.' -- alice
  fault_setup useradd -m -u 2002 -g bob -c 'Bob B.' -- bob
  fault_setup useradd -m -u 2003 -g users -c 'Carol C.' -- carol
  fault_setup useradd -m -u 2004 -g dave -- dave
  fault_setup useradd -m -u 2005 -g users -c 'Erin E.' -- erin
  fault_setup gpasswd -M alice,carol -- devs
  fault_setup gpasswd -M alice,bob,dave -- ops
  fault_setup gpasswd -M carol -- qa
  fault_setup gpasswd -M erin -- archive
  # bob's own group lists another member, has a password and administrators.
  fault_setup gpasswd -M alice -- bob
  fault_setup gpasswd -A alice,bob -- bob
  fault_setup chgpasswd -e <<<"bob:$fault_hash_group"
  fault_setup gpasswd -A carol,dave -- ops
  fault_setup chgpasswd -e <<<"ops:$fault_hash_ops"
  fault_setup chpasswd -e <<<"alice:$fault_hash_a
bob:$fault_hash_b
carol:!$fault_hash_a
erin:$fault_hash_b"
  fault_setup chage -m 1 -M 90 -W 7 -I 14 -E 30000 -- carol
  fault_setup chage -M 180 -- dave
}

# fault_save: the current account files and /home become the fixture that
# fault_restore brings back.
fault_save() {
  local f
  for f in "${fault_account_files[@]}" "${fault_other_files[@]}"; do
    [[ -e /etc/$f ]] && cp -p "/etc/$f" "$fault_dir/saved/etc/$f"
  done
  cp -a /home/. "$fault_dir/saved/home/"
  fault_snapshot before
  pwck_baseline=$(pwck -r 2>&1 | sort)
  grpck_baseline=$(grpck -r 2>&1 | sort)
}

fault_restore() {
  local f
  for f in "${fault_account_files[@]}" "${fault_other_files[@]}"; do
    # Leftovers of a killed command: its lock, its temporary and new files.
    rm -f "/etc/$f.lock" "/etc/$f+" "/etc/$f".[0-9]*
    [[ -e $fault_dir/saved/etc/$f ]] && cp -p "$fault_dir/saved/etc/$f" "/etc/$f"
  done
  find /home -mindepth 1 -maxdepth 1 -exec rm -rf {} +
  cp -a "$fault_dir/saved/home/." /home/
}

# ---------------------------------------------------------------------------
# Snapshots

# fault_snapshot NAME: the four files as they are, and a listing of /home
# (type, mode, owner, size, link target and content of every entry).
fault_snapshot() {
  local dir=$fault_dir/snap/$1 f
  rm -rf "$dir"
  mkdir -p "$dir"
  for f in "${fault_account_files[@]}"; do cp "/etc/$f" "$dir/$f"; done
  (
    cd /home || exit
    find . -printf '%p %y %m %u:%g %s %l\n' | sort
    find . -type f -exec md5sum {} + | sort -k2
  ) >"$dir/home"
}

fault_same_snapshot() { # A B
  local f
  for f in "${fault_account_files[@]}" home; do
    cmp -s "$fault_dir/snap/$1/$f" "$fault_dir/snap/$2/$f" || return 1
  done
}

fault_snapshot_diff() { # A B
  local f
  for f in "${fault_account_files[@]}" home; do
    diff -u --label "$1/$f" --label "$2/$f" "$fault_dir/snap/$1/$f" "$fault_dir/snap/$2/$f"
  done
}

# pwck and grpck find nothing beyond what they found in the fixture.
pwck_baseline=''
grpck_baseline=''
fault_check_findings() {
  local new
  new=$(comm -13 <(printf '%s\n' "$pwck_baseline") <(pwck -r 2>&1 | sort) | grep -v '^pwck: no changes$'
    comm -13 <(printf '%s\n' "$grpck_baseline") <(grpck -r 2>&1 | sort) | grep -v '^grpck: no changes$')
  [[ -z $new ]] || { printf '%s\n' "$new"; return 1; }
}

# ---------------------------------------------------------------------------
# Trials

# fault_arm MODE [TARGET [SYSCALLS [WHEN]]]: what the command wrappers do in
# the next trial.
fault_arm() {
  rm -f "$FAULT_STATE"/{count,fired,log,target,syscalls,when} "$FAULT_STATE"/trace.*
  echo "$1" >"$FAULT_STATE/mode"
  [[ -n ${2-} ]] && echo "$2" >"$FAULT_STATE/target"
  [[ -n ${3-} ]] && echo "$3" >"$FAULT_STATE/syscalls"
  [[ -n ${4-} ]] && echo "$4" >"$FAULT_STATE/when"
  return 0
}

fault_fired() { cat "$FAULT_STATE/fired" 2>/dev/null; }
fault_count() { cat "$FAULT_STATE/count" 2>/dev/null || echo 0; }

# The number of calls of SYSCALL that command N of CHANGE made in its
# recorded run.
fault_recorded_calls() { # CHANGE N SYSCALL
  local file=$fault_dir/snap/traces.$1/trace.$2
  [[ -e $file ]] || { echo 0; return; }
  grep -c "^$3(" "$file"
}

# fault_sweep CHANGE SEND RECOVER [KIND...]: the sweep of one change.  SEND
# runs the change as first sent (status non-zero when it stopped part-way);
# RECOVER sends it again after an interruption and must complete it.  Both
# are commands the caller gives.  KIND: boundaries, or a key of
# fault_syscalls.  Prints one line per kind.
# fault_judge CHANGE LABEL RECOVERED: the end of a trial whose recovery
# succeeded (RECOVERED 1) or failed (0).  The files are compared with the
# states before the change and after an unkilled run, and the trial is
# counted in the caller's "before", "after" or "other" (bash's dynamic
# scope); another state, or a pwck/grpck finding the fixture did not have,
# fails the sweep with what differs.
fault_judge() {
  local change=$1 label=$2 recovered=$3 findings
  fault_snapshot trial
  findings=$(fault_check_findings) || fault_fail "$change, $label: pwck/grpck find: $findings"
  if ((recovered)) && fault_same_snapshot trial "after.$change"; then
    after=$((after + 1))
  elif ((recovered)) && fault_same_snapshot trial before; then
    before=$((before + 1))
  else
    other=$((other + 1))
    fault_fail "$change, $label: recovery ends in another state"
    ((recovered)) || printf '  recovery failed: %s\n' "$(cat "$fault_dir/recover_reason" 2>/dev/null)"
    fault_snapshot_diff "after.$change" trial | sed 's/^/  /'
  fi
}

fault_sweep() {
  local change=$1 send=$2 recover=$3
  shift 3
  fault_restore
  fault_arm record '' "$(IFS=,; echo "${fault_syscalls[*]}")"
  if ! "$send"; then
    fault_fail "$change: the change fails without a fault"
    return
  fi
  local commands
  commands=$(fault_count)
  cp "$FAULT_STATE/log" "$fault_dir/snap/log.$change" 2>/dev/null
  mkdir -p "$fault_dir/snap/traces.$change"
  cp "$FAULT_STATE"/trace.* "$fault_dir/snap/traces.$change/" 2>/dev/null
  fault_snapshot "after.$change"
  if fault_same_snapshot before "after.$change"; then
    fault_fail "$change: the change changes nothing"
    return
  fi
  # Sent again once done, the change leaves everything as it is.
  fault_arm none
  "$recover" || fault_fail "$change: sent again when done, it fails: $(cat "$fault_dir/recover_reason" 2>/dev/null)"
  fault_snapshot again
  fault_same_snapshot "after.$change" again ||
    { fault_fail "$change: sent again when done, the files change"; fault_snapshot_diff "after.$change" again; }

  local kind
  for kind in "$@"; do
    fault_sweep_kind "$change" "$send" "$recover" "$kind" "$commands"
  done
}

# The name and arguments of command N of CHANGE in its recorded run.
fault_command_name() { # CHANGE N
  awk -v n="$2" '$1 == n { $1 = ""; print substr($0, 2); exit }' "$fault_dir/snap/log.$1"
}

fault_sweep_kind() {
  local change=$1 send=$2 recover=$3 kind=$4 commands=$5
  local steps=0 before=0 after=0 other=0 m when calls syscall
  local -a plan=() set_=()
  [[ $kind == boundaries ]] || IFS=, read -r -a set_ <<<"${fault_syscalls[$kind]}"
  # Every command boundary, or every call of each chosen syscall by every
  # command, as the recorded run made them; then the run that completes
  # unkilled.  strace counts the calls of each syscall apart (and in each
  # process apart), so a step names one syscall.
  for ((m = 1; m <= commands; m++)); do
    if [[ $kind == boundaries ]]; then
      plan+=("$m")
    else
      for syscall in "${set_[@]}"; do
        calls=$(fault_recorded_calls "$change" "$m" "$syscall")
        for ((when = 1; when <= calls; when++)); do plan+=("$m:$syscall:$when"); done
      done
    fi
  done
  plan+=("")
  local step label status
  for step in "${plan[@]}"; do
    steps=$((steps + 1))
    fault_restore
    if [[ -z $step ]]; then
      fault_arm none
      label='unkilled'
    elif [[ $kind == boundaries ]]; then
      fault_arm boundary "$step"
      label="killed before command $step ($(fault_command_name "$change" "$step"))"
    else
      IFS=: read -r m syscall when <<<"$step"
      fault_arm syscall "$m" "$syscall" "$when"
      label="command $m ($(fault_command_name "$change" "$m")) killed at $syscall call $when"
    fi
    "$send"
    status=$?
    if [[ -n $step && $(fault_fired) != killed ]]; then
      fault_fail "$change, $label: the fault was not reached ($(fault_fired), $(fault_count) commands)"
    elif [[ -z $step && $status != 0 ]]; then
      fault_fail "$change, $label: the change fails"
    fi
    fault_arm none
    local recovered=1
    "$recover" || recovered=0
    fault_judge "$change" "$label" "$recovered"
  done
  printf 'faults: %s, %s: %d steps, %d before, %d after, %d other\n' \
    "$change" "${fault_kind_text[$kind]}" "$steps" "$before" "$after" "$other"
}

# fault_sweep_twice CHANGE SEND RECOVER: the recovery cut off as well.  For
# each commit of the first run that a kill can cut off, the recovery is
# killed at each commit of its own commands in turn (found as it goes: its
# commands depend on where the first run stopped), then sent once more.
# Prints one line.
fault_sweep_twice() {
  local change=$1 send=$2 recover=$3
  local steps=0 before=0 after=0 other=0 m when calls first r c fired label
  local -a firsts=()
  for ((m = 1; m <= $(wc -l <"$fault_dir/snap/log.$change"); m++)); do
    calls=$(fault_recorded_calls "$change" "$m" rename)
    for ((when = 1; when <= calls; when++)); do firsts+=("$m:$when"); done
  done
  for first in "${firsts[@]}"; do
    for ((r = 1; ; r++)); do
      for ((c = 1; ; c++)); do
        fault_restore
        fault_arm syscall "${first%:*}" rename "${first#*:}"
        "$send"
        [[ $(fault_fired) == killed ]] || fault_fail "$change, first run killed at ${first}: not reached"
        fault_arm syscall "$r" rename "$c"
        "$recover"
        fired=$(fault_fired)
        [[ -n $fired ]] || break 2 # the recovery has fewer commands: done
        steps=$((steps + 1))
        label="first run killed at command ${first%:*} rename ${first#*:}, recovery at command $r rename $c"
        fault_arm none
        rm -f "$fault_dir/recover_reason"
        local recovered=1
        "$recover" || recovered=0
        fault_judge "$change" "$label (the second recovery)" "$recovered"
        [[ $fired == killed ]] || break
      done
    done
  done
  printf 'faults: %s, kill at commits of the run and of its recovery: %d steps, %d before, %d after, %d other\n' \
    "$change" "$steps" "$before" "$after" "$other"
}

# ---------------------------------------------------------------------------
# A full or read-only /etc

# fault_etc CONDITION on|off: /etc read-only (a read-only remount), or full
# (an overlay whose upper directory is on a tiny tmpfs filled up).  "off"
# brings back the writable /etc with the files as the condition left them.
fault_etc() {
  local dir=$fault_dir/full f
  case $1:$2 in
    read-only:on) mount -o remount,ro /etc ;;
    read-only:off) mount -o remount,rw /etc ;;
    full:on)
      # Filled page by page, then FREE pages (third argument) given back:
      # room for a few lock files or new files, not for all of them.
      mkdir -p "$dir"
      mount -t tmpfs -o size=128k,mode=0700 ua-full "$dir"
      mkdir "$dir/upper" "$dir/work"
      local i=0
      while dd if=/dev/zero of="$dir/filler.$i" bs=4k count=1 2>/dev/null; do i=$((i + 1)); done
      rm -f "$dir/filler.$i"
      for ((f = 0; f < ${3:-0} && f < i; f++)); do rm -f "$dir/filler.$f"; done
      mount -t overlay -o "lowerdir=/etc,upperdir=$dir/upper,workdir=$dir/work" ua-full-etc /etc
      ;;
    full:off)
      mkdir -p "$fault_dir/left"
      for f in "${fault_account_files[@]}" "${fault_other_files[@]}"; do
        cp -p "/etc/$f" "$fault_dir/left/$f"
      done
      umount /etc
      umount "$dir"
      for f in "${fault_account_files[@]}" "${fault_other_files[@]}"; do
        cp -p "$fault_dir/left/$f" "/etc/$f"
      done
      ;;
  esac
}

# fault_condition_trial CHANGE SEND RECOVER CONDITION [FREE]: the change
# sent on a read-only or full /etc (FREE pages left).  It either completes,
# or stops with a status and a one-line reason (SEND leaves "status S at
# table T of N: REASON" in $fault_dir/send_report); sent again with
# "resumed" once /etc is writable, it completes.  Sets trial_outcome:
# completed, unchanged (the files as they were) or part-way (commands
# before the failing one, or files the failing one committed before it ran
# out of room, are done); any other finding fails.
trial_outcome=''
fault_condition_trial() {
  local change=$1 send=$2 recover=$3 condition=$4 free=${5:-0} sent=0 report
  fault_restore
  fault_arm none
  rm -f "$fault_dir/send_report"
  fault_etc "$condition" on "$free"
  "$send" && sent=1
  fault_snapshot "$condition"
  fault_etc "$condition" off
  report=$(cat "$fault_dir/send_report" 2>/dev/null)
  trial_report=$report
  if ((sent)); then
    trial_outcome=completed
    fault_same_snapshot "after.$change" "$condition" ||
      fault_fail "$change, /etc $condition ($free pages free): completed, but not as without the fault"
  else
    if [[ $report != status\ [1-9]*:\ ?* || $report == *$'\n'* ]]; then
      fault_fail "$change, /etc $condition ($free pages free): no one-line reason: $report"
    fi
    if fault_same_snapshot before "$condition"; then
      trial_outcome=unchanged
    else
      trial_outcome=part-way
    fi
  fi
  if ! "$recover" || ! fault_snapshot trial || ! fault_same_snapshot trial "after.$change"; then
    trial_outcome=other
    fault_fail "$change, /etc $condition ($free pages free): sent again on a writable /etc, it does not complete: $(cat "$fault_dir/recover_reason" 2>/dev/null)"
    fault_snapshot_diff "after.$change" trial | sed 's/^/  /'
  fi
  local findings
  findings=$(fault_check_findings) || fault_fail "$change, /etc $condition ($free pages free): pwck/grpck find: $findings"
}

# fault_condition CHANGE SEND RECOVER CONDITION: on a read-only or a full
# /etc no change completes, and none changes a file.
fault_condition() {
  local change=$1 condition=$4 trial_report=''
  fault_condition_trial "$@"
  case $trial_outcome in
    completed) fault_fail "$change, /etc $condition: the change completes" ;;
    part-way)
      fault_fail "$change, /etc $condition: the files changed"
      fault_snapshot_diff before "$condition" | sed 's/^/  /'
      ;;
  esac
  printf 'faults: %s, /etc %s: %s; files %s\n' "$change" "$condition" "$trial_report" "$trial_outcome"
}

# fault_room_sweep CHANGE SEND RECOVER: /etc with 1, 2, ... pages of room,
# until the change completes: it runs out of room at each point a command
# writes a file.
fault_room_sweep() {
  local change=$1 free steps=0 unchanged=0 part_way=0 other=0 trial_report=''
  for ((free = 1; free <= 40; free++)); do
    steps=$((steps + 1))
    fault_condition_trial "$1" "$2" "$3" full "$free"
    case $trial_outcome in
      completed) break ;;
      unchanged) unchanged=$((unchanged + 1)) ;;
      part-way) part_way=$((part_way + 1)) ;;
      *) other=$((other + 1)) ;;
    esac
  done
  [[ $trial_outcome == completed ]] || fault_fail "$change: not completed with 40 pages of room"
  printf 'faults: %s, /etc nearly full: %d steps, %d unchanged, %d part-way, %d other, all recovered\n' \
    "$change" "$steps" "$unchanged" "$part_way" "$other"
}

fault_finish() {
  if ((fault_failures)); then
    printf 'fault sweep: %d failures\n' "$fault_failures"
    return 1
  fi
  echo 'fault sweep: no failures'
}
