#!/usr/bin/env bash
# Action benchmark: for each size, generates consistent account databases,
# installs them in a private mount namespace (the machine's own /etc is never
# touched) and prints one line of figures per action of the program
# (bench/action_bench.cpp says what each figure is).
#
#   bench/actions.sh BUILD_DIR [N...]      (default sizes: 1000 10000 100000)
#
# ACTION_RUNS (default 5) and ACTION_BUDGET_S (default 20) bound the runs of
# each action; ACTION_BENCH_FLAGS is passed on (e.g. --no-trace).
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=sized_accounts.sh
source "$(dirname "${BASH_SOURCE[0]}")/sized_accounts.sh"
bench_setup actions.sh action_bench "$@"

# Which tree the figures are of, for bench/report.sh.
tree=$(git -C "$bench_dir/.." rev-parse --short HEAD 2>/dev/null || echo unknown)
git -C "$bench_dir/.." diff --quiet HEAD -- 2>/dev/null || tree+=" with local changes"
echo "# tree $tree, $(date -u +%F)"

read -ra flags <<<"${ACTION_BENCH_FLAGS:-}"

work=$(mktemp -d /tmp/ua-actions.XXXXXX)
trap 'rm -rf "$work"' EXIT

for n in "${sizes[@]}"; do
  mkdir -p "$work/$n/system"
  "$build/bench/generate_accounts" "$n" "$work/$n"
  # What a real system holds besides: root, the default group "users" that
  # a deleted user's own group is handed over from, and "crowd", a group of
  # min(N, 10000) members to rename.  Their ids are clear of the generated
  # ones (uids and private gids from 10000, shared gids from 5000000).
  crowd=$(awk -F: -v max=10000 'NR <= max { printf "%s%s", sep, $1; sep = "," }' "$work/$n/passwd")
  {
    echo "root:x:0:0:root:/root:/bin/bash"
    cat "$work/$n/passwd"
  } >"$work/$n/system/passwd"
  {
    echo "root:*:19000:0:99999:7:::"
    cat "$work/$n/shadow"
  } >"$work/$n/system/shadow"
  {
    echo "root:x:0:"
    echo "users:x:100:"
    echo "crowd:x:4999999:$crowd"
    cat "$work/$n/group"
  } >"$work/$n/system/group"
  {
    echo "root:*::"
    echo "users:*::"
    echo "crowd:!::$crowd"
    cat "$work/$n/gshadow"
  } >"$work/$n/system/gshadow"
  bench_in_sandbox "$work/$n/system" "$build/bench/action_bench" "$n" "${ACTION_RUNS:-5}" "${ACTION_BUDGET_S:-20}" \
    "${flags[@]}"
  rm -rf "${work:?}/$n"
done
