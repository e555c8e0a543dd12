#include "store/loading_steps.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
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

namespace {

struct found_membership {
    user_type *user;
    const char *group_name;
};

// Orders the memberships by user and keeps the order of each user's own: a
// stable radix sort on the records' addresses.  Records are far larger than
// 16 bytes, so two records never share an address divided by 16.
void sort_by_user(std::vector<found_membership> &memberships)
{
    if (memberships.size() < 2) return;
    const auto [low, high] = std::minmax_element(
        memberships.begin(), memberships.end(),
        [](const found_membership &a, const found_membership &b) { return a.user < b.user; });
    const uintptr_t base = reinterpret_cast<uintptr_t>(low->user);
    const uintptr_t range = (reinterpret_cast<uintptr_t>(high->user) - base) >> 4;
    constexpr unsigned digit_bits = 11;
    constexpr std::size_t digits = std::size_t{1} << digit_bits;
    std::vector<found_membership> sorted(memberships.size());
    for (unsigned shift = 0; shift < 64 && (range >> shift) != 0; shift += digit_bits) {
        const auto digit = [&](const found_membership &m) {
            return ((reinterpret_cast<uintptr_t>(m.user) - base) >> 4 >> shift) & (digits - 1);
        };
        std::vector<std::size_t> next(digits, 0);
        for (const found_membership &m : memberships) ++next[digit(m)];
        std::size_t at = 0;
        for (std::size_t &n : next) at += std::exchange(n, at);
        for (const found_membership &m : memberships) sorted[next[digit(m)]++] = m;
        memberships.swap(sorted);
    }
}

// Gives every user its primary group and puts it among that group's members,
// in the order of the users.  The lookups are made in batches beforehand:
// the group of each user's gid, and the group found by that group's name,
// where the user is put once more (the same group unless two share a name).
// The primary group joins the user's own groups later, with the others:
// memberships gets it, first of the user's.
void link_primary_groups(std::vector<found_membership> &memberships)
{
    const std::size_t count = users_list.size();
    std::vector<int32_t> gids;
    gids.reserve(count);
    for (const user_type *user : users_list) gids.push_back(user ? user->gid : 0);
    std::vector<group_type *> primaries(count);
    groups_list.find_ids(gids, primaries.data());
    gids = {};

    std::vector<std::string_view> primary_names(count);
    for (std::size_t i = 0; i < count; ++i)
        if (primaries[i] && primaries[i]->name) primary_names[i] = *primaries[i]->name;
    std::vector<group_type *> named_primaries(count);
    groups_list.find_names(primary_names, named_primaries.data());

    std::size_t i = 0;
    for (user_type *user : users_list) {
        group_type *const group = primaries[i];
        const std::string_view group_name = primary_names[i];
        group_type *const named_group = named_primaries[i++];
        if (!user) continue;
        const char *user_name = c_str_or_null(user->name);
        // Once the primary group joins the user's groups, they are these ones
        // and then the primary group, last.
        const bool primary_joins = group && !group_name.empty();
        if (group) {
            user->primary_group = group->name;
            insert_user_to_group(group, user_name);
            memberships.push_back({user, c_str_or_null(group->name)});
        }
        for (const std::string &name : user->groups)
            if (!primary_joins || name != group_name) insert_user_to_group(get_group(name.c_str()), user_name);
        if (primary_joins) insert_user_to_group(named_group, user_name);
    }
}

// Finds the user of every member of every group, in the order of the groups,
// and drops the members that are no users.
void find_group_members(std::vector<found_membership> &memberships)
{
    std::size_t member_count = 0;
    for (const group_type *group : groups_list)
        if (group) member_count += group->users.size();
    std::vector<std::string_view> members;
    members.reserve(member_count);
    for (const group_type *group : groups_list)
        if (group) members.insert(members.end(), group->users.begin(), group->users.end());
    std::vector<user_type *> users(member_count);
    users_list.find_names(members, users.data());
    members = {};

    memberships.reserve(memberships.size() + member_count);
    std::vector<std::string> strangers;
    auto user = users.begin();
    for (group_type *group : groups_list) {
        if (!group) continue;
        for (const std::string &member : group->users) {
            if (*user)
                memberships.push_back({*user, c_str_or_null(group->name)});
            else
                strangers.push_back(member);
            ++user;
        }
        for (const std::string &name : strangers) remove_user_from_group(group, name.c_str());
        strangers.clear();
    }
}

// Puts each user in its groups, in the order they were found: one visit per
// user, with its list sized once.
void fill_user_groups(std::vector<found_membership> &memberships)
{
    sort_by_user(memberships);
    constexpr std::size_t lookahead = 8;
    for (std::size_t i = 0; i < memberships.size();) {
        user_type *const member = memberships[i].user;
        std::size_t end = i + 1;
        while (end < memberships.size() && memberships[end].user == member) ++end;
        member->groups.reserve(member->groups.size() + (end - i));
        for (; i < end; ++i) {
            if (i + lookahead < memberships.size()) __builtin_prefetch(memberships[i + lookahead].group_name);
            insert_group_to_user(member, memberships[i].group_name);
        }
    }
}

}  // namespace

// Linking changes memberships only, never a name or an id, so every lookup
// gives the same record whenever it is made, and the changes to one user's
// groups do not depend on those of another.  That lets the lookups be made in
// batches and each user's groups be filled in one visit, in the order the
// changes to them are due.
void link_users_and_groups()
{
    std::vector<found_membership> memberships;
    memberships.reserve(users_list.size());
    link_primary_groups(memberships);
    find_group_members(memberships);
    fill_user_groups(memberships);
}
