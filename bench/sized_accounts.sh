# Shared by the benchmark scripts (sourced): the build folder and the sizes
# from the command line, and a command run in a private mount namespace that
# holds N generated accounts (the machine's own /etc is never touched).
# shellcheck shell=bash

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# bench_setup SCRIPT TOOL BUILD_DIR [N...]: sets build and sizes (default
# 1000 10000 100000) and checks that generate_accounts and TOOL are built.
bench_setup() {
  local script=$1 tool=$2
  shift 2
  [ $# -ge 1 ] || { echo "usage: $script BUILD_DIR [N...]" >&2; exit 2; }
  build=$(cd "$1" && pwd)
  shift
  sizes=("$@")
  [ ${#sizes[@]} -gt 0 ] || sizes=(1000 10000 100000)
  for t in generate_accounts "$tool"; do
    [ -x "$build/bench/$t" ] || { echo "$script: $build/bench/$t is not built" >&2; exit 1; }
  done
}

# bench_in_sandbox DIR COMMAND [ARG...]: installs the account databases of
# DIR (passwd, group, shadow, gshadow) in a fresh sandbox and runs the
# command there.
bench_in_sandbox() {
  local dir=$1
  shift
  # shellcheck disable=SC2016 # expanded by the inner bash
  "$bench_dir/../tests/sandbox/run-in-sandbox.sh" bash -c '
    set -eu
    install -m 0644 "$1/passwd" /etc/passwd
    install -m 0644 "$1/group" /etc/group
    install -m 0640 "$1/shadow" /etc/shadow
    install -m 0640 "$1/gshadow" /etc/gshadow
    shift
    exec "$@"' bench "$dir" "$@"
}

# bench_with_accounts N COMMAND [ARG...]: generates N users' account
# databases, installs them in a fresh sandbox and runs the command there.
bench_with_accounts() {
  local n=$1 work status=0
  shift
  work=$(mktemp -d /tmp/ua-bench.XXXXXX)
  "$build/bench/generate_accounts" "$n" "$work"
  bench_in_sandbox "$work" "$@" || status=$?
  rm -rf "$work"
  return "$status"
}
