#!/usr/bin/env bash
# Smoke run of the action benchmark at a small size: it must end well and
# print one complete line for every action it lists.  No figure is judged.
#
#   bench/action_smoke.sh BUILD_DIR [N]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$1
n=${2:-300}
out=$(ACTION_RUNS=1 ACTION_BUDGET_S=0 "$here/actions.sh" "$build" "$n")
printf '%s\n' "$out"

number='-?[0-9]+(\.[0-9]+)?'
line_form="^action=[a-z0-9_]+ N=$n runs=1 wall_ms=$number program_ms=$number script_ms=$number floor_ms=($number|-) rss_mb=$number hwm_mb=$number growth_mb=$number kept_mb=$number cmds=[^ ]+\$"
status=0
while IFS= read -r line; do
  [[ $line == '# tree '* ]] && continue
  [[ $line =~ $line_form ]] || { echo "action_smoke: malformed line: $line" >&2; status=1; }
done <<<"$out"
expected=$("$build/bench/action_bench" --list)
printed=$(sed -n 's/^action=\([^ ]*\) .*/\1/p' <<<"$out")
if [ "$printed" != "$expected" ]; then
  echo "action_smoke: the actions printed differ from those listed:" >&2
  diff <(printf '%s\n' "$expected") <(printf '%s\n' "$printed") >&2 || true
  status=1
fi
# Changes ran the account script, and it ran shadow-utils commands.
for action in user_add_private_group user_groups_ok group_rename users_delete_100; do
  grep -q "^action=$action .*floor_ms=[0-9].* cmds=[a-z]" <<<"$out" ||
    { echo "action_smoke: $action shows no shadow-utils command" >&2; status=1; }
done
exit "$status"
