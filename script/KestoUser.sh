#!/bin/bash
# Account script of the user manager: reads and changes local users and
# groups with shadow-utils.  Installed at /etc/X11/XFce/KestoAddons/KestoUser.sh
# and run as root with one command word:
#
#   read-users | read-usershadow | read-groups      key/value table on stdout
#   update-users | update-groups                    key/value table on stdin
#   delete-users | delete-groups                    key/value table on stdin
#
# A table is a sequence of "key NUL value NUL" entries; a key that is not set
# is absent.  Values are data: they are passed to shadow-utils as arguments of
# their own (always after "--" when they are names) or on stdin, and are never
# evaluated.  A password hash is never put on a command line (every local
# user can read /proc/*/cmdline); it goes to "chpasswd -e" on stdin.
#
# Exit status
#   0  done
#   1  refused: the request is invalid; nothing was changed
#   2  failed: a shadow-utils command failed; the steps before it are done
#      (a deletion still deletes the other accounts it names)
# On 1 and 2 stderr holds one line that says why.
#
# Every write command can be sent again after an interruption: it then
# completes the change instead of failing on the part that was already done.
# What a table asks for that is stored already is not written again: a
# change that changes nothing leaves the account files as they are.  A new
# user is refused when something at its home directory's path belongs to
# another uid (or, with no uid given, stands there at all).
# Keys a command does not know (user_0_home_directory, user_0_shell,
# user_0_auto_group among them) are ignored.
#
# Optional keys: what the caller's change started from.  A table without
# them is performed as before.
#   update-users   user_0_uid_loaded, user_0_gid_loaded: the uid and primary
#                  gid that the account named by user_0_account had when the
#                  caller loaded it.  The change is refused (status 1) when
#                  that account is gone (also under user_0_new_account), or
#                  has another uid or gid than these and than the ones the
#                  table sets; a half-done rename is completed only when the
#                  account under the new name has such a uid.
#                  user_0_groups_added, user_0_groups_removed: the groups the
#                  caller added and removed (joined with ","); when either is
#                  given, the user's groups become the groups that list the
#                  user now, less the removed, plus the added, and
#                  user_0_groups is not used.
#   update-groups  group_0_gid_loaded: the gid group_0_account had when the
#                  caller loaded it; a group that is gone is not made again,
#                  and one with another gid (than this and group_0_gid) is not
#                  changed (status 1).
#                  group_0_users_added, group_0_users_removed: likewise for
#                  the members; group_0_users is then not used.
#   delete-users   user_<k>_uid_loaded, group_<k>_gid_loaded (delete-groups):
#   delete-groups  the id account k had when loaded; an account with another
#                  id now is not deleted (status 2, the others are deleted).
#   all four       resumed = true: the table was sent before and its run may
#                  have been cut off part-way, even inside a shadow-utils
#                  command between two of the files it commits.  Before
#                  anything else the script then repairs what such a cut
#                  leaves: a rename that reached only some files is taken
#                  back to the old name (and then done again); passwd and
#                  shadow, or group and gshadow, that disagree on the names
#                  or the members are brought in line (pwconv, grpconv), an
#                  entry these make getting the "!" that useradd and
#                  groupadd give; a deleted user still listed in groups is
#                  taken out of them (delete-users); and a user made by the
#                  cut-off change gets the home directory useradd did not
#                  make yet (update-users without user_0_uid_loaded).  Then
#                  it completes the change.  A stale lock file of a killed
#                  command is removed by shadow-utils itself.  Without the
#                  key none of these checks runs.

set -u -o pipefail
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
# Byte semantics for lengths, ranges and classes; shadow-utils messages in English.
export LC_ALL=C

readonly name_max=32

# ---------------------------------------------------------------------------
# Reporting

# Text on one line, control characters shown as "?", so that a reason stays
# one line whatever a tool or a value holds.
one_line() {
  local text=$1
  text=${text//$'\n'/; }
  text=${text//[[:cntrl:]]/?}
  printf '%s' "$text"
}

# A value quoted for a message.
shown() {
  printf "'%s'" "$(one_line "$1")"
}

refuse() {
  printf '%s\n' "$(one_line "$*")" >&2
  exit 1
}

fail() {
  printf '%s\n' "$(one_line "$*")" >&2
  exit 2
}

# run WHAT COMMAND [ARG...]: runs a shadow-utils command; on failure exits
# with "WHAT: <the command's own message>".
run() {
  local what=$1 out status=0
  shift
  out=$("$@" 2>&1) || status=$?
  forget_databases
  ((status == 0)) || fail "$what: ${out:-$1 failed}"
}

# Whole databases (getent passwd, getent group) are read once per change and
# kept in a directory of this run's own until a command may have changed
# them (run): with 100,000 accounts each read takes a tenth of a second, and
# a change looks at the same database several times.  In /run, which no
# one but root writes and which starts empty: a run killed before it could
# clean up leaves its directory there only until the machine restarts.
databases_dir=''

keep_databases() {
  databases_dir=$(mktemp -d /run/account-script.XXXXXXXX) || fail "cannot make a temporary directory"
  trap 'rm -rf -- "$databases_dir"' EXIT
}

forget_databases() {
  [[ -z $databases_dir ]] || rm -f -- "$databases_dir/passwd" "$databases_dir/group"
}

# database DATABASE: the path of a file holding getent DATABASE (passwd or
# group) as it is now.
database() {
  [[ -n $databases_dir ]] || fail "internal error: no directory for the $1 database"
  local file=$databases_dir/$1
  if [[ ! -e $file ]]; then
    if ! getent "$1" >"$file.new" || ! mv -f -- "$file.new" "$file"; then
      fail "cannot read the $1 database"
    fi
  fi
  printf '%s' "$file"
}

# ---------------------------------------------------------------------------
# Input table

declare -A table=()

read_table() {
  local key='' value
  while IFS= read -r -d '' key; do
    IFS= read -r -d '' value || refuse "input ends inside the entry of key $(shown "$key")"
    [[ -n $key ]] || refuse "input holds an empty key"
    table[$key]=$value
    key=''
  done
  [[ -z $key ]] || refuse "input ends inside the entry of key $(shown "$key")"
}

is_set() {
  [[ ${table[$1]+set} ]]
}

# flag KEY: "true", "false", or "" when absent; anything else is refused.
flag() {
  local v=${table[$1]-}
  case $v in
    true | false | '') printf '%s' "$v" ;;
    *) refuse "$1 must be true or false, not $(shown "$v")" ;;
  esac
}

# ---------------------------------------------------------------------------
# Validation

