#!/usr/bin/env bash
# Fuzzing, bounded in time:
#   tools/fuzz.sh [SECONDS]    (default 60)
# builds the libFuzzer targets with clang, ASan and UBSan in their own build
# directory, runs each for SECONDS from its corpus in fuzz/corpus (inputs it
# finds are kept in the build directory, not in the repository), then sends
# generated tables to every write command of the account script in the
# sandbox (FUZZ_TABLES tables, default 200, seed FUZZ_SEED, default 1;
# FUZZ_TABLES=0 leaves that out).  Exits non-zero on any crash, leak, hang
# or broken property; the input is kept as <build>/artifacts/<target>-*.
# Needs root (the sandbox) and the clang and libclang-rt-14-dev packages.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${USER_APPLET_FUZZ_BUILD_DIR:-$top/build-fuzz}
seconds=${1:-60}
tables=${FUZZ_TABLES:-200}
seed=${FUZZ_SEED:-1}
targets=(wire_read wire_write loading_script loading_system)

CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DUSER_APPLET_FUZZ=ON >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

failed=()
mkdir -p "$build/artifacts"
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t"
  echo "== $t: ${seconds}s"
  # One process at a time: -timeout catches a hang of one input, and leaks
  # are looked for after every input.
  if ! "$build/fuzz/${t}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -detect_leaks=1 -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" \
    "$build/corpus/$t" "$top/fuzz/corpus/$t" >"$build/$t.log" 2>&1; then
    failed+=("$t")
    tail -n 40 "$build/$t.log"
  fi
  grep -E '^stat::number_of_executed_units|^Done' "$build/$t.log" || true
done

if [ "$tables" != 0 ]; then
  echo "== account script: $tables tables, seed $seed"
  "$top/fuzz/script_tables.sh" "$build/fuzz/script_table_gen" "$tables" "$seed" || failed+=(script_tables)
fi

if ((${#failed[@]})); then
  echo "fuzz: FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: no finding"
