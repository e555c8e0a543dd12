#!/usr/bin/env bash
# One entry point for a fresh Debian 12 machine, run as root:
#   tools/setup.sh run    install dependencies, build, install, start the manager
#   tools/setup.sh test   install dependencies, build, run every test (headless)
#   tools/setup.sh bench  install dependencies (and gnuplot), build, run the
#                         benchmarks, put the action table and plot in the README
#   tools/setup.sh asan   install dependencies, build with ASan + UBSan in
#                         build-asan, run every test there
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${USER_APPLET_BUILD_DIR:-$top/build}
action=${1:-}

packages=(
  build-essential cmake pkg-config
  libgtk2.0-dev libcrypt-dev
  libgtest-dev libgmock-dev
  passwd login libpam-modules pamtester
  xvfb xauth x11-utils xdotool imagemagick
  shellcheck util-linux strace procps
  clang libclang-rt-14-dev
  file dpkg-dev lintian desktop-file-utils pkexec polkitd dbus-daemon
  at-spi2-core libatk-adaptor python3-pyatspi
  gettext locales man-db
)

install_dependencies() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  [ "$(id -u)" = 0 ] || { echo "setup: installing ${missing[*]} needs root" >&2; exit 1; }
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

build_all() {
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$build" -j "$(nproc)"
}

# Sourced (tools/try): the functions above, nothing run.
[ "${BASH_SOURCE[0]}" = "$0" ] || return 0

case "$action" in
  run)
    install_dependencies
    build_all
    cmake --install "$build"
    exec /usr/local/sbin/user_applet "${@:2}"
    ;;
  test)
    install_dependencies
    build_all
    cd "$build"
    ctest --output-on-failure
    ;;
  bench)
    # The plot of the action benchmark; only this action needs it.
    packages+=(gnuplot-nox)
    install_dependencies
    build_all
    "$top/bench/run.sh" "$build" "${@:2}"
    "$top/bench/actions.sh" "$build" "${@:2}" | tee "$build/action_bench.txt"
    "$top/bench/report.sh" "$build/action_bench.txt"
    ;;
  asan)
    install_dependencies
    asan_build=${USER_APPLET_ASAN_BUILD_DIR:-$top/build-asan}
    cmake -S "$top" -B "$asan_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUSER_APPLET_SANITIZE=ON
    cmake --build "$asan_build" -j "$(nproc)"
    cd "$asan_build"
    # The sanitizer options are each test's own (see the top CMakeLists.txt).
    ctest --output-on-failure
    ;;
  *)
    echo "usage: $0 run|test|bench|asan" >&2
    exit 2
    ;;
esac
