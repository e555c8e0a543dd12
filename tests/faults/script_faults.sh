#!/bin/bash
# shellcheck disable=SC2016 # hashes, quoted on purpose
# shellcheck source-path=SCRIPTDIR
# Fault sweep of the account script: every change the program makes, as the
# sequence of tables it sends, is killed at each command boundary and inside
# each shadow-utils command at each file commit, then sent again with
# "resumed"; the account files must end byte for byte as an unkilled run
# leaves them.  Then the same changes on a full and on a read-only /etc.
# Run through tests/sandbox/run-in-sandbox.sh.
#
#   script_faults.sh [KIND...]    default: boundaries commits read-only full
#   KIND: boundaries commits locks creation (kills), twice (kills at the
#   commits of a run and then of its recovery), read-only full room (a
#   read-only /etc, a full one, and one with 1, 2, ... pages of room)
set -u -o pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=fault_lib.sh
source "$here/fault_lib.sh"

readonly account_script=/etc/X11/XFce/KestoAddons/KestoUser.sh
kinds=("$@")
((${#kinds[@]})) || kinds=(boundaries commits read-only full)
kill_kinds=()
conditions=()
twice=0
for kind in "${kinds[@]}"; do
  case $kind in
    boundaries | commits | locks | creation) kill_kinds+=("$kind") ;;
    twice) twice=1 ;;
    read-only | full | room) conditions+=("$kind") ;;
    *) echo "script_faults: unknown kind $kind" >&2; exit 2 ;;
  esac
done

fault_init
fault_make_fixture
fault_save

# ---------------------------------------------------------------------------
# Changes: each a sequence of tables, as the program sends them.

change=''
declare -A change_tables=()
table_no=0

change_begin() {
  change=$1
  table_no=0
  mkdir -p "$fault_dir/seq/$change"
}

