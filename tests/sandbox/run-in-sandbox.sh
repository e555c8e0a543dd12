#!/usr/bin/env bash
# Runs a command in a private mount namespace in which /etc, /var, /run and
# /home are throw-away: /etc, /var and /run are overlays on the real ones
# (writes go to a private tmpfs), /home is an empty tmpfs.  So every run has
# its own /run/user_applet and the program's instance lock.  The machine's own accounts and
# home directories are never touched.  The account script of this source tree
# is installed at its fixed path inside.
#
#   run-in-sandbox.sh COMMAND [ARG...]
#
# With USER_APPLET_SANDBOX_USR=1, /usr is a throw-away overlay as well, so that
# a package can be installed and removed with dpkg (whose database is in /var)
# without reaching the machine.
set -eu

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=${USER_APPLET_SOURCE_DIR:-$(cd "$here/../.." && pwd)}

if [ "${1:-}" != "--inside" ]; then
  [ "$(id -u)" = 0 ] || { echo "run-in-sandbox: must run as root" >&2; exit 1; }
  exec unshare --mount --propagation private -- "$here/run-in-sandbox.sh" --inside "$@"
fi
shift

scratch=$(mktemp -d /tmp/ua-sandbox.XXXXXX)
mount -t tmpfs -o mode=0700 ua-sandbox "$scratch"
dirs=(etc var run)
[ "${USER_APPLET_SANDBOX_USR:-}" = 1 ] && dirs+=(usr)
for d in "${dirs[@]}"; do
  mkdir -p "$scratch/$d-upper" "$scratch/$d-work"
  mount -t overlay overlay \
    -o "lowerdir=/$d,upperdir=$scratch/$d-upper,workdir=$scratch/$d-work" "/$d"
done
mount -t tmpfs -o mode=0755 ua-home /home

install -d -m 0755 /etc/X11/XFce/KestoAddons
install -m 0755 "$source_dir/script/KestoUser.sh" /etc/X11/XFce/KestoAddons/KestoUser.sh

export USER_APPLET_SANDBOX=1
status=0
"$@" || status=$?
# /etc, /var, /run, /home (and /usr) stay mounted until the namespace ends: a process that
# the command left running (a child of a killed program, say) must go on
# writing into the throw-away copies.  Unmounting them here would uncover the
# machine's own files under it.  Only the scratch mount is detached, so that
# its empty mount point on the real /tmp can be removed; the overlays keep it
# alive for as long as they need it.
umount -l "$scratch" 2>/dev/null || true
rmdir "$scratch" 2>/dev/null || true
exit "$status"
