#!/usr/bin/env bash
# Loading benchmark: for each size, generates consistent account databases,
# installs them in a private mount namespace (the machine's own /etc is never
# touched) and prints one line of figures.
#
#   bench/run.sh BUILD_DIR [N...]      (default sizes: 1000 10000 100000)
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=sized_accounts.sh
source "$(dirname "${BASH_SOURCE[0]}")/sized_accounts.sh"
bench_setup run.sh load_bench "$@"

for n in "${sizes[@]}"; do
  bench_with_accounts "$n" "$build/bench/load_bench" "$n"
done