# table COMMAND [KEY VALUE]...
table() {
  local dir=$fault_dir/seq/$change
  local n
  n=$(printf '%02d' "$table_no")
  printf '%s' "$1" >"$dir/$n.cmd"
  shift
  : >"$dir/$n.in"
  if (($#)); then printf '%s\0' "$@" >"$dir/$n.in"; fi
  table_no=$((table_no + 1))
  change_tables[$change]=$table_no
}

# user_table NAME [KEY VALUE]...: update-users with the keys every user
# change carries.
user_table() {
  local name=$1
  shift
  table update-users user_0_account "$name" user_0_account_lock false user_0_enable_expire false \
    user_0_passwd_experation false user_0_haspasswd false "$@"
}

change_begin add-user-private-group
table update-groups group_0_new_account frank group_0_account frank group_0_gid 2010 group_0_users frank
table update-groups group_0_account frank group_0_gid 2010 group_0_users frank
table update-groups group_0_account devs group_0_gid 3001 group_0_users alice,carol,frank \
  group_0_gid_loaded 3001 group_0_users_added frank group_0_users_removed ''
user_table frank user_0_gid 2010 user_0_manally_uid true user_0_uid 2010 user_0_haspasswd true \
  user_0_passwd "$fault_hash_new" user_0_name '"Frank F."' user_0_groups frank,devs

change_begin modify-user-groups
table update-groups group_0_account devs group_0_gid 3001 group_0_users carol \
  group_0_gid_loaded 3001 group_0_users_added '' group_0_users_removed alice
table update-groups group_0_account ops group_0_gid 3002 group_0_users bob,dave \
  group_0_gid_loaded 3002 group_0_users_added '' group_0_users_removed alice
table update-groups group_0_account qa group_0_gid 3003 group_0_users carol,alice \
  group_0_gid_loaded 3003 group_0_users_added alice group_0_users_removed ''
table update-groups group_0_account docs group_0_gid 3004 group_0_users alice \
  group_0_gid_loaded 3004 group_0_users_added alice group_0_users_removed ''
user_table alice user_0_gid 2001 user_0_name '"Alice A."' user_0_groups alice,bob,qa,docs \
  user_0_uid_loaded 2001 user_0_gid_loaded 2001 user_0_groups_added qa,docs user_0_groups_removed devs,ops

change_begin rename-user
table update-groups group_0_account dave group_0_gid 2004 group_0_users '' \
  group_0_gid_loaded 2004 group_0_users_added '' group_0_users_removed ''
table update-groups group_0_account ops group_0_gid 3002 group_0_users alice,bob \
  group_0_gid_loaded 3002 group_0_users_added '' group_0_users_removed ''
table update-groups group_0_account dave group_0_gid 2004 group_0_users dan \
  group_0_gid_loaded 2004 group_0_users_added '' group_0_users_removed ''
table update-groups group_0_account ops group_0_gid 3002 group_0_users alice,bob,dan \
  group_0_gid_loaded 3002 group_0_users_added '' group_0_users_removed ''
user_table dave user_0_new_account dan user_0_gid 2004 user_0_name '""' user_0_groups dave,ops \
  user_0_uid_loaded 2004 user_0_gid_loaded 2004 user_0_groups_added '' user_0_groups_removed ''

change_begin lock-new-password
user_table erin user_0_gid 100 user_0_name '"Erin E."' user_0_groups users,archive \
  user_0_account_lock true user_0_haspasswd true user_0_passwd "$fault_hash_new" \
  user_0_passwd_experation true user_0_may_update_days 0 user_0_must_update_days 60 \
  user_0_warning_expire_days 7 user_0_passwd_expire_days 5 \
  user_0_uid_loaded 2005 user_0_gid_loaded 100 user_0_groups_added '' user_0_groups_removed ''

change_begin add-group-members
table update-groups group_0_account web group_0_gid 3010 group_0_users alice,erin

change_begin modify-group-members
table update-groups group_0_account ops group_0_gid 3002 group_0_users alice,dave,erin,carol \
  group_0_gid_loaded 3002 group_0_users_added erin,carol group_0_users_removed bob

change_begin rename-group
table update-groups group_0_account qa group_0_new_account quality group_0_gid 3003 group_0_users carol \
  group_0_gid_loaded 3003 group_0_users_added '' group_0_users_removed ''

# The primary group of a user given another gid: groupmod moves the user
# with it, and the program then sends the user with the new gid.
change_begin renumber-group
table update-groups group_0_account dave group_0_gid 2014 group_0_users '' \
  group_0_gid_loaded 2004 group_0_users_added '' group_0_users_removed ''
user_table dave user_0_gid 2014 user_0_name '""' user_0_groups dave,ops \
  user_0_uid_loaded 2004 user_0_gid_loaded 2004 user_0_groups_added '' user_0_groups_removed ''

change_begin delete-users
table delete-users user_0_account bob user_0_uid_loaded 2002 user_1_account erin user_1_uid_loaded 2005 \
  user_2_account carol user_2_uid_loaded 2003

change_begin delete-groups
table delete-groups group_0_account docs group_0_gid_loaded 3004 group_1_account old group_1_gid_loaded 3006

# ---------------------------------------------------------------------------
# Sending

# send_table DIR N [resumed]: sends table N of the change in DIR, in a
# process group of its own (a kill at a command boundary takes the whole
# group); sets sent_status and sent_reason.
sent_status=0
sent_reason=''
send_table() {
  local dir=$1 n=$2 input=$fault_dir/input
  cp "$dir/$n.in" "$input"
  [[ -n ${3-} ]] && printf '%s\0' resumed true >>"$input"
  # In a subshell: bash's "Killed" notice goes with its stderr.
  (setsid -w "$account_script" "$(cat "$dir/$n.cmd")" <"$input" >/dev/null 2>"$fault_dir/reason"; exit) 2>/dev/null
  sent_status=$?
  sent_reason=$(cat "$fault_dir/reason")
}

# The change as first sent: the tables in order, up to the first that
# fails, as the program stops at a failed send.
send_change() {
  local dir=$fault_dir/seq/$change n
  for ((n = 0; n < change_tables[$change]; n++)); do
    send_table "$dir" "$(printf '%02d' "$n")"
    if ((sent_status != 0)); then
      printf 'status %d at table %d of %d: %s' "$sent_status" "$((n + 1))" "${change_tables[$change]}" \
        "$sent_reason" >"$fault_dir/send_report"
      return 1
    fi
  done
}

# Sent again after an interruption: every table, with "resumed".
recover_change() {
  local dir=$fault_dir/seq/$change n
  for ((n = 0; n < change_tables[$change]; n++)); do
    send_table "$dir" "$(printf '%02d' "$n")" resumed
    if ((sent_status != 0)); then
      printf '%s (table %d, status %d)' "$sent_reason" "$n" "$sent_status" >"$fault_dir/recover_reason"
      return 1
    fi
  done
}

changes=(add-user-private-group modify-user-groups rename-user lock-new-password add-group-members
  modify-group-members rename-group renumber-group delete-users delete-groups)
# FAULT_CHANGES: a few of them, for a look at one change.
[[ -n ${FAULT_CHANGES:-} ]] && read -r -a changes <<<"$FAULT_CHANGES"
for change in "${changes[@]}"; do
  # The unkilled run that every kind compares with, then the kill kinds.
  fault_sweep "$change" send_change recover_change "${kill_kinds[@]}"
  ((twice)) && fault_sweep_twice "$change" send_change recover_change
done
for condition in "${conditions[@]}"; do
  for change in "${changes[@]}"; do
    if [[ $condition == room ]]; then
      fault_room_sweep "$change" send_change recover_change
    else
      fault_condition "$change" send_change recover_change "$condition"
    fi
  done
done

fault_finish