# A name this tool creates or renames to: 1 to 32 bytes of ASCII letters,
# digits, ".", "_" and "-", with an optional "$" at the end; not beginning
# with "-" or ".", and not of digits only.  Names made by other tools are
# accepted as they are when they exist already.  Refuses with the reason.
check_new_name() { # KIND NAME
  local kind=$1 name=$2 why=''
  local portable_re='^[A-Za-z0-9._-]+[$]?$' digits_re='^[0-9]+$'
  [[ -n $name ]] || refuse "empty $kind name"
  if ((${#name} > name_max)); then
    why="longer than $name_max bytes"
  elif [[ $name == *[![:ascii:]]* ]]; then
    why='it holds a character outside ASCII'
  elif [[ $name == *[[:cntrl:]]* ]]; then
    why='it holds a control character'
  elif [[ $name == *' '* ]]; then
    why='it holds a blank'
  elif [[ $name == *:* ]]; then
    why='it holds ":", which separates the fields of the account files'
  elif [[ $name == *,* ]]; then
    why='it holds ",", which separates the names of a member list'
  elif [[ $name == */* ]]; then
    why='it holds "/", which would make a path of a home directory'
  elif [[ $name == -* ]]; then
    why='it begins with "-", which commands read as an option'
  elif [[ $name == .* ]]; then
    why='it begins with "."'
  elif ! [[ $name =~ $portable_re ]]; then
    why='it may hold only letters, digits, ".", "_" and "-", with an optional "$" at the end'
  elif [[ $name =~ $digits_re ]]; then
    why='it is made of digits only, which commands read as an id'
  fi
  [[ -z $why ]] || refuse "invalid $kind name $(shown "$name"): $why"
}

# canonical_id KEY VALUE: prints the id in canonical decimal, refuses others.
canonical_id() {
  local id_re='^[0-9]{1,10}$'
  if [[ $2 =~ $id_re ]] && ((10#$2 <= 4294967294)); then
    printf '%d' "$((10#$2))"
  else
    refuse "$1 must be an id from 0 to 4294967294, not $(shown "$2")"
  fi
}

# canonical_days KEY VALUE: a day count or day number; -1 means "not set".
canonical_days() {
  local days_re='^(-1|[0-9]{1,9})$'
  if [[ $2 =~ $days_re ]]; then
    if [[ $2 == -1 ]]; then printf '%s' -1; else printf '%d' "$((10#$2))"; fi
  else
    refuse "$1 must be a number of days (or -1), not $(shown "$2")"
  fi
}

# A password hash as crypt(3) makes it: "$id$..." of printable characters
# other than ":", or a traditional 13-character DES hash.
valid_hash() {
  local modern_re='^[$][!-9;-~]+$' des_re='^[./0-9A-Za-z]{13}$'
  [[ $1 =~ $modern_re || $1 =~ $des_re ]]
}

check_full_name() {
  if [[ $1 == *:* ]]; then
    refuse "invalid full name $(shown "$1"): it holds a colon"
  elif [[ $1 == *[[:cntrl:]]* ]]; then
    refuse "invalid full name $(shown "$1"): it holds a newline or another control character"
  fi
}

# ---------------------------------------------------------------------------
# Account databases, looked up by key
#
# Each lookup asks the system's databases for the one entry it needs: reading
# every account into the shell would take seconds with 100,000 accounts.  A
# lookup by name or id finds the first entry of that name or id, the one the
# system itself uses.

# entry_of DATABASE NAME: the first entry named NAME, as getent prints it.
entry_of() {
  local line digits_re='^[0-9]+$'
  [[ -n $2 ]] || return 1
  if [[ $2 =~ $digits_re ]]; then
    # getent would take the name for an id.
    line=$(awk -F: -v name="$2" '$1 == name { print; exit }' "$(database "$1")")
  else
    line=$(getent "$1" -- "$2")
  fi
  [[ -n $line && ${line%%:*} == "$2" ]] || return 1
  printf '%s' "$line"
}

# user_entry NAME: sets u_uid, u_gid and u_gecos to those of user NAME.
u_uid='' u_gid='' u_gecos=''
user_entry() {
  local line
  line=$(entry_of passwd "$1") || return 1
  IFS=: read -r _ _ u_uid u_gid u_gecos _ <<<"$line"
}

# group_entry NAME: sets g_gid and g_members to those of group NAME.
g_gid='' g_members=''
group_entry() {
  local line
  line=$(entry_of group "$1") || return 1
  IFS=: read -r _ _ g_gid g_members <<<"$line"
}

user_exists() { entry_of passwd "$1" >/dev/null; }
group_exists() { entry_of group "$1" >/dev/null; }

# owner_of DATABASE ID: the name of the first account with this id.
owner_of() {
  local line
  line=$(getent "$1" "$2") || return 1
  printf '%s' "${line%%:*}"
}

# names_by_line LIST: the names of LIST (comma-separated), one per line.
names_by_line() {
  printf '%s\n' "$1" | tr , '\n'
}

# names_differing LIST LIST: how many names one of the two lists
# (comma-separated) holds and the other does not.
names_differing() {
  awk 'FILENAME == ARGV[1] { if ($0 != "") a[$0] = 1; next }
       $0 != "" { b[$0] = 1 }
       END { for (n in a) if (!(n in b)) ++d; for (n in b) if (!(n in a)) ++d; print d + 0 }' \
    <(names_by_line "$1") <(names_by_line "$2")
}

# same_names LIST LIST: whether the two lists hold the same names, in any
# order.
same_names() {
  (($(names_differing "$1" "$2") == 0))
}

# listing_groups USER: the groups that list USER, joined with ",", without
# those whose name holds a comma (see comma_groups_of).
listing_groups() {
  user=$1 awk -F: '$1 !~ /,/ && index("," $4 ",", "," ENVIRON["user"] ",") {
    printf "%s%s", sep, $1; sep = ","
  }' "$(database group)"
}

# existing_names DATABASE LIST: the names of LIST (comma-separated) that are
# accounts of DATABASE, once each and in list order, joined with ",".  A name
# that holds a newline is no account: it is made to hold a colon instead, so
# that no part of it is taken for a name.
existing_names() {
  local list=${2//$'\n'/:}
  [[ -n $list ]] || return 0
  awk -F: 'FILENAME == ARGV[1] { known[$1] = 1; next }
           $0 != "" && ($0 in known) && !seen[$0]++ { printf "%s%s", sep, $0; sep = "," }' \
    "$(database "$1")" <(names_by_line "$list")
}

# A user belongs to its primary group without being listed among the group's
# members, and the system's own tools do not list it there.  What is sent
# names the primary group among the user's groups, and the user among the
# group's members; a listing is written only where one is there already.

# group_members LIST GID LISTED: the users of LIST (comma-separated), once
# each and in list order, joined with ",", without the users whose primary
# group has GID unless LISTED (the group's members now) names them.
group_members() {
  local list=${1//$'\n'/:}
  [[ -n $list ]] || return 0
  awk -F: -v gid="$2" '
    FILENAME == ARGV[1] { if (!($1 in primary)) primary[$1] = gid != "" && $4 == gid; next }
    FILENAME == ARGV[2] { listed[$0] = 1; next }
    $0 != "" && ($0 in primary) && !seen[$0]++ && (!primary[$0] || ($0 in listed)) {
      printf "%s%s", sep, $0; sep = ","
    }' "$(database passwd)" <(names_by_line "$3") <(names_by_line "$list")
}

# groups_without_primary USER GID LIST: LIST (group names, comma-separated)
# without the group of GID, USER's primary group, unless it lists USER now.
groups_without_primary() {
  local line primary members
  if line=$(getent group "$2") && IFS=: read -r primary _ _ members <<<"$line" &&
    [[ ,$members, != *,"$1",* ]]; then
    # Through the environment: awk -v would read backslashes in the name.
    names_by_line "$3" | drop=$primary awk '$0 != ENVIRON["drop"] { printf "%s%s", sep, $0; sep = "," }'
  else
    printf '%s' "$3"
  fi
}

# usermod_groups LIST: LIST (names of groups that exist, comma-separated) as
# usermod --groups reads it.  usermod takes a name of digits for a gid, so
# such a name is given as the gid of the group that has it.
usermod_groups() {
  if ! names_by_line "$1" | grep -qx '[0-9][0-9]*'; then
    printf '%s' "$1"
    return
  fi
  awk -F: 'FILENAME == ARGV[1] { if (!($1 in gid)) gid[$1] = $3; next }
           { printf "%s%s", sep, ($0 ~ /^[0-9]+$/ && ($0 in gid) ? gid[$0] : $0); sep = "," }' \
    "$(database group)" <(names_by_line "$1")
}

# apply_changes LIST REMOVED ADDED: LIST without the names of REMOVED, then
# the names of ADDED it does not hold yet (all comma-separated), once each,
# joined with ",".  A name that holds a newline is made to hold a colon, as
# in existing_names.
apply_changes() {
  awk 'FILENAME == ARGV[1] { gone[$0] = 1; next }
       $0 != "" && !(FILENAME == ARGV[2] && ($0 in gone)) && !seen[$0]++ { printf "%s%s", sep, $0; sep = "," }' \
    <(names_by_line "${2//$'\n'/:}") <(names_by_line "${1//$'\n'/:}") <(names_by_line "${3//$'\n'/:}")
}

# loaded_id KEY: the id KEY holds (canonical), or "" when it is absent.
loaded_id() {
  if is_set "$1"; then canonical_id "$1" "${table[$1]-}"; fi
}

# has_changes PREFIX: the table carries PREFIX_added or PREFIX_removed.
has_changes() {
  is_set "$1_added" || is_set "$1_removed"
}

# comma_groups_of USER: the gids of the groups that list USER and whose name
# holds a comma, joined with ",".  No list can name such a group (the program
# leaves it out of what it sends), so setting a user's groups keeps these.
comma_groups_of() {
  user=$1 awk -F: '$1 ~ /,/ && index("," $4 ",", "," ENVIRON["user"] ",") {
    printf "%s%s", sep, $3; sep = ","
  }' "$(database group)"
}

# The stored password field of a user.
stored_password() {
  local name pw
  while IFS=: read -r name pw _; do
    if [[ $name == "$1" ]]; then
      printf '%s' "$pw"
      return
    fi
  done < <(getent shadow -- "$1")
}

# The stored ageing and expiry fields of a user, joined with ":": minimum,
# maximum, warning, inactive days and the expiry day.
stored_ageing() {
  local name min max warn inact expire
  while IFS=: read -r name _ _ min max warn inact expire _; do
    if [[ $name == "$1" ]]; then
      printf '%s:%s:%s:%s:%s' "$min" "$max" "$warn" "$inact" "$expire"
      return
    fi
  done < <(getent shadow -- "$1")
}

# ---------------------------------------------------------------------------
# Repair after an interruption (resumed = true)
#
# A shadow-utils command commits passwd, shadow, group and gshadow one after
# the other (each a rename of a complete new file): killed in between, it
# leaves the files of a pair disagreeing.  Each check below reads the files
# once, so it stays cheap with 100,000 accounts.

# pair_disagrees FILE FILE FIELD: whether the two files hold other names,
# or, with FIELD (a member list), other lists under the same name.  Files
# in step hold them in the same order, which cut and cmp see at once.
pair_disagrees() {
  if cmp -s <(cut -d: -f"1${3:+,$3}" -- "$1") <(cut -d: -f"1${3:+,$3}" -- "$2"); then
    return 1
  fi
  awk -F: -v field="$3" '
    FNR == NR { if (!($1 in a)) na++; a[$1] = field ? $field : ""; next }
    { if (!($1 in a) || a[$1] != (field ? $field : "")) { bad = 1; exit }
      if (!($1 in b)) { b[$1] = 1; nb++ } }
    END { exit !(bad || na != nb) }' "$1" "$2"
}

# names_only_in FILE FILE: the names of the first file the second lacks.
names_only_in() {
  awk -F: 'FNR == NR { if ($1 != "") a[$1] = 1; next } { delete a[$1] } END { for (n in a) print n }' "$1" "$2"
}

# holds_name NAME FILE: whether the first field of a line of FILE is NAME.
holds_name() {
  name=$1 awk -F: '$1 == ENVIRON["name"] { found = 1; exit } END { exit !found }' "$2"
}

# lists_name NAME: whether a member list of group or gshadow, or an
# administrator list of gshadow, names NAME.
lists_name() {
  name=$1 awk -F: '
    { n = split($NF, m, ",")
      for (i = 1; i <= n; ++i) if (m[i] == ENVIRON["name"]) { found = 1; exit }
      if (FILENAME ~ /gshadow$/) {
        n = split($3, m, ",")
        for (i = 1; i <= n; ++i) if (m[i] == ENVIRON["name"]) { found = 1; exit }
      } }
    END { exit !found }' /etc/group /etc/gshadow
}

# repair_account_files: passwd and shadow, and group and gshadow, made to
# agree.  pwconv and grpconv give an entry they make the password field of
# passwd or group ("x"); the entry is then given "!", as useradd and
# groupadd make it, before the change writes what it sets.
repair_account_files() {
  local made gone name
  if pair_disagrees /etc/passwd /etc/shadow ''; then
    made=$(names_only_in /etc/passwd /etc/shadow)
    gone=$(names_only_in /etc/shadow /etc/passwd)
    # One name for another: a rename cut off after passwd.  pwconv would
    # drop the old entry and make one with default values at the end; taken
    # back, the rename that follows renames the entry where it stands.
    if [[ -n $made && -n $gone && $made != *$'\n'* && $gone != *$'\n'* ]]; then
      run "cannot take back the cut-off rename of user $(shown "$gone")" usermod --login "$gone" -- "$made"
      made=$(names_only_in /etc/passwd /etc/shadow)
      gone=$(names_only_in /etc/shadow /etc/passwd)
    fi
    if [[ -n $made || -n $gone ]]; then
      run "cannot repair the shadow file" pwconv
      while IFS= read -r name; do
        [[ -z $name ]] || lock_converted_entry shadow "$name"
      done <<<"$made"
    fi
  fi
  pair_disagrees /etc/group /etc/gshadow 4 || return 0
  made=$(names_only_in /etc/group /etc/gshadow)
  gone=$(names_only_in /etc/gshadow /etc/group)
  if [[ -n $made && -n $gone && $made != *$'\n'* && $gone != *$'\n'* ]]; then
    run "cannot take back the cut-off rename of group $(shown "$gone")" groupmod --new-name "$gone" -- "$made"
    made=''
  fi
  if pair_disagrees /etc/group /etc/gshadow 4; then
    run "cannot repair the gshadow file" grpconv
    while IFS= read -r name; do
      [[ -z $name ]] || lock_converted_entry gshadow "$name"
    done <<<"$made"
  fi
}

# lock_converted_entry shadow|gshadow NAME: an entry that pwconv or grpconv
# made for NAME holds the password field of passwd or group, "x"; it gets
# the "!" that useradd and groupadd give.  Also run for the names a resumed
# table names: a run cut off between the conversion and this leaves no other
# trace.
lock_converted_entry() {
  local line
  line=$(entry_of "$1" "$2") || return 0
  [[ $(cut -d: -f2 <<<"$line") == x ]] || return 0
  if [[ $1 == shadow ]]; then
    run "cannot repair the shadow entry of user $(shown "$2")" chpasswd --encrypted < <(printf '%s:!\n' "$2")
  else
    run "cannot repair the gshadow entry of group $(shown "$2")" chgpasswd --encrypted < <(printf '%s:!\n' "$2")
  fi
}

# undo_half_user_rename OLD NEW UID: a rename of user OLD to NEW (uid UID
# when known) that reached passwd but not every file after it is taken back
# to OLD by the same command, so that the rename done next renames each
# entry where it stands.  pwconv would have dropped OLD's shadow entry.
undo_half_user_rename() {
  local old=$1 new=$2 uid=$3
  [[ -n $new ]] || return 0
  user_exists "$old" && return 0
  user_entry "$new" || return 0
  [[ -z $uid || $u_uid == "$uid" ]] || return 0
  if holds_name "$old" /etc/shadow || lists_name "$old"; then
    run "cannot take back the cut-off rename of user $(shown "$old")" usermod --login "$old" -- "$new"
  fi
}

# forget_deleted_users NAME...: the names, no users any more, taken out of
# the member lists and the gshadow administrators that still hold them, as
# userdel does.  One pass over the files finds them all.
forget_deleted_users() {
  (($#)) || return 0
  local kind group rest
  while IFS=: read -r kind group rest; do
    if [[ $kind == member ]]; then
      run "cannot take deleted user $(shown "$rest") out of group $(shown "$group")" \
        gpasswd --delete "$rest" -- "$group"
    else
      run "cannot take deleted users out of the administrators of group $(shown "$group")" \
        gpasswd --administrators "$rest" -- "$group"
    fi
  done < <(awk -F: '
    FILENAME == ARGV[1] { gone[$0] = 1; next }
    FILENAME == ARGV[2] {
      n = split($4, m, ",")
      for (i = 1; i <= n; ++i) if (m[i] in gone) print "member:" $1 ":" m[i]
      next
    }
    { n = split($3, m, ","); kept = ""; hit = 0
      for (i = 1; i <= n; ++i) {
        if (m[i] in gone) hit = 1
        else if (m[i] != "") kept = kept (kept == "" ? "" : ",") m[i]
      }
      if (hit) print "admins:" $1 ":" kept }' <(printf '%s\n' "$@") /etc/group /etc/gshadow)
}

# complete_new_home NAME: the home directory of user NAME, which a cut-off
# useradd makes last, completed as useradd makes it: the directory owned by
# the user, with the mode of HOME_MODE or UMASK in login.defs, and in it a
# copy of each entry of the skeleton directory, owned by the user, with the
# skeleton's mode and times.  useradd makes an entry root's, then gives it
# away, sets its mode, copies the content and sets the times last: an entry
# still root's, or with another mode, size or time than the skeleton's, is
# one it did not finish, and it is copied again.  (Until the change is
# complete the new account has no password, so its user cannot have
# changed anything there.)
complete_new_home() {
  local line home uid gid skel mode umask_ out entry target
  line=$(entry_of passwd "$1") || return 0
  IFS=: read -r _ _ uid gid _ home _ <<<"$line"
  [[ $home == /* ]] || return 0
  skel=$(useradd -D 2>/dev/null | sed -n 's/^SKEL=//p')
  skel=${skel:-/etc/skel}
  mode=$(awk '$1 == "HOME_MODE" { print $2 }' /etc/login.defs 2>/dev/null)
  if [[ ! $mode =~ ^[0-7]{3,4}$ ]]; then
    umask_=$(awk '$1 == "UMASK" { print $2 }' /etc/login.defs 2>/dev/null)
    [[ $umask_ =~ ^[0-7]{1,4}$ ]] || umask_=022
    mode=$(printf '%o' $((0777 & ~8#$umask_)))
  fi
  local why
  why="cannot complete the home directory of user $(shown "$1")"
  if [[ ! -e $home && ! -L $home ]]; then
    out=$(mkdir -m 0700 -- "$home" 2>&1) || fail "$why: $out"
  fi
  [[ -d $home && ! -L $home ]] || return 0
  if [[ $(stat -c %u -- "$home") == 0 && $uid != 0 ]]; then
    out=$(chown -- "$uid:$gid" "$home" 2>&1 && chmod -- "$mode" "$home" 2>&1) || fail "$why: $out"
  fi
  # Another uid's directory is not the one this useradd made.
  [[ $(stat -c %u -- "$home") == "$uid" && -d $skel ]] || return 0
  while IFS= read -r -d '' entry; do
    target=$home/$entry
    if [[ -e $target || -L $target ]]; then
      if [[ -L $skel/$entry || ! -d $skel/$entry ]]; then
        [[ $(stat -c %u:%a:%s:%Y -- "$target") != "$uid:$(stat -c %a:%s:%Y -- "$skel/$entry")" ]] || continue
        out=$(rm -f -- "$target" 2>&1) || fail "$why: $out"
      else
        # A directory: its entries follow; its own data are set here.
        out=$(chown -h -- "$uid:$gid" "$target" 2>&1 &&
          chmod -- "$(stat -c %a -- "$skel/$entry")" "$target" 2>&1 &&
          touch -h -r "$skel/$entry" -- "$target" 2>&1) || fail "$why: $out"
        continue
      fi
    fi
    out=$(cp -a -- "$skel/$entry" "$target" 2>&1 && chown -R -h -- "$uid:$gid" "$target" 2>&1) ||
      fail "$why: $out"
  done < <(find "$skel" -mindepth 1 -printf '%P\0')
}

# ---------------------------------------------------------------------------
# Read commands

read_users() {
  local i=0 name uid gid gecos home shell
  while IFS=: read -r name _ uid gid gecos home shell; do
    [[ -n $name ]] || continue # an empty name would end the reader's enumeration
    printf '%s\0%s\0' \
      "user_${i}_account" "$name" \
      "user_${i}_uid" "$uid" \
      "user_${i}_gid" "$gid" \
      "user_${i}_name" "$gecos" \
      "user_${i}_home_directory" "$home" \
      "user_${i}_shell" "$shell"
    i=$((i + 1))
  done < <(getent passwd)
}

# Shadow entries in the order of the password database, one per user that
# read-users lists: the reader ends at the first name it did not read there,
# so an entry without a user, listed early, would cost every later user its
# data.  The first shadow entry of a name is the one the system uses.
read_usershadow() {
  local -A sp_pw=() sp_last=() sp_min=() sp_max=() sp_warn=() sp_inact=() sp_expire=() emitted=()
  local i=0 name
  local p l n x w a e
  while IFS=: read -r name p l n x w a e _; do
    [[ -n $name && ! ${sp_pw[$name]+set} ]] || continue
    sp_pw[$name]=$p sp_last[$name]=$l sp_min[$name]=$n sp_max[$name]=$x
    sp_warn[$name]=$w sp_inact[$name]=$a sp_expire[$name]=$e
  done < <(getent shadow)

  while IFS=: read -r name _; do
    [[ -n $name && ${sp_pw[$name]+set} && ! ${emitted[$name]+set} ]] || continue
    emitted[$name]=1
    printf '%s\0%s\0' \
      "user_${i}_account" "$name" \
      "user_${i}_last_update" "${sp_last[$name]:--1}" \
      "user_${i}_may_update_days" "${sp_min[$name]:--1}" \
      "user_${i}_must_update_days" "${sp_max[$name]:--1}" \
      "user_${i}_warning_expire_days" "${sp_warn[$name]:--1}" \
      "user_${i}_passwd_expire_days" "${sp_inact[$name]:--1}" \
      "user_${i}_account_disable_date" "${sp_expire[$name]:--1}" \
      "user_${i}_password" "${sp_pw[$name]}"
    i=$((i + 1))
  done < <(getent passwd)
}

read_groups() {
  local i=0 j name gid members member
  local -a list
  while IFS=: read -r name _ gid members; do
    [[ -n $name ]] || continue
    printf '%s\0%s\0' "group_${i}_account" "$name" "group_${i}_gid" "$gid"
    # Most groups have at most one member: no here-string for those.
    if [[ $members == *,* ]]; then
      IFS=, read -r -a list <<<"$members"
    elif [[ -n $members ]]; then
      list=("$members")
    else
      list=()
    fi
    j=0
    for member in "${list[@]}"; do
      [[ -n $member ]] || continue # an empty member would end the member list
      printf '%s\0%s\0' "group_${i}_user_${j}" "$member"
      j=$((j + 1))
    done
    i=$((i + 1))
  done < <(getent group)
}

# ---------------------------------------------------------------------------
# update-users

update_users() {
  read_table

  # Which account: a rename that was done before an interruption leaves the
  # old name gone and the new one present; that account is the one to change.
  local account new current='' target
  account=${table[user_0_account]-}
  new=${table[user_0_new_account]-}
  [[ $new == "$account" ]] && new=''
  [[ -n $account ]] || refuse "no user name given (user_0_account)"
  # With the ids the account had when the caller loaded it, an account that
  # another program deleted, renamed or renumbered since is not changed.
  local uid_loaded gid_loaded
  uid_loaded=$(loaded_id user_0_uid_loaded) || exit
  gid_loaded=$(loaded_id user_0_gid_loaded) || exit
  local resumed
  resumed=$(flag resumed) || exit
  if [[ $resumed == true ]]; then
    undo_half_user_rename "$account" "$new" "$uid_loaded"
    repair_account_files
    lock_converted_entry shadow "$account"
    [[ -z $new ]] || lock_converted_entry shadow "$new"
  fi
  if user_entry "$account"; then
    current=$account
    target=$account
    if [[ -n $new ]]; then
      check_new_name user "$new"
      user_exists "$new" && refuse "cannot rename user $(shown "$account") to $(shown "$new"): user $(shown "$new") exists already"
      target=$new
    fi
  elif [[ -n $new ]] && user_entry "$new"; then
    current=$new
    target=$new
  elif [[ -n $uid_loaded ]]; then
    refuse "user $(shown "$account") was deleted by another program"
  elif [[ -n $new ]]; then
    refuse "cannot rename user $(shown "$account"): no such user"
  else
    check_new_name user "$account"
    target=$account
  fi
  local current_uid='' current_gid='' current_gecos=''
  if [[ -n $current ]]; then
    current_uid=$u_uid current_gid=$u_gid current_gecos=$u_gecos
  fi

  local full_name='' set_full_name=0
  if is_set user_0_name; then
    full_name=${table[user_0_name]-}
    if ((${#full_name} >= 2)) && [[ $full_name == \"*\" ]]; then
      full_name=${full_name:1:${#full_name}-2}
    fi
    # Only a full name that is written is checked: one stored already (by
    # another tool) is kept as it stands.
    if [[ -z $current || $full_name != "$current_gecos" ]]; then
      check_full_name "$full_name"
    fi
    set_full_name=1
  fi

  local uid='' manual_uid
  manual_uid=$(flag user_0_manally_uid) || exit
  if [[ $manual_uid == true ]]; then
    is_set user_0_uid || refuse "user_0_manally_uid is true but no user_0_uid is given"
    uid=$(canonical_id user_0_uid "${table[user_0_uid]-}") || exit
    local owner
    if owner=$(owner_of passwd "$uid") && [[ $owner != "$current" ]] &&
      ! [[ -n $current && $current_uid == "$uid" ]]; then
      refuse "uid $uid belongs to user $(shown "$owner") already"
    fi
  fi

  local gid=''
  if is_set user_0_gid; then
    gid=$(canonical_id user_0_gid "${table[user_0_gid]-}") || exit
    owner_of group "$gid" >/dev/null || refuse "no group has gid $gid"
  fi

  # The ids this change sets count as loaded: a change sent again after an
  # interruption finds them.
  if [[ -n $current && -n $uid_loaded && $current_uid != "$uid_loaded" && $current_uid != "$uid" ]]; then
    if [[ $current == "$account" ]]; then
      refuse "user $(shown "$account") was given another ID by another program"
    fi
    refuse "the name $(shown "$current") was taken by another program"
  fi
  if [[ -n $current && -n $gid_loaded && $current_gid != "$gid_loaded" && $current_gid != "$gid" ]]; then
    refuse "user $(shown "$current") was given another primary group by another program"
  fi

  local set_groups=0 groups=''
  if has_changes user_0_groups; then
    # Only the groups the caller added and removed change; those another
    # program gave the user meanwhile stay.
    set_groups=1
    local now=''
    [[ -n $current ]] && now=$(listing_groups "$current")
    groups=$(existing_names group "$(apply_changes "$now" "${table[user_0_groups_removed]-}" "${table[user_0_groups_added]-}")")
  elif is_set user_0_groups; then
    set_groups=1
    # Groups that do not exist are dropped.
    groups=$(existing_names group "${table[user_0_groups]-}")
  fi

  local lock expire_on expire='' ageing_on min='' max='' warn='' inact=''
  lock=$(flag user_0_account_lock) || exit
  expire_on=$(flag user_0_enable_expire) || exit
  if [[ $expire_on == true ]]; then
    is_set user_0_account_disable_date || refuse "user_0_enable_expire is true but no user_0_account_disable_date is given"
    expire=$(canonical_days user_0_account_disable_date "${table[user_0_account_disable_date]-}") || exit
  elif [[ $expire_on == false ]]; then
    expire=-1
  fi
  ageing_on=$(flag user_0_passwd_experation) || exit
  if [[ $ageing_on == true ]]; then
    local key
    for key in may_update_days must_update_days warning_expire_days passwd_expire_days; do
      is_set "user_0_$key" || refuse "user_0_passwd_experation is true but no user_0_$key is given"
    done
    min=$(canonical_days user_0_may_update_days "${table[user_0_may_update_days]-}") || exit
    max=$(canonical_days user_0_must_update_days "${table[user_0_must_update_days]-}") || exit
    warn=$(canonical_days user_0_warning_expire_days "${table[user_0_warning_expire_days]-}") || exit
    inact=$(canonical_days user_0_passwd_expire_days "${table[user_0_passwd_expire_days]-}") || exit
  fi

  local password_change='' hash='' has_password
  has_password=$(flag user_0_haspasswd) || exit
  if [[ $has_password == true ]]; then
    hash=${table[user_0_passwd]-}
    if [[ -z $hash ]]; then
      password_change='clear'
    elif valid_hash "$hash"; then
      password_change='set'
    else
      refuse "user_0_passwd is not a password hash made by crypt"
    fi
  fi

  # Without a gid useradd gives a new user the default group's gid, even
  # when no group has that gid any more.  ("useradd -D" names the default
  # it falls back to when the configured one is unknown, and warns on stderr.)
  if [[ -z $current && -z $gid ]]; then
    local default_group
    default_group=$(useradd -D 2>/dev/null | sed -n 's/^GROUP=//p')
    if [[ -z $default_group ]] || ! getent group "$default_group" >/dev/null; then
      refuse "cannot create user $(shown "$target") without a primary group: the default group $(shown "$default_group") does not exist"
    fi
  fi

  # useradd would hand a new account the home directory that stands at its
  # path, whoever owns it.  Only one that is the new uid's is taken (and,
  # for a symbolic link, what it leads to is the uid's as well); with no uid
  # given, useradd picks one, so any that stands there is refused.
  if [[ -z $current ]]; then
    local base home foreign=''
    base=$(useradd -D 2>/dev/null | sed -n 's/^HOME=//p')
    home=${base:-/home}
    home=${home%/}/$target
    if [[ -e $home || -L $home ]]; then
      foreign=$(stat -c %u -- "$home")
      if [[ -n $uid && $foreign == "$uid" ]]; then
        foreign=''
        if [[ -L $home && -e $home ]]; then
          foreign=$(stat -L -c %u -- "$home")
          [[ $foreign != "$uid" ]] || foreign=''
        fi
      fi
    fi
    if [[ -n $foreign ]]; then
      local holder
      if holder=$(owner_of passwd "$foreign"); then holder="uid $foreign ($(one_line "$holder"))"; else holder="uid $foreign, which no user has now"; fi
      refuse "cannot create user $(shown "$target"): $(shown "$home") exists and belongs to $holder"
    fi
  fi

  # Everything is valid: change the account.
  if [[ -z $current ]]; then
    local -a add=(useradd --create-home)
    [[ -n $uid ]] && add+=(--uid "$uid")
    # Without a gid the user joins the default group; the private group, when
    # one is wanted, has been sent by the caller before.
    if [[ -n $gid ]]; then add+=(--gid "$gid"); else add+=(--no-user-group); fi
    ((set_full_name)) && add+=(--comment "$full_name")
    run "cannot create user $(shown "$target")" "${add[@]}" -- "$target"
    if [[ -n $groups ]] && user_entry "$target"; then
      groups=$(groups_without_primary "$target" "$u_gid" "$groups")
    fi
    # usermod, not useradd --groups: with 100,000 accounts the latter takes
    # minutes where usermod takes half a second.
    if [[ -n $groups ]]; then
      run "cannot set the groups of user $(shown "$target")" usermod --groups "$(usermod_groups "$groups")" -- "$target"
    fi
  else
    local -a mod=()
    [[ $target != "$current" ]] && mod+=(--login "$target")
    ((set_full_name)) && [[ $full_name != "$current_gecos" ]] && mod+=(--comment "$full_name")
    [[ -n $uid && $uid != "$current_uid" ]] && mod+=(--uid "$uid")
    [[ -n $gid && $gid != "$current_gid" ]] && mod+=(--gid "$gid")
    if ((set_groups)); then
      local listed kept
      listed=$(groups_without_primary "$current" "${gid:-$current_gid}" "$groups")
      # The same groups are left alone: usermod would write them anew.
      if ! same_names "$listed" "$(listing_groups "$current")"; then
        listed=$(usermod_groups "$listed")
        kept=$(comma_groups_of "$current")
        mod+=(--groups "$listed${listed:+${kept:+,}}$kept")
      fi
    fi
    if ((${#mod[@]})); then
      run "cannot change user $(shown "$current")" usermod "${mod[@]}" -- "$current"
    fi
  fi

  # Password and lock.  A locked account keeps its hash behind a leading "!".
  # A new hash for a locked account, or a cleared password of a locked
  # account, is written in one step so that the account is never open in
  # between; "passwd -d" would unlock it.
  local done_lock=0
  case $password_change in
    set)
      if [[ $lock == true ]]; then hash="!$hash"; done_lock=1; fi
      run "cannot set the password of user $(shown "$target")" \
        chpasswd --encrypted < <(printf '%s:%s\n' "$target" "$hash")
      ;;
    clear)
      if [[ $lock == true ]]; then
        run "cannot clear the password of user $(shown "$target")" \
          chpasswd --encrypted < <(printf '%s:!\n' "$target")
      else
        run "cannot clear the password of user $(shown "$target")" passwd --delete -- "$target"
      fi
      done_lock=1
      ;;
  esac
  if ((!done_lock)) && [[ -n $lock ]]; then
    local stored
    stored=$(stored_password "$target")
    if [[ $lock == true && $stored != '!'* ]]; then
      run "cannot lock user $(shown "$target")" usermod --lock -- "$target"
    elif [[ $lock == false && $stored == '!'* ]]; then
      # usermod takes off one "!" at a time; other tools lock with "!!".
      # It leaves an account without a password locked rather than opening
      # it to log in without one; that is the state kept here.
      local before
      while [[ $stored == '!'?* ]]; do
        before=$stored
        run "cannot unlock user $(shown "$target")" usermod --unlock -- "$target"
        stored=$(stored_password "$target")
        [[ $stored != "$before" ]] || break
      done
    fi
  fi

  # Only the values that differ from the stored ones are written (an empty
  # field is -1 to chage).
  local -a age=()
  local s_min s_max s_warn s_inact s_expire
  IFS=: read -r s_min s_max s_warn s_inact s_expire <<<"$(stored_ageing "$target")"
  [[ -n $expire && $expire != "${s_expire:--1}" ]] && age+=(--expiredate "$expire")
  if [[ $ageing_on == true ]]; then
    [[ $min != "${s_min:--1}" ]] && age+=(--mindays "$min")
    [[ $max != "${s_max:--1}" ]] && age+=(--maxdays "$max")
    [[ $warn != "${s_warn:--1}" ]] && age+=(--warndays "$warn")
    [[ $inact != "${s_inact:--1}" ]] && age+=(--inactive "$inact")
  fi
  if ((${#age[@]})); then
    run "cannot set the password ageing and expiry of user $(shown "$target")" chage "${age[@]}" -- "$target"
  fi

  # A user the cut-off change made (a new user's table has no loaded ids)
  # may lack the home directory useradd makes last, or a part of it.
  if [[ $resumed == true && -n $current && -z $uid_loaded ]]; then
    complete_new_home "$target"
  fi
}

# ---------------------------------------------------------------------------
# update-groups

# The longest member list handed to gpasswd as one argument; the kernel
# refuses an argument of 128 KiB or more.
readonly members_argument_max=100000
# Up to this many users that join or leave an existing group are changed one
# at a time; more are set as one list.
readonly members_by_name_max=16

# run_member_steps GROUP: the "- name" and "+ name" lines on stdin, each
# taken off or added to GROUP's members with gpasswd, in the order given.
run_member_steps() {
  local target=$1 change name
  while IFS= read -r change; do
    [[ -n $change ]] || continue
    name=${change:2}
    if [[ $change == -* ]]; then
      run "cannot set the members of group $(shown "$target"): cannot remove user $(shown "$name")" \
        gpasswd --delete "$name" -- "$target"
    else
      run "cannot set the members of group $(shown "$target"): cannot add user $(shown "$name")" \
        gpasswd --add "$name" -- "$target"
    fi
  done
}

# set_members GROUP LIST [by-name]: makes LIST (existing users joined with
# ",") the members of GROUP, in the group and the gshadow file alike.  A list
# too long for one argument, or any list with "by-name", is reached one name
# at a time: the users that differ are removed and added, the members that
# stay are never taken out on the way, and listed names that are no users
# stay.
set_members() {
  local target=$1 members=$2 by_name=${3-}
  if [[ -z $by_name ]] && ((${#members} <= members_argument_max)); then
    run "cannot set the members of group $(shown "$target")" gpasswd --members "$members" -- "$target"
    return
  fi
  group_entry "$target" || fail "cannot set the members of group $(shown "$target"): no such group"
  run_member_steps "$target" < <(awk 'FILENAME == ARGV[1] { now[$0] = 1; next }
                $0 != "" { wanted[$0] = 1; order[++n] = $0 }
                END {
                  for (name in now) if (name != "" && !(name in wanted)) print "- " name
                  for (i = 1; i <= n; ++i) if (!(order[i] in now)) print "+ " order[i]
                }' <(names_by_line "$(existing_names passwd "$g_members")") <(names_by_line "$members"))
}

# by_name_steps REMOVED ADDED LISTED GID: for a few members removed and added
# (comma-separated) in an existing group that lists LISTED now and has GID,
# the changes set_members would make one name at a time, as "- name" and
# "+ name" lines, looking up only those users instead of the whole member
# list and user database: a removed user listed now is taken off, an added
# user not listed now is listed unless GID is its primary group (it belongs
# to it without a listing), and names that are no users are left alone.
# Fails (no steps) when the lists are not a few plain names, each in one of
# them only.
by_name_steps() {
  local removed=$1 added=$2 listed=,$3, gid=$4 name line primary count=0
  local -a removed_names=() added_names=()
  local -A seen=()
  [[ $removed$added != *$'\n'* ]] || return 1
  [[ -z $removed ]] || IFS=, read -r -a removed_names <<<"$removed"
  [[ -z $added ]] || IFS=, read -r -a added_names <<<"$added"
  for name in "${removed_names[@]}" "${added_names[@]}"; do
    [[ -n $name && -z ${seen[$name]-} ]] || return 1
    seen[$name]=1
    count=$((count + 1))
  done
  ((count <= members_by_name_max)) || return 1
  for name in "${removed_names[@]}"; do
    if [[ $listed == *,"$name",* ]] && user_exists "$name"; then printf -- '- %s\n' "$name"; fi
  done
  for name in "${added_names[@]}"; do
    [[ $listed != *,"$name",* ]] || continue
    line=$(entry_of passwd "$name") || continue
    IFS=: read -r _ _ _ primary _ <<<"$line"
    [[ $primary == "$gid" ]] || printf -- '+ %s\n' "$name"
  done
}

update_groups() {
  read_table

  local account new current='' target
  account=${table[group_0_account]-}
  new=${table[group_0_new_account]-}
  [[ $new == "$account" ]] && new=''
  [[ -n $account ]] || refuse "no group name given (group_0_account)"
  local gid_loaded resumed
  gid_loaded=$(loaded_id group_0_gid_loaded) || exit
  resumed=$(flag resumed) || exit
  if [[ $resumed == true ]]; then
    repair_account_files
    lock_converted_entry gshadow "$account"
    [[ -z $new ]] || lock_converted_entry gshadow "$new"
  fi
  if group_entry "$account"; then
    current=$account
    target=$account
    if [[ -n $new ]]; then
      check_new_name group "$new"
      group_exists "$new" && refuse "cannot rename group $(shown "$account") to $(shown "$new"): group $(shown "$new") exists already"
      target=$new
    fi
  elif [[ -n $new ]] && group_entry "$new"; then
    current=$new
    target=$new
  elif [[ -n $gid_loaded ]]; then
    # Never made again.
    refuse "group $(shown "$account") was deleted by another program"
  elif [[ -n $new ]]; then
    refuse "cannot rename group $(shown "$account"): no such group"
  else
    check_new_name group "$account"
    target=$account
  fi
  local current_gid='' current_members=''
  [[ -n $current ]] && current_gid=$g_gid current_members=$g_members

  local gid=''
  if is_set group_0_gid; then
    gid=$(canonical_id group_0_gid "${table[group_0_gid]-}") || exit
    local owner
    if owner=$(owner_of group "$gid") && [[ $owner != "$current" ]] &&
      ! [[ -n $current && $current_gid == "$gid" ]]; then
      refuse "gid $gid belongs to group $(shown "$owner") already"
    fi
  fi

  if [[ -n $current && -n $gid_loaded && $current_gid != "$gid_loaded" && $current_gid != "$gid" ]]; then
    if [[ $current == "$account" ]]; then
      refuse "group $(shown "$account") was given another ID by another program"
    fi
    refuse "the name $(shown "$current") was taken by another program"
  fi

  # groupmod --gid gives the users whose primary group it is the new gid in
  # passwd, after group and gshadow: cut off in between, they still carry
  # the gid the group had.  The same command, run from that gid back to the
  # new one, moves them as it would have, and touches nothing else.
  if [[ $resumed == true && -n $current && -n $gid_loaded && -n $gid && $current_gid == "$gid" &&
    $gid != "$gid_loaded" ]] && ! owner_of group "$gid_loaded" >/dev/null &&
    awk -F: -v gid="$gid_loaded" '$4 == gid { found = 1; exit } END { exit !found }' "$(database passwd)"; then
    run "cannot give the members of group $(shown "$current") its new ID" groupmod --gid "$gid_loaded" -- "$current"
    run "cannot give the members of group $(shown "$current") its new ID" groupmod --gid "$gid" -- "$current"
  fi

  local set_members=0 members='' wanted steps=''
  if [[ -n $current ]] && has_changes group_0_users &&
    steps=$(by_name_steps "${table[group_0_users_removed]-}" "${table[group_0_users_added]-}" \
      "$current_members" "$current_gid"); then
    # A few members added or removed: the whole member list is not read.
    set_members=3
  elif has_changes group_0_users || is_set group_0_users; then
    set_members=1
    if has_changes group_0_users; then
      # Only the members the caller added and removed change; those another
      # program added meanwhile stay.
      wanted=$(apply_changes "$current_members" "${table[group_0_users_removed]-}" "${table[group_0_users_added]-}")
    else
      wanted=${table[group_0_users]-}
    fi
    # Only users: gpasswd refuses a whole list that names one non-user, and a
    # new user's private group is sent before the user exists.  The users
    # whose primary group it is have the gid it has now.
    members=$(group_members "$wanted" "${current_gid:-$gid}" "$current_members")
    if [[ -n $current ]]; then
      # Names listed that are no users cannot be in what is sent (the
      # program reads only users as members): they stay listed, so the
      # members are changed one name at a time.  The same users as now are
      # left alone, in the order the files have them.
      # A few users that differ are also changed one at a time, which keeps
      # the order of the members that stay.
      local listed_users
      listed_users=$(existing_names passwd "$current_members")
      if same_names "$members" "$listed_users"; then
        set_members=0
      elif ! same_names "$listed_users" "$current_members" ||
        (($(names_differing "$members" "$listed_users") <= members_by_name_max)); then
        set_members=2
      fi
    fi
  fi

  if [[ -z $current ]]; then
    local -a add=(groupadd)
    [[ -n $gid ]] && add+=(--gid "$gid")
    run "cannot create group $(shown "$target")" "${add[@]}" -- "$target"
  else
    local -a mod=()
    [[ -n $gid && $gid != "$current_gid" ]] && mod+=(--gid "$gid")
    [[ $target != "$current" ]] && mod+=(--new-name "$target")
    if ((${#mod[@]})); then
      run "cannot change group $(shown "$current")" groupmod "${mod[@]}" -- "$current"
    fi
  fi
  if ((set_members == 3)); then
    run_member_steps "$target" <<<"$steps"
  elif ((set_members == 2)); then
    set_members "$target" "$members" by-name
  elif ((set_members)); then
    set_members "$target" "$members"
  fi
}

# ---------------------------------------------------------------------------
# delete-users, delete-groups

# indexed_names PREFIX KIND EXISTS: the values of PREFIX_0_account,
# PREFIX_1_account, ... up to the first absent index, into the array
# "names".  Each must be an existing account or a valid name.
declare -a names=()
indexed_names() {
  local prefix=$1 kind=$2 exists=$3 i=0 name
  names=()
  while is_set "${prefix}_${i}_account"; do
    name=${table[${prefix}_${i}_account]}
    "$exists" "$name" || check_new_name "$kind" "$name"
    names+=("$name")
    i=$((i + 1))
  done
}

# loaded_ids PREFIX ID: the values of PREFIX_<k>_ID_loaded for every name
# (absent ones ""), checked before anything is deleted, into "loaded".
declare -a loaded=()
loaded_ids() {
  local k
  loaded=()
  for k in "${!names[@]}"; do
    loaded[k]=$(loaded_id "$1_${k}_$2_loaded") || exit
  done
}

# parking_gid GID: the gid a user to be deleted is given in place of its own
# group's: nogroup's, else the default group's (never GID).
parking_gid() {
  local line gid
  for line in "$(getent group nogroup)" "$(getent group "$(useradd -D 2>/dev/null | sed -n 's/^GROUP=//p')")"; do
    gid=$(cut -d: -f3 <<<"$line")
    if [[ -n $gid && $gid != "$1" ]]; then
      printf '%s' "$gid"
      return 0
    fi
  done
  return 1
}

delete_users() {
  read_table
  local resumed
  resumed=$(flag resumed) || exit
  [[ $resumed == true ]] && repair_account_files
  indexed_names user user user_exists
  loaded_ids user uid

  local -a failures=()
  local k name out parking_gid='' no_home
  no_home=$(awk '$1 == "NONEXISTENT" { print $2 }' /etc/login.defs 2>/dev/null)
  [[ $no_home == /* ]] || no_home=/nonexistent
  if [[ $resumed == true ]]; then
    # A userdel cut off after passwd leaves the name in the group files.
    local -a gone=()
    for name in "${names[@]}"; do
      user_exists "$name" || gone+=("$name")
    done
    forget_deleted_users "${gone[@]}"
  fi
  for k in "${!names[@]}"; do
    name=${names[k]}
    user_entry "$name" || continue
    if [[ -n ${loaded[k]} && $u_uid != "${loaded[k]}" ]]; then
      failures+=("user $(shown "$name") was given another ID by another program; it was not deleted")
      continue
    fi
    # Groups are deleted only as groups: the user's own group stays where
    # it is, with its gid, members, password and administrators.  userdel
    # deletes the group named like the user when it is the user's primary
    # group (USERGROUPS_ENAB), and this userdel has no -K to say otherwise:
    # the user is given another primary group first.  usermod would give
    # the files of the home directory that group as well: the entry is
    # pointed at a home that does not exist, which keeps them as they are.
    # Cut off in between, the deletion sent again finds the user so.
    if group_entry "$name" && [[ $g_gid == "$u_gid" ]]; then
      if [[ -z $parking_gid ]] && ! parking_gid=$(parking_gid "$u_gid"); then
        failures+=("cannot delete user $(shown "$name") without its own group: no other group to give it first")
        continue
      fi
      if [[ -e $no_home || -L $no_home ]]; then
        failures+=("cannot delete user $(shown "$name") without its own group: $(shown "$no_home") exists")
        continue
      fi
      if ! out=$(usermod --gid "$parking_gid" --home "$no_home" -- "$name" 2>&1); then
        failures+=("cannot delete user $(shown "$name") without its own group: ${out:-usermod failed}")
        continue
      fi
    fi
    # Without --remove: the home directory and mail spool stay.
    if ! out=$(userdel -- "$name" 2>&1); then
      failures+=("cannot delete user $(shown "$name"): ${out:-userdel failed}")
      continue
    fi
  done

  if ((${#failures[@]})); then
    fail "$(join_reasons "${failures[@]}")"
  fi
}

delete_groups() {
  read_table
  local resumed
  resumed=$(flag resumed) || exit
  [[ $resumed == true ]] && repair_account_files
  indexed_names group group group_exists
  loaded_ids group gid

  local -a failures=()
  local k name out members
  for k in "${!names[@]}"; do
    name=${names[k]}
    group_entry "$name" || continue
    if [[ -n ${loaded[k]} && $g_gid != "${loaded[k]}" ]]; then
      failures+=("group $(shown "$name") was given another ID by another program; it was not deleted")
      continue
    fi
    # Only a group without members is deleted; members added by another tool
    # since the caller looked are not dropped with it.
    members=$(existing_names passwd "$g_members")
    if [[ -n $members ]]; then
      failures+=("cannot delete group $(shown "$name"): it has the members ${members//,/, }")
      continue
    fi
    if ! out=$(groupdel -- "$name" 2>&1); then
      failures+=("cannot delete group $(shown "$name"): ${out:-groupdel failed}")
    fi
  done
  if ((${#failures[@]})); then
    fail "$(join_reasons "${failures[@]}")"
  fi
}

join_reasons() {
  local text=$1
  shift
  local reason
  for reason in "$@"; do text+="; $reason"; done
  printf '%s' "$text"
}

# ---------------------------------------------------------------------------

main() {
  (($# == 1)) || refuse "usage: ${0##*/} read-users|read-usershadow|read-groups|update-users|update-groups|delete-users|delete-groups"
  case $1 in
    read-users) read_users ;;
    read-usershadow) read_usershadow ;;
    read-groups) read_groups ;;
    update-users) keep_databases && update_users ;;
    update-groups) keep_databases && update_groups ;;
    delete-users) keep_databases && delete_users ;;
    delete-groups) keep_databases && delete_groups ;;
    *) refuse "unknown command $(shown "$1")" ;;
  esac
}

main "$@"
