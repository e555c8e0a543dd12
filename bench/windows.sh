#!/usr/bin/env bash
# Window benchmark: for each size, generates consistent account databases,
# installs them in a private mount namespace (the machine's own /etc is never
# touched) and times the windows there, beside a bare GtkCList.
#
#   bench/windows.sh BUILD_DIR [N...]      (default sizes: 1000 10000 100000)
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=sized_accounts.sh
source "$(dirname "${BASH_SOURCE[0]}")/sized_accounts.sh"
bench_setup windows.sh window_bench "$@"

for n in "${sizes[@]}"; do
  bench_with_accounts "$n" "$bench_dir/../tests/tools/with-display.sh" "$build/bench/window_bench" "$n"
done
