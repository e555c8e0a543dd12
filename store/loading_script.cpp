// Loading from the account script's read commands.
#include <cstdio>

#include "conf/conf.h"
#include "model/registry.h"
#include "store/account_script.h"
#include "store/loading.h"
#include "store/loading_steps.h"

namespace {

// A profile from create_profile, released when it goes out of scope.
class script_profile {
public:
    // When create_profile gives null, value gives null for every key, so each loop below ends at
    // once and reads no record.
    explicit script_profile(const char *command_line) : pairs_(create_profile(command_line)) {}
    ~script_profile() { if (pairs_) destroy_profile(pairs_); }
    // Copies are deleted so that no two objects release the same pairs.
    script_profile(const script_profile &) = delete;
    script_profile &operator=(const script_profile &) = delete;

    template <class... Index>
    const char *value(const char *key_format, Index... index) const
    {
        // Keys longer than the buffer are cut by snprintf; with i = 3 and j = 12,
        // "group_%d_user_%d" gives "group_3_user_12".
        char key[96];
        std::snprintf(key, sizeof key, key_format, index...);
        return pairs_ ? get_value(pairs_, key) : nullptr;
    }

private:
    conf_pair *pairs_;
};

bool is_set(const char *value) { return value && *value; }

void copy_if_set(nullable_string &field, const char *value)
{
    if (is_set(value)) field = value;
}

void read_users()
{
    script_profile profile(cmd_read_users);
    user_free_resource();
    for (int i = 0;; ++i) {
        // Accounts are numbered from 0 without gaps: the first missing or empty one ends the list,
        // and any entry after a gap is never read.
        const char *account = profile.value("user_%d_account", i);
        if (!is_set(account)) break;
        user_ptr user = user_type_new();
        user->name = account;
        // A missing or out-of-range id leaves the id the new record starts with, since parse_id
        // then writes nothing.
        parse_id(profile.value("user_%d_uid", i), &user->uid);
        parse_id(profile.value("user_%d_gid", i), &user->gid);
        copy_if_set(user->full_name, profile.value("user_%d_name", i));
        copy_if_set(user->home_directory, profile.value("user_%d_home_directory", i));
        copy_if_set(user->shell, profile.value("user_%d_shell", i));
        users_list.append(std::move(user));
    }
}

void read_usershadow()
{
    script_profile profile(cmd_read_usershadow);
    for (int i = 0;; ++i) {
        // Ends at the first account that was not read by read-users.
        user_type *user = get_user(profile.value("user_%d_account", i));
        if (!user) break;
        parse_number(profile.value("user_%d_last_update", i), &user->last_update);
        parse_number(profile.value("user_%d_may_update_days", i), &user->may_update_days);
        parse_number(profile.value("user_%d_must_update_days", i), &user->must_update_days);
        parse_number(profile.value("user_%d_warning_expire_days", i), &user->warning_expire_days);
        parse_number(profile.value("user_%d_passwd_expire_days", i), &user->passwd_expire_days);
        parse_number(profile.value("user_%d_account_disable_date", i), &user->account_disable_date);
        // A password "!x" gives locked with a password, "!" alone gives locked without one, and an
        // empty or missing one gives neither.
        apply_password_rule(*user, profile.value("user_%d_password", i));
    }
}

}  // namespace

void load_users_groups_from_script()
{
    // Shadow data is matched to users by name, so read_users must run first.
    read_users();
    read_usershadow();

    script_profile profile(cmd_read_groups);
    for (int i = 0;; ++i) {
        const char *account = profile.value("group_%d_account", i);
        if (!is_set(account)) break;
        group_ptr group = group_type_new();
        group->name = account;
        parse_id(profile.value("group_%d_gid", i), &group->gid);
        // Each group's members are numbered from 0 as well, and the first unset one ends that
        // group's list.
        for (int j = 0;; ++j) {
            const char *member = profile.value("group_%d_user_%d", i, j);
            if (!is_set(member)) break;
            // Member names need not be users here; the linking drops those that are not.
            insert_user_to_group(group.get(), member);
        }
        groups_list.append(std::move(group));
    }
    // Linking reads its facts from the registry anew, after every user and group is in.
    link_users_and_groups();
}
