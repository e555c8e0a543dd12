#!/bin/bash
# shellcheck disable=SC2016 # values that look like shell code, quoted on purpose
# shellcheck source-path=SCRIPTDIR
# Drives the installed account script with real shadow-utils and checks the
# account files, pwck/grpck and PAM logins.  Run through
# tests/sandbox/run-in-sandbox.sh: it changes /etc and /home.
set -u -o pipefail

if [[ ${USER_APPLET_SANDBOX:-} != 1 ]]; then
  echo "account_script_test: run me through tests/sandbox/run-in-sandbox.sh" >&2
  exit 1
fi

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=harness.sh
source "$here/harness.sh"

scratch=$(mktemp -d /tmp/ua-script-test.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
record_check_baseline

# The table the program sends for a user, with the given keys overriding
# its defaults (no expiry, no ageing, not locked, password unchanged).
user_table=()
user_change() { # NAME [KEY VALUE]...
  local name=$1
  shift
  local -A t=(
    [user_0_account]=$name
    [user_0_name]="\"\""
    [user_0_passwd_experation]=false
    [user_0_account_lock]=false
    [user_0_enable_expire]=false
    [user_0_haspasswd]=false
    [user_0_groups]=''
  )
  while (($#)); do
    if [[ $2 == UNSET ]]; then unset "t[$1]"; else t[$1]=$2; fi
    shift 2
  done
  local key
  user_table=()
  for key in "${!t[@]}"; do user_table+=("$key" "${t[$key]}"); done
}

# ---------------------------------------------------------------------------
case_begin "read commands give every account with its fields"

setup groupadd -g 3100 -- readers
setup useradd -m -u 3101 -g 3100 -c 'Alice Liddell,Room 1,,' -s /bin/bash -- ralice
setup useradd -m -u 3102 -g 3100 -d '/home/with space' -c '$(touch '"$scratch"'/pwned) `id`' -- rbob
setup useradd -M -u 3103 -N -c '' -- rcarl
setup chage -m -1 -M -1 -W -1 -I -1 -E -1 -- rcarl
setup gpasswd -M rbob,ralice -- readers
setup groupadd -g 3104 -- rempty
# A shadow entry without a user, listed before the users: it must not hide
# the shadow data of the users after it.
setup sed -i '1i ghost:$6$x$y:19000:0:99999:7:::' /etc/shadow

read_profile read-users
declare -A read_index=()
n=0
while [[ -n ${profile[user_${n}_account]-} ]]; do
  read_index[${profile[user_${n}_account]}]=$n
  n=$((n + 1))
done
check_eq "users listed" "$n" "$(getent passwd | wc -l)"
check_eq "keys per user (no stray index)" "${#profile[@]}" "$((n * 6))"
while IFS=: read -r name _ uid gid gecos home shell; do
  i=${read_index[$name]-}
  if [[ -z $i ]]; then failed "read-users misses $name"; continue; fi
  check_eq "$name uid" "${profile[user_${i}_uid]-}" "$uid"
  check_eq "$name gid" "${profile[user_${i}_gid]-}" "$gid"
  check_eq "$name full name" "${profile[user_${i}_name]-MISSING}" "$gecos"
  check_eq "$name home" "${profile[user_${i}_home_directory]-}" "$home"
  check_eq "$name shell" "${profile[user_${i}_shell]-}" "$shell"
done < <(getent passwd)
check_eq "GECOS with commas" "${profile[user_${read_index[ralice]}_name]}" 'Alice Liddell,Room 1,,'
check_eq "GECOS with \$(...) and backticks" "${profile[user_${read_index[rbob]}_name]}" '$(touch '"$scratch"'/pwned) `id`'
check_eq "home with a space" "${profile[user_${read_index[rbob]}_home_directory]}" '/home/with space'
check_not "values are never evaluated" test -e "$scratch/pwned"
declare -A users_order=()
for ((i = 0; i < n; i++)); do users_order[$i]=${profile[user_${i}_account]}; done

read_profile read-usershadow
j=0
for ((i = 0; i < n; i++)); do
  name=${users_order[$i]}
  getent shadow -- "$name" >/dev/null || continue
  check_eq "shadow index $j in user order" "${profile[user_${j}_account]-}" "$name"
  IFS=: read -r _ pw last min max warn inact expire _ < <(getent shadow -- "$name")
  check_eq "$name password field" "${profile[user_${j}_password]-MISSING}" "$pw"
  check_eq "$name last update" "${profile[user_${j}_last_update]-MISSING}" "${last:--1}"
  check_eq "$name min" "${profile[user_${j}_may_update_days]-MISSING}" "${min:--1}"
  check_eq "$name max" "${profile[user_${j}_must_update_days]-MISSING}" "${max:--1}"
  check_eq "$name warn" "${profile[user_${j}_warning_expire_days]-MISSING}" "${warn:--1}"
  check_eq "$name inactive" "${profile[user_${j}_passwd_expire_days]-MISSING}" "${inact:--1}"
  check_eq "$name expiry" "${profile[user_${j}_account_disable_date]-MISSING}" "${expire:--1}"
  j=$((j + 1))
done
check "read-usershadow covers the fixture users" test "$j" -ge 3
check_eq "no shadow entry beyond the users" "${profile[user_${j}_account]-none}" none
# An empty day field means "not set", which the reader keeps as -1: sent as
# an empty value it would leave the last change at the reader's "today".
check_eq "empty shadow fields are sent as -1" \
  "$(for k in may_update_days must_update_days warning_expire_days passwd_expire_days account_disable_date; do
    printf '[%s]' "${profile[user_$((j - 1))_$k]-MISSING}"
  done)" '[-1][-1][-1][-1][-1]'
check_eq "the last shadow entry is rcarl's" "${profile[user_$((j - 1))_account]}" rcarl
setup sed -i '/^ghost:/d' /etc/shadow

read_profile read-groups
g=0
declare -A group_index=()
while [[ -n ${profile[group_${g}_account]-} ]]; do
  group_index[${profile[group_${g}_account]}]=$g
  g=$((g + 1))
done
check_eq "groups listed" "$g" "$(getent group | wc -l)"
while IFS=: read -r name _ gid members; do
  i=${group_index[$name]-}
  if [[ -z $i ]]; then failed "read-groups misses $name"; continue; fi
  check_eq "$name gid" "${profile[group_${i}_gid]-}" "$gid"
  listed=''
  for ((m = 0; ; m++)); do
    [[ ${profile[group_${i}_user_${m}]+set} ]] || break
    listed+=${listed:+,}${profile[group_${i}_user_${m}]}
  done
  check_eq "$name members in order" "$listed" "$members"
done < <(getent group)
check_eq "readers members" "${profile[group_${group_index[readers]}_user_0]},${profile[group_${group_index[readers]}_user_1]}" rbob,ralice
check_eq "a group without members has no member keys" "${profile[group_${group_index[rempty]}_user_0]-none}" none
check_eq "no stray group keys" "${#profile[@]}" "$((g * 2 + $(getent group | cut -d: -f4 | tr ',' '\n' | grep -c .)))"
for n in rcarl rbob ralice; do setup userdel -- "$n"; done
setup groupdel -- readers
setup groupdel -- rempty
accounts_consistent

# ---------------------------------------------------------------------------
case_begin "new user with a private group sent before the user"

setup groupadd -g 3200 -- project
pw1=$(yescrypt_hash 'first secret')
send_ok update-groups group_0_account alice group_0_new_account alice group_0_gid 3300 group_0_users alice
check_eq "private group made" "$(field group alice 3)" 3300
check_eq "member that is not yet a user is left out" "$(members_of alice)" ''
send_ok update-groups group_0_account alice group_0_gid 3300 group_0_users alice
send_ok update-groups group_0_account project group_0_gid 3200 group_0_users alice
user_change alice user_0_name '"Alice Liddell,,,"' user_0_manally_uid true user_0_uid 3300 \
  user_0_gid 3300 user_0_haspasswd true user_0_passwd "$pw1" user_0_groups 'project,nosuch,alice'
send_ok update-users "${user_table[@]}"
check_eq "passwd entry" "$(getent passwd alice)" 'alice:x:3300:3300:Alice Liddell,,,:/home/alice:/bin/sh'
check "home copied from /etc/skel" test -f /home/alice/.bashrc
check_eq "home owned by the user" "$(stat -c %u:%g /home/alice /home/alice/.bashrc | sort -u)" 3300:3300
check_eq "supplementary groups (unknown ones ignored)" "$(id -Gn alice | tr ' ' '\n' | sort | paste -sd,)" alice,project
check_eq "gshadow in step" "$(gshadow_members_of project)" alice
check_login "login with the password" alice 'first secret'
check_no_login "login with another password" alice 'wrong'
check_eq "hash stored as sent" "$(field shadow alice 2)" "$pw1"
check_eq "not listed in its own group, as useradd makes it" "$(members_of alice)" ''
accounts_consistent

# ---------------------------------------------------------------------------
case_begin "ids from 2^31 to 4294967294 are made and kept as they are"

send_ok update-groups group_0_account wide group_0_new_account wide group_0_gid 3000000000 group_0_users ''
user_change maxi user_0_name '"Maxi"' user_0_manally_uid true user_0_uid 4294967294 user_0_gid 3000000000 \
  user_0_groups project
send_ok update-users "${user_table[@]}"
check_eq "made with its ids" "$(field passwd maxi 3):$(field passwd maxi 4):$(field group wide 3)" \
  4294967294:3000000000:3000000000
check_eq "home owned by them" "$(stat -c %u:%g /home/maxi)" 4294967294:3000000000
user_change maxi user_0_new_account maximilian user_0_name '"Maxi"' user_0_manally_uid true \
  user_0_uid 4294967294 user_0_gid 3000000000 user_0_groups ''
send_ok update-users "${user_table[@]}"
send_ok update-groups group_0_account wide group_0_new_account wider group_0_gid 3000000000 group_0_users ''
check_eq "renamed, ids kept" "$(field passwd maximilian 3):$(field passwd maximilian 4):$(field group wider 3)" \
  4294967294:3000000000:3000000000
check_eq "left project" "$(members_of project)" alice
accounts_consistent
send_ok delete-users user_0_account maximilian
send_ok delete-groups group_0_account wider

# ---------------------------------------------------------------------------
case_begin "new user without private group, uid left to the system"

user_change bob user_0_name '"Bob"' user_0_groups ''
send_ok update-users "${user_table[@]}"
check_eq "default group" "$(field passwd bob 4)" "$(field group users 3)"
check "no group made for bob" test -z "$(field group bob 1)"
check "a uid is chosen" test -n "$(field passwd bob 3)"
check "home made" test -d /home/bob
check_no_login "a user without password cannot log in" bob ''
accounts_consistent

# useradd would give the default group's gid even when no group has it.
setup groupmod --gid 4100 users
before=$(snapshot)
user_change gonegrp-user user_0_name '"No Group"'
send_status 1 update-users "${user_table[@]}"
check "no default group: reason" grep -q 'default group' <<<"$err"
check "no default group: account files unchanged" files_unchanged "$before"
setup groupmod --gid 100 users
check_eq "default group back" "$(field passwd bob 4)" 100

# ---------------------------------------------------------------------------
case_begin "modify: rename, uid, full name, groups, lock and unlock"

pw2=$(sha512_hash 'second secret')
user_change alice user_0_new_account alicia user_0_name '"Alicia L."' user_0_manally_uid true \
  user_0_uid 3350 user_0_gid 3300 user_0_groups 'alice' user_0_haspasswd true user_0_passwd "$pw2"
send_ok update-users "${user_table[@]}"
check_eq "renamed" "$(getent passwd alicia)" 'alicia:x:3350:3300:Alicia L.:/home/alice:/bin/sh'
check "old name gone" test -z "$(field passwd alice 1)"
check_eq "left project" "$(members_of project)" ''
check_eq "left project in gshadow" "$(gshadow_members_of project)" ''
check_eq "own group keeps its name and gid" "$(field group alice 3):$(members_of alice)" 3300:
check_eq "home kept and given the new uid" "$(stat -c %u /home/alice)" 3350
check_login "new password works" alicia 'second secret'
check_no_login "old password fails" alicia 'first secret'

# Listed in its own group by another tool: the listing stays.
setup gpasswd -a alicia alice
user_change alicia user_0_name '"Alicia L."' user_0_gid 3300 user_0_groups alice
send_ok update-users "${user_table[@]}"
check_eq "a listing in its own group is kept" "$(members_of alice)" alicia
setup gpasswd -d alicia alice

user_change alicia user_0_name '"Alicia L."' user_0_gid 3300 user_0_groups alice user_0_account_lock true
send_ok update-users "${user_table[@]}"
check_eq "locked hash" "$(field shadow alicia 2)" "!$pw2"
check_no_login "locked account cannot log in" alicia 'second secret'
send_ok update-users "${user_table[@]}"
check_eq "locking twice keeps one !" "$(field shadow alicia 2)" "!$pw2"
user_change alicia user_0_name '"Alicia L."' user_0_gid 3300 user_0_groups alice user_0_account_lock false
send_ok update-users "${user_table[@]}"
check_eq "unlocked hash" "$(field shadow alicia 2)" "$pw2"
check_login "unlocked account logs in" alicia 'second secret'

pw3=$(des_hash 'third')
user_change alicia user_0_name '"Alicia L."' user_0_account_lock true user_0_haspasswd true user_0_passwd "$pw3"
send_ok update-users "${user_table[@]}"
check_eq "new hash of a locked account stays locked" "$(field shadow alicia 2)" "!$pw3"
check_no_login "locked with a new password" alicia 'third'
user_change alicia user_0_name '"Alicia L."' user_0_account_lock false
send_ok update-users "${user_table[@]}"
check_login "DES hash works" alicia 'third'
accounts_consistent

# ---------------------------------------------------------------------------
case_begin "password cleared"

user_change alicia user_0_name '"Alicia L."' user_0_account_lock true user_0_haspasswd true user_0_passwd ''
send_ok update-users "${user_table[@]}"
check_eq "cleared and locked" "$(field shadow alicia 2)" '!'
check_no_login "no login while locked" alicia ''
user_change alicia user_0_name '"Alicia L."' user_0_account_lock false
send_ok update-users "${user_table[@]}"
check_eq "unlocking an account without password keeps it closed" "$(field shadow alicia 2)" '!'
user_change alicia user_0_name '"Alicia L."' user_0_haspasswd true user_0_passwd UNSET
send_ok update-users "${user_table[@]}"
check_eq "cleared (null password)" "$(field shadow alicia 2)" ''
check_login "empty password logs in" alicia ''
setup chpasswd -e <<<"alicia:$pw2"
user_change alicia user_0_name '"Alicia L."' user_0_haspasswd true user_0_passwd ''
send_ok update-users "${user_table[@]}"
check_eq "cleared (empty password)" "$(field shadow alicia 2)" ''
accounts_consistent

# ---------------------------------------------------------------------------
case_begin "account expiry and password ageing"

user_change alicia user_0_name '"Alicia L."' user_0_enable_expire true user_0_account_disable_date 20000 \
  user_0_passwd_experation true user_0_may_update_days 1 user_0_must_update_days 90 \
  user_0_warning_expire_days 5 user_0_passwd_expire_days 3
send_ok update-users "${user_table[@]}"
check_eq "shadow fields" "$(field shadow alicia 4-8)" '1:90:5:3:20000'
check "chage shows the expiry" grep -q 'Account expires.*: Oct 04, 2024' < <(chage -l alicia)
user_change alicia user_0_name '"Alicia L."' user_0_enable_expire false user_0_passwd_experation false
send_ok update-users "${user_table[@]}"
check_eq "expiry cleared, ageing untouched" "$(field shadow alicia 4-8)" '1:90:5:3:'
user_change alicia user_0_name '"Alicia L."' user_0_passwd_experation true user_0_may_update_days -1 \
  user_0_must_update_days 99999 user_0_warning_expire_days 007 user_0_passwd_expire_days -1
send_ok update-users "${user_table[@]}"
check_eq "-1 empties an ageing field" "$(field shadow alicia 4-8)" ':99999:7::'
accounts_consistent

# ---------------------------------------------------------------------------
case_begin "values are data"

pwn="$scratch/pwned"
user_change alicia user_0_name "\"\$(touch $pwn) \`touch $pwn\` \$HOME \\\" ; rm -rf /\""
send_ok update-users "${user_table[@]}"
check_eq "full name stored literally" "$(field passwd alicia 5)" "\$(touch $pwn) \`touch $pwn\` \$HOME \\\" ; rm -rf /"
check_not "nothing was run" test -e "$pwn"
user_change alicia user_0_name 'Bare, no quotes'
send_ok update-users "${user_table[@]}"
check_eq "unquoted full name taken as it is" "$(field passwd alicia 5)" 'Bare, no quotes'
# A full name with a tab, written into the file by hand: the account can
# still be saved, as long as the full name is sent as it is.
setup sed -i 's/^\(alicia:[^:]*:[^:]*:[^:]*:\)[^:]*:/\1Tab\there:/' /etc/passwd
user_change alicia user_0_name $'"Tab\there"' user_0_passwd_experation true user_0_may_update_days 2 \
  user_0_must_update_days 50 user_0_warning_expire_days 7 user_0_passwd_expire_days -1
send_ok update-users "${user_table[@]}"
check_eq "stored full name kept" "$(field passwd alicia 5)" $'Tab\there'
check_eq "the rest was saved" "$(field shadow alicia 4-5)" '2:50'
user_change alicia user_0_name $'"Tab\tnew"'
send_status 1 update-users "${user_table[@]}"
check_eq "a new one with a tab is refused" "$(field passwd alicia 5)" $'Tab\there'
user_change alicia user_0_name 'Bare, no quotes'
send_ok update-users "${user_table[@]}"
accounts_consistent

# ---------------------------------------------------------------------------
case_begin "groups: new, members that are not users, rename and re-number"

send_ok update-groups group_0_account team group_0_gid 3400 group_0_users 'bob,ghost,alicia,bob,'
check_eq "new group" "$(field group team 3)" 3400
check_eq "only users, once each" "$(members_of team)" alicia,bob
check_eq "gshadow members" "$(gshadow_members_of team)" alicia,bob
check_eq "members in sent order" "$(field group team 4)" bob,alicia
setup usermod -g team -- bob
send_ok update-groups group_0_account team group_0_new_account crew group_0_gid 3401 group_0_users 'alicia'
check_eq "renamed and re-numbered" "$(field group crew 3)" 3401
check "old name gone" test -z "$(field group team 1)"
check_eq "gshadow renamed with members" "$(gshadow_members_of crew)" alicia
check_eq "bob's primary group follows" "$(field passwd bob 4)" 3401
check_eq "bob no longer a listed member" "$(members_of crew)" alicia
send_ok update-groups group_0_account crew group_0_gid 3401 group_0_users 'bob,alicia'
check_eq "a member whose primary group it is is not listed" "$(members_of crew)" alicia
setup gpasswd -a bob crew
send_ok update-groups group_0_account crew group_0_gid 3401 group_0_users 'alicia,bob'
check_eq "unless listed already" "$(members_of crew)" alicia,bob
send_ok update-groups group_0_account crew group_0_new_account crew group_0_gid 3401 group_0_users ''
check_eq "an unchanged group saved with no members" "$(members_of crew)" ''
check_eq "gshadow in step" "$(gshadow_members_of crew)" ''
accounts_consistent

# ---------------------------------------------------------------------------
case_begin "the same members in another order change nothing; names that are no users stay"

setup groupadd -g 3450 -- band
setup sed -i 's/^band:x:3450:$/band:x:3450:bob,ghost,alicia/' /etc/group
setup sed -i 's/^band:!::$/band:!::bob,ghost,alicia/' /etc/gshadow
before=$(snapshot)
send_ok update-groups group_0_account band group_0_new_account band group_0_gid 3450 group_0_users 'alicia,bob'
check "unchanged members: files unchanged" files_unchanged "$before"
user_change bob user_0_name '"Bob"' user_0_groups "$(id -Gn bob | tr ' ' '\n' | grep -vx users | paste -sd,)"
send_ok update-users "${user_table[@]}"
check "unchanged groups of a user: files unchanged" files_unchanged "$before"
# Nothing is written, so a lock another tool holds on the files is no obstacle.
setup chage --mindays 1 --maxdays 90 --warndays 5 --inactive 3 --expiredate 20500 -- bob
before=$(snapshot)
for file in passwd shadow group gshadow; do printf %s "$$" >"/etc/$file.lock"; done
user_change bob user_0_name '"Bob"' user_0_groups "$(id -Gn bob | tr ' ' '\n' | grep -vx users | paste -sd,)" \
  user_0_enable_expire true user_0_account_disable_date 20500 user_0_passwd_experation true \
  user_0_may_update_days 1 user_0_must_update_days 90 user_0_warning_expire_days 5 user_0_passwd_expire_days 3
send_ok update-users "${user_table[@]}"
send_ok update-groups group_0_account band group_0_gid 3450 group_0_users 'bob,alicia'
rm -f /etc/passwd.lock /etc/shadow.lock /etc/group.lock /etc/gshadow.lock
check "stored values sent again: files unchanged" files_unchanged "$before"
send_ok update-groups group_0_account band group_0_new_account band group_0_gid 3450 group_0_users 'bob'
check_eq "a member less, the name that is no user kept" "$(field group band 4):$(gshadow_members_of band)" \
  bob,ghost:bob,ghost
send_ok update-groups group_0_account band group_0_gid 3450 group_0_users 'bob,alicia'
check_eq "a member more, after it" "$(field group band 4)" bob,ghost,alicia
setup groupdel band
# A member joins: the others keep the order the files have, whatever the
# order sent.
setup useradd -N -M -- olly
setup groupadd -g 3451 -- order
setup gpasswd -M bob,alicia order
send_ok update-groups group_0_account order group_0_gid 3451 group_0_users 'alicia,bob,olly'
check_eq "the new member after the others" "$(field group order 4)" bob,alicia,olly
setup groupdel order
setup userdel olly

# ---------------------------------------------------------------------------
case_begin "names made by other tools are changed and deleted as they are"

setup useradd --badname -N -- Odd.Name
user_change Odd.Name user_0_name '"Odd"' user_0_groups project
send_ok update-users "${user_table[@]}"
check_eq "changed" "$(field passwd Odd.Name 5):$(members_of project)" Odd:Odd.Name
send_ok update-groups group_0_account project group_0_new_account project group_0_gid 3200 group_0_users ''
send_ok delete-users user_0_account Odd.Name
check "deleted" test -z "$(field passwd Odd.Name 1)"
# A name of digits only is looked up as a name, not as the id it spells.
setup useradd --badname -N -u 4800 -- 4801
setup useradd -N -u 4801 -- numbered
user_change 4801 user_0_name '"Digits"'
send_ok update-users "${user_table[@]}"
check_eq "the user named 4801 changed" "$(getent passwd | grep -c -x '4801:x:4800:100:Digits:.*'):$(getent passwd numbered | cut -d: -f5)" 1:
send_ok delete-users user_0_account 4801
check_eq "the user named 4801 deleted" "$(getent passwd | grep -c '^4801:'):$(getent passwd numbered | cut -d: -f1)" 0:numbered
setup userdel numbered
# So is a group named by digits: usermod would take the name for a gid.
setup groupadd -g 4900 -- 4801
setup groupadd -g 4801 -- numbered
setup useradd -N -M -- digits
user_change digits user_0_groups '4801,project'
send_ok update-users "${user_table[@]}"
# (getent, asked for 4801, would give the group of that gid.)
named_4801() { getent group | awk -F: '$1 == "4801" { print $4 }'; }
check_eq "in the group named 4801, not the group of gid 4801" \
  "$(named_4801):$(field group numbered 4):$(members_of project)" digits::digits
user_change digits user_0_groups 'project'
send_ok update-users "${user_table[@]}"
check_eq "and out of it again" "$(named_4801):$(members_of project)" :digits
setup userdel digits
setup groupdel 4801
setup groupdel numbered
# A group whose name holds a comma cannot be named in a list: a user listed
# in it stays there when its groups are set.
setup useradd --badname -M -- 'root,x'
setup gpasswd -a alicia 'root,x'
user_change alicia user_0_groups 'project'
send_ok update-users "${user_table[@]}"
check_eq "still in the group named with a comma" "$(field group 'root,x' 4):$(members_of project)" alicia:alicia
check_eq "and in no group named by a part of it" "$(id -nG alicia | tr ' ' '\n' | grep -c -x -e root -e x)" 0
setup gpasswd -d alicia project
setup userdel 'root,x'
setup groupdel 'root,x'
# A primary group whose name holds a backslash sequence is still left unlisted.
setup groupadd -g 4802 -- 'team\tone'
setup useradd --badname -N -M -g 4802 -- tabbed
user_change tabbed user_0_gid 4802 user_0_groups 'team\tone,project'
send_ok update-users "${user_table[@]}"
check_eq "own group unlisted, other group listed" "$(field group 'team\tone' 4):$(members_of project)" :tabbed
setup userdel tabbed
setup groupdel 'team\tone'
accounts_consistent

# ---------------------------------------------------------------------------
case_begin "names of the portable set are made and renamed to"

for name in first.last Jane.Doe ADMIN 1st-shift 'ws01$' a_b.c-d; do
  current_case="new names: $name"
  user_change "$name" user_0_name '"Portable"' user_0_groups project
  send_ok update-users "${user_table[@]}"
  check_eq "user made" "$(field passwd "$name" 1):$(members_of project)" "$name:$name"
  check_eq "home made" "$(stat -c %U "/home/$name")" "$name"
  send_ok update-groups group_0_account "g.$name" group_0_users "$name"
  check_eq "group made" "$(field group "g.$name" 4)" "$name"
  send_ok update-groups group_0_account "g.$name" group_0_new_account "G.$name" group_0_users "$name"
  check_eq "group renamed" "$(field group "G.$name" 4)" "$name"
  user_change "$name" user_0_new_account "X.$name" user_0_name '"Portable"'
  send_ok update-users "${user_table[@]}"
  check_eq "user renamed" "$(field passwd "X.$name" 5)" Portable
  send_ok delete-users user_0_account "X.$name"
  send_ok delete-groups group_0_account "G.$name"
done
current_case="names that break files or tools"
refused_names=(
  '-x|begins with "-"' '.x|begins with "."' '..|begins with "."' '12345|digits only' 'zoë|outside ASCII'
  'a b|blank' 'a:b|":"' 'a,b|","' 'a/b|"/"' 'a$b|only letters' '$|only letters' 'a@b|only letters'
)
for entry in "${refused_names[@]}"; do
  name=${entry%%|*} why=${entry#*|}
  for command in "update-users user_0_account" "update-groups group_0_account"; do
    read -r -a words <<<"$command"
    send_status 1 "${words[@]}" "$name"
    check "$name: the reason says $why ($err)" grep -qF -- "$why" <<<"$err"
  done
done
accounts_consistent

# ---------------------------------------------------------------------------
case_begin "a new account never gets a home directory that is not its own"

user_change heidi user_0_manally_uid true user_0_uid 4400 user_0_gid 100
send_ok update-users "${user_table[@]}"
send_ok delete-users user_0_account heidi
check_eq "the home of a deleted user stays" "$(stat -c %u /home/heidi)" 4400
setup useradd -N -u 4410 -M -- holder
setup install -d -o 4410 /home/held
setup ln -s /home/held /home/linked
setup ln -s /home/held /home/ownlink
setup chown -h 4420 /home/ownlink
setup install -o 4420 /dev/null /home/plainfile
# name|uid sent ("" for none)|what the reason names
taken_homes=(
  "heidi|4401|'/home/heidi' exists and belongs to uid 4400, which no user has now"
  "heidi||'/home/heidi' exists and belongs to uid 4400"
  "held|4420|'/home/held' exists and belongs to uid 4410 (holder)"
  "linked|4430|'/home/linked' exists and belongs to uid 0 (root)"
  "ownlink|4420|'/home/ownlink' exists and belongs to uid 4410 (holder)"
  "plainfile||'/home/plainfile' exists and belongs to uid 4420"
)
for entry in "${taken_homes[@]}"; do
  IFS='|' read -r name uid why <<<"$entry"
  current_case="taken home: $entry"
  before=$(snapshot)
  user_change "$name" user_0_gid 100
  [[ -n $uid ]] && user_change "$name" user_0_gid 100 user_0_manally_uid true user_0_uid "$uid"
  send_status 1 update-users "${user_table[@]}"
  check "the reason names directory and owner ($err)" grep -qF -- "$why" <<<"$err"
  check "account files unchanged" files_unchanged "$before"
done
current_case="a home that is the new uid's"
user_change heidi user_0_manally_uid true user_0_uid 4400 user_0_gid 100 user_0_name '"Heidi again"'
send_ok update-users "${user_table[@]}"
check_eq "the same uid takes its home back" "$(field passwd heidi 3):$(field passwd heidi 6)" 4400:/home/heidi
setup install -d -o 4430 /home/spot
setup ln -sfn /home/spot /home/linked
setup chown -h 4430 /home/linked
user_change linked user_0_manally_uid true user_0_uid 4430 user_0_gid 100
send_ok update-users "${user_table[@]}"
check_eq "a link that is the uid's and leads to its directory" "$(field passwd linked 3)" 4430
user_change heidi user_0_new_account heidrun
send_ok update-users "${user_table[@]}"
user_change heidi user_0_manally_uid true user_0_uid 4402 user_0_gid 100
send_status 1 update-users "${user_table[@]}"
check "a renamed user keeps its home from the new account of the old name ($err)" \
  grep -qF "'/home/heidi' exists and belongs to uid 4400 (heidrun)" <<<"$err"
send_ok delete-users user_0_account heidrun user_1_account linked user_2_account holder
setup rm -rf /home/heidi /home/held /home/linked /home/spot /home/ownlink /home/plainfile
accounts_consistent

# ---------------------------------------------------------------------------
case_begin "refusals leave the account files as they were"

before=$(snapshot)
long=$(printf 'a%.0s' {1..33})
refusals=(
  "update-users|user_0_account|-D"
  "update-users|user_0_account|a/b"
  "update-users|user_0_account|12345"
  "update-users|user_0_account|."
  "update-users|user_0_account|zoë"
  "update-users|user_0_account|first.last:x"
  "update-users|user_0_account|$long"
  "update-users|user_0_account|"
  "update-users|user_0_account|alicia|user_0_new_account|-D"
  "update-users|user_0_account|alicia|user_0_new_account|bob"
  "update-users|user_0_account|nobody-here|user_0_new_account|newname"
  "update-users|user_0_account|alicia|user_0_name|\"two<NL>lines\""
  "update-users|user_0_account|alicia|user_0_name|\"a:b\""
  "update-users|user_0_account|alicia|user_0_name|tab<TAB>here"
  "update-users|user_0_account|alicia|user_0_haspasswd|true|user_0_passwd|plain text"
  "update-users|user_0_account|alicia|user_0_haspasswd|true|user_0_passwd|\$6\$salt\$has:colon"
  "update-users|user_0_account|alicia|user_0_haspasswd|true|user_0_passwd|\$6\$new<NL>line"
  "update-users|user_0_account|alicia|user_0_haspasswd|true|user_0_passwd|!$pw2"
  "update-users|user_0_account|alicia|user_0_haspasswd|maybe"
  "update-users|user_0_account|alicia|user_0_manally_uid|true|user_0_uid|12ab"
  "update-users|user_0_account|alicia|user_0_manally_uid|true|user_0_uid|-5"
  "update-users|user_0_account|alicia|user_0_manally_uid|true|user_0_uid|4294967295"
  "update-users|user_0_account|alicia|user_0_manally_uid|true"
  "update-users|user_0_account|alicia|user_0_manally_uid|true|user_0_uid|$(field passwd bob 3)"
  "update-users|user_0_account|newbie|user_0_manally_uid|true|user_0_uid|0"
  "update-users|user_0_account|alicia|user_0_gid|999999"
  "update-users|user_0_account|alicia|user_0_gid|4294967295"
  "update-users|user_0_account|alicia|user_0_gid|4294967296"
  "update-users|user_0_account|alicia|user_0_enable_expire|true"
  "update-users|user_0_account|alicia|user_0_enable_expire|true|user_0_account_disable_date|2024-02-30"
  "update-users|user_0_account|alicia|user_0_passwd_experation|true|user_0_may_update_days|1"
  "update-users|user_0_account|alicia|user_0_passwd_experation|true|user_0_may_update_days|-2|user_0_must_update_days|1|user_0_warning_expire_days|1|user_0_passwd_expire_days|1"
  "update-groups|group_0_account|-D"
  "update-groups|group_0_account|a/b|group_0_gid|3500"
  "update-groups|group_0_account|crew|group_0_new_account|Bad Name"
  "update-groups|group_0_account|crew|group_0_new_account|project"
  "update-groups|group_0_account|crew|group_0_gid|3200"
  "update-groups|group_0_account|fresh|group_0_gid|3200"
  "update-groups|group_0_account|fresh|group_0_gid|x"
  "update-groups|group_0_account|fresh|group_0_gid|4294967295"
  "update-groups|group_0_account|crew|group_0_gid|4294967295"
  "update-groups|group_0_account|gone|group_0_new_account|other|group_0_gid|3600"
  "delete-users|user_0_account|bob|user_1_account|-D"
  "delete-users|user_0_account|bob|user_1_account|a/b"
  "delete-groups|group_0_account|crew|group_1_account|../etc"
  "frobnicate"
)
for entry in "${refusals[@]}"; do
  IFS='|' read -r -a words <<<"$entry"
  # <NL> and <TAB> in the entries stand for the control characters.
  for i in "${!words[@]}"; do
    words[i]=${words[i]//<NL>/$'\n'}
    words[i]=${words[i]//<TAB>/$'\t'}
  done
  # "read -a" drops an empty last value.
  (((${#words[@]} - 1) % 2)) && words+=('')
  current_case="refusal: $entry"
  send_status 1 "${words[@]}"
  check "account files unchanged" files_unchanged "$before"
done
case_begin "refusals: the others stay"
check "bob still there" test -n "$(field passwd bob 1)"

# Input that ends inside an entry.
"$account_script" update-users 2>"$scratch/err" < <(printf 'user_0_account\0alicia\0user_0_name\0"x"')
check_eq "truncated table refused" "$?" 1
check "truncated table: reason" grep -q 'ends inside' "$scratch/err"
check "account files unchanged" files_unchanged "$before"
accounts_consistent

# ---------------------------------------------------------------------------
case_begin "a failing shadow-utils command is reported"

# A live process holds the gshadow lock: gpasswd cannot write.
sleep 300 &
holder=$!
printf '%s' "$holder" >/etc/gshadow.lock
send_status 2 update-groups group_0_account project group_0_gid 3200 group_0_users alicia
check "reason names the step" grep -q 'members of group' <<<"$err"
check "reason keeps gpasswd's message" grep -q 'gpasswd' <<<"$err"
rm -f /etc/gshadow.lock
kill "$holder"
wait "$holder" 2>/dev/null
send_ok update-groups group_0_account project group_0_gid 3200 group_0_users alicia
check_eq "sending again completes it" "$(members_of project)" alicia
accounts_consistent

# ---------------------------------------------------------------------------
case_begin "sending a change again after an interruption completes it"

# A user created before the rest of its change was written.
setup groupadd -g 3700 -- carol
setup useradd -m -u 3700 -g 3700 -N -- carol
pw4=$(sha512_hash 'carol pw')
user_change carol user_0_name '"Carol"' user_0_manally_uid true user_0_uid 3700 user_0_gid 3700 \
  user_0_groups 'carol,project' user_0_haspasswd true user_0_passwd "$pw4" \
  user_0_enable_expire true user_0_account_disable_date 30000
send_ok update-users "${user_table[@]}"
check_eq "completed user" "$(field passwd carol 5):$(field shadow carol 8)" 'Carol:30000'
check_eq "completed memberships" "$(members_of project)" alicia,carol
check_login "completed password" carol 'carol pw'
files=$(snapshot)
send_ok update-users "${user_table[@]}"
check "the same change again changes nothing" files_unchanged "$files"

# A rename done before the rest of its change.
setup usermod -l caroline -- carol
user_change carol user_0_new_account caroline user_0_name '"Caroline"' user_0_gid 3700 user_0_groups carol
send_ok update-users "${user_table[@]}"
check_eq "rename completed" "$(getent passwd caroline | cut -d: -f1,5)" 'caroline:Caroline'
check_eq "memberships completed" "$(members_of project):$(members_of carol)" alicia:

# The same for a group.
setup groupmod -n dept -- crew
send_ok update-groups group_0_account crew group_0_new_account dept group_0_gid 3402 group_0_users caroline
check_eq "group rename completed" "$(field group dept 3):$(members_of dept)" 3402:caroline
check_eq "gshadow in step" "$(gshadow_members_of dept)" caroline
accounts_consistent

# ---------------------------------------------------------------------------
case_begin "tables with the ids as loaded: what another program changed is not overwritten"

setup groupadd -g 3800 -- band
setup groupadd -g 3801 -- g1
setup groupadd -g 3802 -- g2
setup groupadd -g 3803 -- g3
setup useradd -M -u 3801 -g 3800 -N -G g1 -- lena
setup useradd -M -u 3802 -g 3800 -N -- mo
setup gpasswd -M lena,mo -- band

# Each entry: what another program did since the table was made (run before
# the send), then the table; the change is refused with the reason given,
# and nothing is written.
stale=(
  "usermod -u 3811 lena|given another ID|update-users|user_0_account|lena|user_0_uid_loaded|3801"
  "usermod -u 3801 lena|given another primary group|update-users|user_0_account|lena|user_0_uid_loaded|3801|user_0_gid_loaded|3801"
  "true|user 'nolonger' was deleted by another program|update-users|user_0_account|nolonger|user_0_uid_loaded|3890"
  "true|user 'nolonger' was deleted by another program|update-users|user_0_account|nolonger|user_0_new_account|newer|user_0_uid_loaded|3890"
  "true|the name 'mo' was taken by another program|update-users|user_0_account|nolonger|user_0_new_account|mo|user_0_uid_loaded|3801"
  "true|group 'gonegrp' was deleted by another program|update-groups|group_0_account|gonegrp|group_0_gid|3891|group_0_gid_loaded|3891|group_0_users|lena"
  "true|group 'gonegrp' was deleted by another program|update-groups|group_0_account|gonegrp|group_0_new_account|gonegrp|group_0_gid|3891|group_0_gid_loaded|3891|group_0_users_added|lena"
  "groupmod -g 3805 band|group 'band' was given another ID|update-groups|group_0_account|band|group_0_gid|3800|group_0_gid_loaded|3800|group_0_users|lena"
  "true|the name 'g1' was taken by another program|update-groups|group_0_account|gonegrp|group_0_new_account|g1|group_0_gid|3891|group_0_gid_loaded|3891"
)
for entry in "${stale[@]}"; do
  IFS='|' read -r -a words <<<"$entry"
  current_case="changed elsewhere: ${words[0]}: ${words[*]:2}"
  read -r -a other_program <<<"${words[0]}"
  setup "${other_program[@]}"
  before=$(snapshot)
  send_status 1 "${words[@]:2}"
  check "reason says what changed: $err" grep -q "${words[1]}" <<<"$err"
  check "account files unchanged" files_unchanged "$before"
done
setup groupmod -g 3800 band
setup usermod -u 3801 -g 3800 lena

case_begin "tables with the ids as loaded: changes apply to what is there now"

# Another program adds g3 to lena's groups and herself to band.
setup gpasswd -a lena g3
setup gpasswd -a alicia band
# The change was made from band = lena,mo and lena in g1: it drops mo from
# band and puts lena into g2.
send_ok update-groups group_0_account band group_0_new_account band group_0_gid 3800 \
  group_0_gid_loaded 3800 group_0_users lena group_0_users_added '' group_0_users_removed mo
check_eq "a member another program added stays" "$(members_of band)" alicia,lena
check_eq "gshadow in step" "$(gshadow_members_of band)" alicia,lena
user_change lena user_0_uid_loaded 3801 user_0_gid_loaded 3800 user_0_gid 3800 \
  user_0_groups 'band,g1,g2' user_0_groups_added g2 user_0_groups_removed ''
send_ok update-users "${user_table[@]}"
check_eq "a group another program added stays" "$(id -Gn lena | tr ' ' '\n' | sort | paste -sd,)" band,g1,g2,g3
user_change lena user_0_uid_loaded 3801 user_0_gid_loaded 3800 user_0_groups 'band' user_0_groups_removed 'g1,g2,g3'
send_ok update-users "${user_table[@]}"
check_eq "removed groups are left" "$(id -Gn lena | tr ' ' '\n' | sort | paste -sd,)" band
# The same change again changes nothing.
files=$(snapshot)
send_ok update-users "${user_table[@]}"
check "sent again: nothing changes" files_unchanged "$files"

# A few members added and removed are changed one name at a time, the same
# whichever way the script reads the group: users only, a user's primary
# group never gets a listing (lena, prim), a name in both lists stays.
case_begin "a few members added and removed"
band_before=$(members_of band)
setup gpasswd -M alicia,lena band
setup useradd -M -N -g 3800 -u 3809 -- prim
setup useradd -M -N -u 3810 -- plain
for step in "plain||alicia,lena,plain" "|plain|alicia,lena" "ghost||alicia,lena" "lena||alicia,lena" \
  "prim||alicia,lena" "|ghost,prim|alicia,lena" "alicia|alicia|alicia,lena" "plain,prim|lena|alicia,plain" \
  "lena|plain|alicia"; do
  IFS='|' read -r added removed expected <<<"$step"
  send_ok update-groups group_0_account band group_0_new_account band group_0_gid 3800 \
    group_0_gid_loaded 3800 group_0_users "$expected" group_0_users_added "$added" group_0_users_removed "$removed"
  check_eq "band after +[$added] -[$removed]" "$(members_of band)" "$expected"
  check_eq "gshadow in step after +[$added] -[$removed]" "$(gshadow_members_of band)" "$expected"
done
setup userdel -- prim
setup userdel -- plain
setup gpasswd -M "$band_before" band

# A rename done before an interruption is completed when the account under
# the new name has the id the table was made from.
setup usermod -l lenna -- lena
user_change lena user_0_new_account lenna user_0_uid_loaded 3801 user_0_name '"Lenna"'
send_ok update-users "${user_table[@]}"
check_eq "rename completed" "$(field passwd lenna 5)" Lenna
# Without the keys of changes the whole list is set, as before.
check_eq "alicia is still in band" "$(members_of band)" alicia
send_ok update-groups group_0_account band group_0_new_account band group_0_gid 3800 group_0_gid_loaded 3800 \
  group_0_users ''
check_eq "without changes: the whole list" "$(members_of band)" ''

# Deletions skip the accounts another program renumbered.
setup useradd -M -u 3803 -N -- pip
setup groupadd -g 3806 -- spare2
send_status 2 delete-users user_0_account mo user_0_uid_loaded 3899 user_1_account pip user_1_uid_loaded 3803
check "reason: renumbered" grep -q "user 'mo' was given another ID by another program" <<<"$err"
check "the renumbered user stays" test -n "$(field passwd mo 1)"
check "the other is deleted" test -z "$(field passwd pip 1)"
send_status 2 delete-groups group_0_account g1 group_0_gid_loaded 3899 group_1_account spare2 group_1_gid_loaded 3806
check "reason: renumbered group" grep -q "group 'g1' was given another ID by another program" <<<"$err"
check "the renumbered group stays" test -n "$(field group g1 1)"
check "the other group is deleted" test -z "$(field group spare2 1)"
send_ok delete-users user_0_account mo user_0_uid_loaded 3802 user_1_account lenna
send_ok delete-groups group_0_account band group_0_gid_loaded 3800 group_1_account g1 group_2_account g2 \
  group_3_account g3
check "deleted with matching ids" test -z "$(field passwd mo 1)$(field group band 1)"
accounts_consistent

# ---------------------------------------------------------------------------
case_begin "member lists too long for one command-line argument"

# 5,000 users with 28-byte names: their list takes 145,000 bytes, more than
# the 128 KiB that the kernel passes as one argument.  The files are written
# directly; useradd would take minutes for so many.
crowd=()
for i in $(seq -w 1 5000); do crowd+=("member_with_a_long_name_$i"); done
(
  IFS=,
  uid=20000
  for name in "${crowd[@]}"; do
    printf '%s:x:%d:100::/:/usr/sbin/nologin\n' "$name" "$uid" >>/etc/passwd
    printf '%s:!:19000::::::\n' "$name" >>/etc/shadow
    uid=$((uid + 1))
  done
  # The group holds all but the last hundred already, and a name that is
  # no user.
  printf 'crowd:x:3600:%s,ghost\n' "${crowd[*]:0:4900}" >>/etc/group
  printf 'crowd:!:alicia:%s,ghost\n' "${crowd[*]:0:4900}" >>/etc/gshadow
)
all=$(IFS=,; printf '%s' "${crowd[*]}")
listed=$(IFS=,; printf '%s' "${crowd[*]:0:4900}")
added=$(IFS=,; printf '%s' "${crowd[*]:4900}")
sorted=$(printf '%s\n' "${crowd[@]}" ghost | sort | paste -sd,)

# The name that is no user stays where it is listed; the users sent are
# added after it.
send_ok update-groups group_0_account crowd group_0_new_account crowd group_0_gid 3600 \
  group_0_users "$all,ghost"
check_eq "all members, in order" "$(field group crowd 4)" "$listed,ghost,$added"
check_eq "gshadow in step" "$(gshadow_members_of crowd)" "$sorted"
check_eq "gshadow administrator kept" "$(grep '^crowd:' /etc/gshadow | cut -d: -f3)" alicia
without=${all/member_with_a_long_name_0017,/}
send_ok update-groups group_0_account crowd group_0_new_account crowd2 group_0_gid 3601 \
  group_0_users "$without"
check_eq "renamed, re-numbered, one member less" "$(field group crowd2 3):$(field group crowd2 4)" \
  "3601:${listed/member_with_a_long_name_0017,/},ghost,$added"
check "gshadow in step" test "$(gshadow_members_of crowd2)" = "${sorted/member_with_a_long_name_0017,/}"
send_ok update-groups group_0_account crowd2 group_0_new_account crowd2 group_0_gid 3601 \
  group_0_users "$without,member_with_a_long_name_0017"
check_eq "the member is back, at the end" "$(field group crowd2 4)" \
  "${listed/member_with_a_long_name_0017,/},ghost,$added,member_with_a_long_name_0017"
check_eq "gshadow in step" "$(gshadow_members_of crowd2)" "$sorted"
# A member's own change names the group as one of its groups.
user_change member_with_a_long_name_0001 user_0_groups crowd2
send_ok update-users "${user_table[@]}"
check_eq "a member's groups" "$(id -Gn member_with_a_long_name_0001)" "users crowd2"
setup groupdel crowd2
setup sed -i '/^member_with_a_long_name_/d' /etc/passwd /etc/shadow
accounts_consistent

# ---------------------------------------------------------------------------
case_begin "deleting users"

setup useradd -m -- dave
dave_gid=$(field group dave 3)
group_hash=$(yescrypt_hash 'group secret')
setup chgpasswd --encrypted <<<"dave:$group_hash"
setup gpasswd --administrators alicia,dave -- dave
echo mail >/var/mail/dave
dave_home_owner=$(stat -c %u:%g /home/dave /home/dave/.bashrc | sort -u)
send_ok delete-users user_0_account dave user_1_account nosuch user_2_account caroline
check_eq "home files keep their owner and group" "$(stat -c %u:%g /home/dave /home/dave/.bashrc | sort -u)" \
  "$dave_home_owner"
check "dave deleted" test -z "$(field passwd dave 1)"
check "caroline deleted" test -z "$(field passwd caroline 1)"
check "shadow entry gone" test -z "$(field shadow caroline 1)"
check "home kept" test -f /home/dave/.bashrc
check "mail spool kept" test -f /var/mail/dave
check_eq "own group kept with its gid" "$(field group dave 3)" "$dave_gid"
check_eq "own group keeps its password and remaining administrator" "$(grep '^dave:' /etc/gshadow)" "dave:$group_hash:alicia:"
check_eq "private group carol kept" "$(field group carol 3):$(members_of carol)" 3700:
check_eq "gone from other groups" "$(members_of project):$(members_of dept)" alicia:
check_eq "gone from gshadow" "$(gshadow_members_of project)" alicia
send_ok delete-users user_0_account dave
accounts_consistent

# ---------------------------------------------------------------------------
case_begin "deleting groups"

setup groupadd -- spare
setup groupadd -- extra
# Listed members that are users keep a group; a listed non-user does not.
setup groupadd -- joined
setup gpasswd -a alicia joined
setup sed -i 's/^extra:x:\([0-9]*\):$/extra:x:\1:ghost/' /etc/group
# alice is alicia's primary group and dept bob's: groupdel refuses both.
send_status 2 delete-groups group_0_account nosuch group_1_account alice group_2_account spare \
  group_3_account dept group_4_account extra group_5_account joined
check "reason: members" grep -q "cannot delete group 'joined': it has the members alicia" <<<"$err"
check_eq "a group with members stays, with them" "$(members_of joined)" alicia
check "reason: primary group of a user" grep -q "cannot delete group 'alice'.*primary group of user 'alicia'" <<<"$err"
check "every failure is in the reason" grep -q "cannot delete group 'dept'.*primary group of user 'bob'" <<<"$err"
check "the primary groups stay" test -n "$(field group alice 1)" -a -n "$(field group dept 1)"
check "the other groups are deleted" test -z "$(field group spare 1)$(field group extra 1)"
check "gshadow in step" test -z "$(grep -E '^(spare|extra):' /etc/gshadow)"
send_ok delete-groups group_0_account spare
setup gpasswd -d alicia joined
send_ok delete-groups group_0_account joined
accounts_consistent

# ---------------------------------------------------------------------------
case_begin "resumed: the account files are repaired only when the table says so"

setup useradd -m -u 3960 -g users -- halfmade
setup groupadd -g 3961 -- halfgroup
setup gpasswd -M halfmade -- halfgroup
# What a command killed between two commits leaves: an entry or a member
# missing from the second file of a pair.
setup sed -i '/^halfmade:/d' /etc/shadow
setup sed -i 's/^halfgroup:!::halfmade$/halfgroup:!::/' /etc/gshadow
before=$(snapshot)
unchanged_group=(group_0_account halfgroup group_0_gid 3961)
send_ok update-groups "${unchanged_group[@]}"
check "without resumed nothing is repaired" files_unchanged "$before"
send_ok update-groups "${unchanged_group[@]}" resumed false
check "resumed false is the same" files_unchanged "$before"
send_status 1 update-groups "${unchanged_group[@]}" resumed yes
check "resumed must be true or false" grep -q 'resumed must be true or false' <<<"$err"
send_ok update-groups "${unchanged_group[@]}" resumed true
check_eq "shadow entry made as useradd makes it" "$(field shadow halfmade 2):$(field shadow halfmade 3)" \
  "!:$(($(date +%s) / 86400))"
check_eq "gshadow members in step" "$(gshadow_members_of halfgroup)" halfmade
setup sed -i '/^halfgroup:/d' /etc/gshadow
send_ok delete-groups group_0_account nosuch resumed true
check_eq "gshadow entry made as groupadd makes it" "$(grep '^halfgroup:' /etc/gshadow)" 'halfgroup:!::halfmade'
# Cut off after grpconv, before its entry got "!": the files agree, and the
# entry of the group the table names is still locked as groupadd does it.
setup sed -i 's/^halfgroup:!:/halfgroup:x:/' /etc/gshadow
send_ok update-groups "${unchanged_group[@]}" resumed true
check_eq "converted entry of the table's group locked" "$(grep '^halfgroup:' /etc/gshadow)" 'halfgroup:!::halfmade'
accounts_consistent
# A deletion cut off after passwd: the name is still listed.
setup sed -i '/^halfmade:/d' /etc/passwd
send_ok delete-users user_0_account halfmade resumed true
check "shadow entry of the deleted user gone" test -z "$(grep '^halfmade:' /etc/shadow)"
check_eq "no longer listed" "$(members_of halfgroup):$(gshadow_members_of halfgroup)" :
setup groupdel halfgroup
accounts_consistent

finish
