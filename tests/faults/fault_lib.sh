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
  [creation]=mkdir,mkdirat,chown,fchown,fchownat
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

# The number of calls of SYSCALLS (a strace set) that command N of CHANGE
# made in its recorded run.
fault_recorded_calls() { # CHANGE N SYSCALLS
  local file=$fault_dir/snap/traces.$1/trace.$2
  [[ -e $file ]] || { echo 0; return; }
  grep -cE "^(${3//,/|})\(" "$file"
}

# fault_sweep CHANGE SEND RECOVER [KIND...]: the sweep of one change.  SEND
# runs the change as first sent (status non-zero when it stopped part-way);
# RECOVER sends it again after an interruption and must complete it.  Both
# are commands the caller gives.  KIND: boundaries, or a key of
# fault_syscalls.  Prints one line per kind.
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

fault_sweep_kind() {
  local change=$1 send=$2 recover=$3 kind=$4 commands=$5
  local steps=0 before=0 after=0 other=0 m when calls set_=''
  [[ $kind == boundaries ]] || set_=${fault_syscalls[$kind]}
  local -a plan=()
  # Every command boundary, or every chosen call of every command, as the
  # recorded run made them; then the run that completes unkilled.
  for ((m = 1; m <= commands; m++)); do
    if [[ $kind == boundaries ]]; then
      plan+=("$m:")
    else
      calls=$(fault_recorded_calls "$change" "$m" "$set_")
      for ((when = 1; when <= calls; when++)); do plan+=("$m:$when"); done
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
      fault_arm boundary "${step%:}"
      label="killed before command ${step%:}"
    else
      fault_arm syscall "${step%%:*}" "$set_" "${step#*:}"
      label="command ${step%%:*} killed at call ${step#*:} of $set_"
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
    fault_snapshot trial
    local findings=''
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
  done
  printf 'faults: %s, %s: %d steps, %d before, %d after, %d other\n' \
    "$change" "${fault_kind_text[$kind]}" "$steps" "$before" "$after" "$other"
}

fault_finish() {
  if ((fault_failures)); then
    printf 'fault sweep: %d failures\n' "$fault_failures"
    return 1
  fi
  echo 'fault sweep: no failures'
}
