#include "store/loading_steps.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/registry.h"

password_flags password_rule(const char *password)
{
    const bool present = password && *password;
    if (present && password[0] == '!') return {1, password[1] != '\0' ? 1 : 0};
    return {0, present ? 1 : 0};
}

void apply_password_rule(user_type &user, const char *password)
{
    const password_flags flags = password_rule(password);
    user.account_lock = flags.account_lock;
    user.has_passwd = flags.has_passwd;
}

bool parse_number(const char *text, int32_t *out)
{
    if (!text || !*text) return false;
    // strtol in base 10 accepts exactly what "%d" does; unlike sscanf it
    // reports overflow instead of leaving the result undefined.
    errno = 0;
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

// Linking changes memberships only, never a name or an id, so every lookup
// gives the same record whenever it is made.  The lookups of a pass are made
// first, back to back, which lets the processor overlap their memory reads.
void link_users_and_groups()
{
    std::vector<group_type *> primaries;
    primaries.reserve(users_list.size());
    for (user_type *user : users_list) primaries.push_back(user ? get_group_by_gid(user->gid) : nullptr);

    auto primary = primaries.begin();
    for (user_type *user : users_list) {
        group_type *group = *primary++;
        if (!user) continue;
        const char *user_name = c_str_or_null(user->name);
        if (group) {
            user->primary_group = group->name;
            insert_user_to_group(group, user_name);
            insert_group_to_user(user, c_str_or_null(group->name));
        }
        for (const std::string &group_name : user->groups)
            insert_user_to_group(get_group(group_name.c_str()), user_name);
    }

    constexpr std::size_t lookahead = 8;
    std::vector<user_type *> members;
    std::vector<std::string_view> names;
    std::vector<std::string> strangers;
    for (group_type *group : groups_list) {
        if (!group) continue;
        members.clear();
        names.clear();
        for (const std::string &member : group->users) names.push_back(member);
        // Long groups (every user in one) would wait on memory at each
        // lookup: the index slots and records are fetched ahead.
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i + 2 * lookahead < names.size()) users_list.prefetch_index(names[i + 2 * lookahead]);
            if (i + lookahead < names.size()) users_list.prefetch_record(names[i + lookahead]);
            members.push_back(users_list.find_name(names[i]));
        }
        auto user = members.begin();
        for (const std::string &member : group->users) {
            if (user + lookahead < members.end() && user[lookahead]) __builtin_prefetch(&user[lookahead]->groups);
            if (user + lookahead / 2 < members.end() && user[lookahead / 2]) user[lookahead / 2]->groups.prefetch();
            if (*user)
                insert_group_to_user(*user, c_str_or_null(group->name));
            else
                strangers.push_back(member);
            ++user;
        }
        for (const std::string &name : strangers) remove_user_from_group(group, name.c_str());
        strangers.clear();
    }
}
