# Helpers for the account script tests: sending tables to the installed
# script, checking results, account-file snapshots and PAM logins.
# Sourced by account_script_test.sh; runs only inside the test sandbox.
# shellcheck shell=bash

readonly account_script=/etc/X11/XFce/KestoAddons/KestoUser.sh
readonly account_files=(/etc/passwd /etc/shadow /etc/group /etc/gshadow)

failures=0
checks=0
current_case=''

case_begin() {
  current_case=$1
  printf '=== %s\n' "$current_case"
}

failed() {
  failures=$((failures + 1))
  printf 'FAIL [%s]: %s\n' "$current_case" "$*"
}

# check_eq WHAT ACTUAL EXPECTED
check_eq() {
  checks=$((checks + 1))
  if [[ $2 != "$3" ]]; then
    failed "$1: got $(printf '%q' "$2"), expected $(printf '%q' "$3")"
  fi
}

# setup COMMAND...: a step that prepares a case; it must work.
setup() {
  local output
  output=$("$@" 2>&1) || failed "setup step failed: $* ($output)"
}

# check WHAT COMMAND...: the command succeeds.
check() {
  local what=$1
  shift
  checks=$((checks + 1))
  "$@" || failed "$what"
}

# check_not WHAT COMMAND...: the command fails.
check_not() {
  local what=$1
  shift
  checks=$((checks + 1))
  ! "$@" || failed "$what"
}

# send COMMAND [KEY VALUE]...: runs the script with the table on stdin;
# sets rc and err (its stderr).
rc=0 err=''
send() {
  local command=$1
  shift
  (($# % 2 == 0)) || { failed "send $command: odd number of key/value words"; return; }
  local tmp
  tmp=$(mktemp -d)
  # From a file, not a pipe: a script that refuses early reads no input.
  : >"$tmp/in"
  if (($#)); then printf '%s\0' "$@" >"$tmp/in"; fi
  "$account_script" "$command" <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
  rc=$?
  [[ ! -s $tmp/out ]] || failed "$command writes to stdout"
  err=$(cat "$tmp/err")
  rm -rf "$tmp"
}

# send_ok COMMAND [KEY VALUE]...: the command succeeds.
send_ok() {
  send "$@"
  checks=$((checks + 1))
  ((rc == 0)) || failed "$1 exited $rc: $err"
}

# send_status STATUS COMMAND [KEY VALUE]...: the command exits with STATUS
# and a one-line reason.
send_status() {
  local status=$1
  shift
  send "$@"
  check_eq "$1 exit status (reason: $err)" "$rc" "$status"
  check_eq "$1 reason is one line" "$(printf '%s' "$err" | wc -l)" 0
  check "$1 gives a reason" test -n "$err"
}

# Runs a read command and loads its NUL-separated output into the global
# associative array "profile".
declare -A profile=()
read_profile() {
  local key value tmp
  profile=()
  tmp=$(mktemp)
  "$account_script" "$1" >"$tmp"
  rc=$?
  while IFS= read -r -d '' key && IFS= read -r -d '' value; do
    [[ ${profile[$key]+set} ]] && failed "$1 sends key $key twice"
    profile[$key]=$value
  done <"$tmp"
  rm -f "$tmp"
  check_eq "$1 exit status" "$rc" 0
}

snapshot() {
  cat "${account_files[@]}" | sha256sum
}

# Unchanged account files since SNAPSHOT (from "snapshot").
files_unchanged() {
  [[ $(snapshot) == "$1" ]]
}

# pwck and grpck find nothing beyond what they found in the untouched
# sandbox (system users whose home directories are not in it).
pwck_baseline=''
grpck_baseline=''
record_check_baseline() {
  pwck_baseline=$(pwck -r 2>&1 | sort)
  grpck_baseline=$(grpck -r 2>&1 | sort)
}

accounts_consistent() {
  local new
  new=$(comm -13 <(printf '%s\n' "$pwck_baseline") <(pwck -r 2>&1 | sort) | grep -v '^pwck: no changes$')
  checks=$((checks + 1))
  [[ -z $new ]] || failed "pwck -r finds: $new"
  new=$(comm -13 <(printf '%s\n' "$grpck_baseline") <(grpck -r 2>&1 | sort) | grep -v '^grpck: no changes$')
  checks=$((checks + 1))
  [[ -z $new ]] || failed "grpck -r finds: $new"
}

# field DB NAME N: field N (from 1) of NAME's entry in the account database.
field() {
  local line
  line=$(getent "$1" -- "$2") || return 1
  [[ ${line%%:*} == "$2" ]] || return 1
  cut -d: -f"$3" <<<"$line"
}

# PAM login as the system's login would do it: login_works NAME PASSWORD.
# pam_output keeps what pamtester said.
pam_output=''
login_works() {
  # A here-string, not a pipe: pamtester does not read a password it does
  # not ask for, and the writer's SIGPIPE would fail the pipeline.
  pam_output=$(pamtester login "$1" authenticate 2>&1 <<<"$2")
}

check_login() { # WHAT NAME PASSWORD
  checks=$((checks + 1))
  login_works "$2" "$3" || failed "$1: $(printf '%q' "$pam_output") (shadow: $(getent shadow -- "$2"))"
}

check_no_login() { # WHAT NAME PASSWORD
  checks=$((checks + 1))
  ! login_works "$2" "$3" || failed "$1: $(printf '%q' "$pam_output")"
}

# crypt hashes made outside the script under test.
sha512_hash() {
  python3 -W ignore -c 'import crypt, sys; print(crypt.crypt(sys.stdin.readline().rstrip("\n"), crypt.mksalt(crypt.METHOD_SHA512)))' <<<"$1"
}
yescrypt_hash() {
  # shellcheck disable=SC2016
  python3 -W ignore -c 'import crypt, sys; print(crypt.crypt(sys.stdin.readline().rstrip("\n"), "$y$j9T$Zb3kBtVvUjDZ9tGmA.9Hj/"))' <<<"$1"
}
des_hash() {
  python3 -W ignore -c 'import crypt, sys; print(crypt.crypt(sys.stdin.readline().rstrip("\n"), "Qx"))' <<<"$1"
}

members_of() { # GROUP: its members, sorted, one per line joined with ","
  field group "$1" 4 | tr ',' '\n' | sed '/^$/d' | sort | paste -sd,
}

gshadow_members_of() {
  local name rest
  while IFS=: read -r name _ _ rest; do
    if [[ $name == "$1" ]]; then
      tr ',' '\n' <<<"$rest" | sed '/^$/d' | sort | paste -sd,
      return
    fi
  done </etc/gshadow
  return 1
}

finish() {
  printf '%d checks, %d failed\n' "$checks" "$failures"
  ((failures == 0))
}
