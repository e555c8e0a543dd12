#!/usr/bin/env bash
# Fuzz of the account script's table reader: generated tables (see
# script_table_gen.cpp) sent to every write command of the installed script
# inside the sandbox.  For every run the script must end within the time
# limit with status 0, 1 or 2, and with exactly one line on stderr for 1 and
# 2; after every run pwck -r and grpck -r must report nothing they did not
# report before the first one.  Seeded and reproducible:
#
#   script_tables.sh GENERATOR [TABLES [SEED]]     (default 200 tables, seed 1)
#
# A failing run is kept under $FUZZ_KEEP (default /tmp/script-tables-failures)
# with the table that caused it; "script_table_gen SEED INDEX" makes it again.
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ "${USER_APPLET_SANDBOX:-}" != 1 ]; then
  exec "$here/../tests/sandbox/run-in-sandbox.sh" "$here/script_tables.sh" "$@"
fi

generator=${1:?usage: script_tables.sh GENERATOR [TABLES [SEED]]}
tables=${2:-200}
seed=${3:-1}
keep=${FUZZ_KEEP:-/tmp/script-tables-failures}
readonly script=/etc/X11/XFce/KestoAddons/KestoUser.sh
readonly commands=(update-users update-groups delete-users delete-groups)
readonly limit=60   # seconds a run may take

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Findings of pwck -r and grpck -r, one per line, in a stable order.
findings() {
  { pwck -r 2>&1; grpck -r 2>&1; } | LC_ALL=C sort
}
rm -f /tmp/fz-evaluated
findings >"$work/baseline"

failures=0
runs=0
declare -A statuses=()
fail() { # INDEX COMMAND REASON
  failures=$((failures + 1))
  printf 'FAIL seed %s table %s %s: %s\n' "$seed" "$1" "$2" "$3"
  mkdir -p "$keep"
  cp "$work/table" "$keep/seed$seed-table$1.bin"
  cp "$work/err" "$keep/seed$seed-table$1-$2.stderr"
}

for ((i = 0; i < tables; i++)); do
  "$generator" "$seed" "$i" >"$work/table" || { echo "generator failed" >&2; exit 1; }
  for command in "${commands[@]}"; do
    runs=$((runs + 1))
    status=0
    timeout -s KILL "$limit" "$script" "$command" <"$work/table" >/dev/null 2>"$work/err" || status=$?
    statuses[$status]=$((${statuses[$status]:-0} + 1))
    case $status in
      0) ;;
      1 | 2)
        lines=$(wc -l <"$work/err")
        if [ "$lines" != 1 ] || [ -n "$(tail -c 1 "$work/err")" ] || [ ! -s "$work/err" ]; then
          fail "$i" "$command" "status $status with $lines lines on stderr"
        elif [ "$(wc -c <"$work/err")" -le 1 ]; then
          fail "$i" "$command" "status $status with an empty reason"
        fi
        ;;
      137) fail "$i" "$command" "still running after ${limit}s" ;;
      *) fail "$i" "$command" "status $status" ;;
    esac
    findings >"$work/now"
    if ! cmp -s "$work/baseline" "$work/now"; then
      fail "$i" "$command" "the account files are no longer consistent: $(comm -13 "$work/baseline" "$work/now" | tr '\n' ' ')"
      cp "$work/now" "$work/baseline"  # report each new finding once
    fi
  done
done

if [ -e /tmp/fz-evaluated ]; then
  echo "FAIL: a value was evaluated by a shell"
  failures=$((failures + 1))
fi
summary=''
for s in "${!statuses[@]}"; do summary+=" status $s: ${statuses[$s]}"; done
printf 'seed %s: %d tables, %d runs,%s; %d failures\n' "$seed" "$tables" "$runs" "$summary" "$failures"
[ "$failures" = 0 ]
