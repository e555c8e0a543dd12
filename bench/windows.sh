#!/usr/bin/env bash
# Window benchmark: for each size, generates consistent account databases,
# installs them in a private mount namespace (the machine's own /etc is never
# touched) and times the windows there, beside a bare GtkCList.
#
#   bench/windows.sh BUILD_DIR [N...]      (default sizes: 1000 10000 100000)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [N...]" >&2; exit 2; }
build=$(cd "$1" && pwd)
shift
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 10000 100000)

for tool in generate_accounts window_bench; do
  [ -x "$build/bench/$tool" ] || { echo "windows.sh: $build/bench/$tool is not built" >&2; exit 1; }
done

work=$(mktemp -d /tmp/ua-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

for n in "${sizes[@]}"; do
  mkdir -p "$work/$n"
  "$build/bench/generate_accounts" "$n" "$work/$n"
  "$here/../tests/sandbox/run-in-sandbox.sh" bash -c '
    set -eu
    install -m 0644 "$1/passwd" /etc/passwd
    install -m 0644 "$1/group" /etc/group
    install -m 0640 "$1/shadow" /etc/shadow
    install -m 0640 "$1/gshadow" /etc/gshadow
    exec "$2" "$3" "$4"' bench "$work/$n" "$here/../tests/tools/with-display.sh" "$build/bench/window_bench" "$n"
  rm -rf "${work:?}/$n"
done
