# shellcheck shell=bash
# What an install must put in place, shared by the DESTDIR install test and
# the package test.  Sourced; the caller defines fail().
#
#   check_layout ROOT PREFIX SOURCE_DIR
#     ROOT: the top of the install ("" for the machine, or a DESTDIR)
#     PREFIX: the install prefix (/usr/local, or /usr for the package)

ua_action=org.kesto.user-applet
ua_script_dir=/etc/X11/XFce/KestoAddons

# expect PATH TYPE MODE: owned by root, of this type (f or d) and mode.
expect() {
  local got
  got=$(stat -c '%F %a %U:%G' -- "$1" 2>/dev/null) || { fail "$1 is missing"; return; }
  local want
  case $2 in
    f) want="regular file $3 root:root" ;;
    d) want="directory $3 root:root" ;;
  esac
  [ "$got" = "$want" ] || fail "$1: $got, expected $want"
}

# The compiled catalog of each po/<lang>.po of the tree, under PREFIX.
ua_catalogs() {
  local po
  for po in "$2"/po/*.po; do
    po=${po##*/}
    echo "$1/share/locale/${po%.po}/LC_MESSAGES/user_applet.mo"
  done
}

# The value of KEY in the [Desktop Entry] group of FILE.
entry_value() {
  sed -n "/^\[Desktop Entry\]/,/^\[/s/^$2=//p" "$1"
}

check_layout() {
  local root=$1 prefix=$2 source_dir=$3
  local binary=$prefix/sbin/user_applet
  local entry=$root$prefix/share/applications/user_applet.desktop
  local policy=$root/usr/share/polkit-1/actions/$ua_action.policy
  local man=$root$prefix/share/man/man8/user_applet.8.gz

  expect "$root$binary" f 755
  expect "$entry" f 644
  expect "$policy" f 644
  expect "$man" f 644
  local catalog
  for catalog in $(ua_catalogs "$prefix" "$source_dir"); do
    expect "$root$catalog" f 644
  done

  # The script runs as root: nothing on its path may be written by others.
  local dir=$root part
  local -a parts
  IFS=/ read -ra parts <<<"${ua_script_dir#/}"
  for part in "${parts[@]}"; do
    dir=$dir/$part
    expect "$dir" d 755
  done
  expect "$root$ua_script_dir/KestoUser.sh" f 755
  cmp -s "$source_dir/script/KestoUser.sh" "$root$ua_script_dir/KestoUser.sh" ||
    fail "the installed account script is not the tree's"

  # Started from the settings menu through pkexec, as root.
  [ -f "$entry" ] || return
  [ "$(entry_value "$entry" Exec)" = "pkexec $binary" ] || fail "desktop entry: Exec=$(entry_value "$entry" Exec)"
  [ "$(entry_value "$entry" Name)" = "User Management" ] || fail "desktop entry: Name=$(entry_value "$entry" Name)"
  [ "$(entry_value "$entry" Icon)" = system-users ] || fail "desktop entry: Icon=$(entry_value "$entry" Icon)"
  # Translated, as the program is: German shows the German name.
  [ "$(entry_value "$entry" 'Name\[de\]')" = Benutzerverwaltung ] ||
    fail "desktop entry: Name[de]=$(entry_value "$entry" 'Name\[de\]')"
  local category
  for category in Settings System; do
    case ";$(entry_value "$entry" Categories)" in
      *";$category;"*) ;;
      *) fail "desktop entry: Categories=$(entry_value "$entry" Categories) lacks $category" ;;
    esac
  done
  if command -v desktop-file-validate >/dev/null; then
    # Hints are advice (two main categories are wanted here); the rest fails.
    local findings
    findings=$(desktop-file-validate "$entry" 2>&1 | grep -v ': hint: ') || true
    [ -z "$findings" ] || fail "desktop-file-validate: $findings"
  fi

  # The action pkexec picks for the binary, asking for an administrator, and
  # keeping the desktop user's display.
  local key
  for key in allow_any allow_inactive allow_active; do
    grep -q "<$key>auth_admin</$key>" "$policy" || fail "policy: $key is not auth_admin"
  done
  grep -q "<annotate key=\"org.freedesktop.policykit.exec.path\">$binary</annotate>" "$policy" ||
    fail "policy: exec.path is not $binary"
  grep -q '<annotate key="org.freedesktop.policykit.exec.allow_gui">true</annotate>' "$policy" ||
    fail "policy: exec.allow_gui is not true"
  grep -q '<message xml:lang="de">' "$policy" || fail "policy: no German message"

  # The manual is the tree's and formats without a warning.
  [ "$(gzip -dc "$man" 2>/dev/null)" = "$(cat "$source_dir/docs/user_applet.8")" ] ||
    fail "the installed manual is not docs/user_applet.8"
  local warnings
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$man" 2>&1 >/dev/null) || fail "man cannot format $man"
  [ -z "$warnings" ] || fail "man page warnings: $warnings"
}
