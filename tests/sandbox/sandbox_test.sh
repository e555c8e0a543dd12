#!/bin/bash
# The sandbox keeps the machine's own account files out of reach, also from
# a process that the sandboxed command leaves running after it ends (as the
# account script does when the program that started it is killed).
# Runs outside the sandbox, as root.
set -u -o pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
probe=/etc/ua-sandbox-probe.$$
usr_probe=/usr/share/ua-sandbox-probe.$$
signals=$(mktemp -d /tmp/ua-sandbox-test.XXXXXX)
# Should the sandbox fail, what reached the machine is taken away again.
cleanup() {
  rm -rf "$signals"
  rm -f "$probe" "$usr_probe"
  local name
  for name in ua-sandbox-probe ua-sandbox-late; do
    if getent passwd "$name" >/dev/null; then userdel -- "$name"; fi
  done
}
trap cleanup EXIT
failures=0
fail() {
  printf 'FAIL: %s\n' "$*"
  failures=$((failures + 1))
}

before=$(cat /etc/passwd /etc/shadow /etc/group /etc/gshadow | sha256sum)

# A change made while the command runs, and one made by a process that it
# left behind, after it has ended.
# shellcheck disable=SC2016 # the inner script expands its own arguments
"$here/run-in-sandbox.sh" bash -c '
  useradd --no-create-home -- ua-sandbox-probe || exit 1
  (
    sleep 1
    useradd --no-create-home -- ua-sandbox-late && echo >"$2/late-user"
    echo probe >"$1" && echo >"$2/late-file"
  ) </dev/null >/dev/null 2>&1 &
' sandboxed "$probe" "$signals" || fail "the sandboxed command failed"

for _ in $(seq 100); do
  [[ -e $signals/late-file ]] && break
  sleep 0.1
done
[[ -e $signals/late-user && -e $signals/late-file ]] || fail "the process left behind could not write"
[[ ! -e $probe ]] || fail "a file written after the command ended reached the machine's /etc"
[[ $(cat /etc/passwd /etc/shadow /etc/group /etc/gshadow | sha256sum) == "$before" ]] ||
  fail "the machine's account files changed"

# Asked for, /usr is a throw-away copy too (a package test installs there).
# shellcheck disable=SC2016 # the inner script expands its own arguments
USER_APPLET_SANDBOX_USR=1 "$here/run-in-sandbox.sh" bash -c 'echo probe >"$1" && [[ -e $1 ]]' sandboxed "$usr_probe" ||
  fail "the throw-away /usr could not be written"
[[ ! -e $usr_probe ]] || fail "a file written to the throw-away /usr reached the machine's"

((failures == 0)) && echo "sandbox: the machine's files were not touched"
((failures == 0))
