#include "store/loading_steps.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "model/registry.h"
#include "store/loading_names.h"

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

bool parse_id(const char *text, account_id *out)
{
    if (!text || !*text) return false;
    errno = 0;
    char *end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE || value < no_account_id || value > UINT32_MAX) return false;
    *out = value;
    return true;
}

namespace {

// The linking visits the records in list order, but they lie scattered over
// the heap: it reads each record as few times as it can, and fetches the
// fields it uses a few records ahead.
constexpr std::size_t record_ahead = 8;

void prefetch_fields(const user_type *user)
{
    if (!user) return;
    __builtin_prefetch(&user->name);
    __builtin_prefetch(&user->groups);
}

void prefetch_fields(const group_type *group)
{
    if (!group) return;
    __builtin_prefetch(&group->name);
    __builtin_prefetch(&group->users);
}

// A user joining a group, both known by their places in the registry.
struct found_membership {
    uint32_t user;
    uint32_t group;
};

// Puts every user among the members of its primary group, in the order of
// the users.  The lookups are made in batches beforehand: the group of each
// user's gid (its primary group, into primaries), and the group found by
// that group's name, where the user is put once more (the same group unless
// two share a name, so it is looked up only then).  The primary group joins
// the user's own groups later, with the others: memberships gets it, first
// of the user's.
void link_primary_groups(const link_facts &facts, std::vector<uint32_t> &primaries,
                         std::vector<found_membership> &memberships)
{
    const names_by_place &group_names = facts.group_names;
    const std::size_t count = facts.user_gids.size();
    primaries.resize(count);
    groups_list.find_id_places(facts.user_gids, primaries.data());
    // A place a user was taken from has no user to link.
    for (std::size_t place = 0; place < count; ++place)
        if (!users_list.at_place(place)) primaries[place] = groups_list.no_place;
    std::vector<std::string_view> primary_names(count);
    for (std::size_t place = 0; place < count; ++place)
        if (primaries[place] != groups_list.no_place) primary_names[place] = group_names.at(primaries[place]);
    // Where no two groups share a name, the group found by the primary
    // group's name is the primary group, which the user has just joined:
    // putting the user there once more changes nothing.
    std::vector<uint32_t> named_primaries;
    if (groups_list.names_shared()) {
        named_primaries.resize(count);
        place_by_name(group_names).find(primary_names, named_primaries.data());
    }

    auto in_groups = facts.users_in_groups.begin();
    for (std::size_t place = 0; place < count; ++place) {
        if (place + record_ahead < count && primaries[place + record_ahead] != groups_list.no_place)
            __builtin_prefetch(&groups_list.at_place(primaries[place + record_ahead])->users);
        const uint32_t primary = primaries[place];
        const std::string_view group_name = primary_names[place];
        const char *user_name = facts.user_names.c_str(place);
        // Once the primary group joins the user's groups, they are these ones
        // and then the primary group, last.
        const bool primary_joins = primary != groups_list.no_place && !group_name.empty();
        if (primary != groups_list.no_place) {
            insert_user_to_group(groups_list.at_place(primary), user_name);
            memberships.push_back({static_cast<uint32_t>(place), primary});
        }
        if (in_groups != facts.users_in_groups.end() && *in_groups == place) {
            ++in_groups;
            for (const member_name name : users_list.at_place(place)->groups)
                if (!primary_joins || name != group_name) insert_user_to_group(get_group(name.c_str()), user_name);
        }
        if (primary_joins && !named_primaries.empty() && named_primaries[place] != place_by_name::none)
            insert_user_to_group(groups_list.at_place(named_primaries[place]), user_name);
    }
}

// Finds the user of every member of every group, in the order of the groups,
// and drops the members that are no users.  The names are looked up in
// batches small enough to stay in the cache.
void find_group_members(const names_by_place &user_names, std::vector<found_membership> &memberships)
{
    const place_by_name user_places(user_names);
    constexpr std::size_t batch = 4096;
    std::vector<std::string_view> members;
    std::vector<uint32_t> places;
    std::vector<std::string> strangers;
    std::size_t first = 0;  // place of the first group of the batch
    const std::size_t count = groups_list.place_count();
    while (first < count) {
        // Whole groups, up to the batch size unless a single group is larger.
        std::size_t end = first;
        members.clear();
        for (; end < count && (end == first || members.size() < batch); ++end) {
            if (end + record_ahead < count) {
                if (const group_type *ahead = groups_list.at_place(end + record_ahead)) __builtin_prefetch(&ahead->users);
            }
            if (const group_type *group = groups_list.at_place(end))
                members.insert(members.end(), group->users.begin(), group->users.end());
        }
        places.resize(members.size());
        user_places.find(members, places.data());

        auto place = places.begin();
        for (std::size_t at = first; at < end; ++at) {
            group_type *const group = groups_list.at_place(at);
            if (!group) continue;
            for (const member_name member : group->users) {
                if (*place != place_by_name::none)
                    memberships.push_back({*place, static_cast<uint32_t>(at)});
                else
                    strangers.emplace_back(member);
                ++place;
            }
            for (const std::string &name : strangers) remove_user_from_group(group, name.c_str());
            strangers.clear();
        }
        first = end;
    }
}

// Gives each user its primary group's name and puts it in its groups, in the
// order they were found: the groups are first gathered by user (a counting
// sort on the places), so that each user is visited once and its list sized
// once.
void fill_user_groups(const std::vector<uint32_t> &primaries, const std::vector<found_membership> &memberships,
                      const names_by_place &group_names)
{
    const std::size_t count = users_list.place_count();
    std::vector<uint32_t> start(count + 1, 0);
    for (const found_membership &m : memberships) ++start[m.user + 1];
    for (std::size_t place = 0; place < count; ++place) start[place + 1] += start[place];
    std::vector<uint32_t> groups(memberships.size());
    std::vector<uint32_t> next(start.begin(), start.end() - 1);
    for (const found_membership &m : memberships) groups[next[m.user]++] = m.group;

    for (std::size_t place = 0; place < count; ++place) {
        if (place + record_ahead < count) {
            if (const user_type *ahead = users_list.at_place(place + record_ahead)) {
                __builtin_prefetch(&ahead->primary_group);
                __builtin_prefetch(&ahead->groups);
            }
        }
        if (start[place] == start[place + 1]) continue;  // also no primary group
        user_type *const user = users_list.at_place(place);
        if (primaries[place] != groups_list.no_place) {
            const char *name = group_names.c_str(primaries[place]);
            if (name) user->primary_group = name; else user->primary_group.reset();
        }
        std::size_t length = 0;
        for (uint32_t i = start[place]; i < start[place + 1]; ++i) length += group_names.at(groups[i]).size();
        user->groups.reserve(start[place + 1] - start[place], length);
        for (uint32_t i = start[place]; i < start[place + 1]; ++i) insert_group_to_user(user, group_names.c_str(groups[i]));
    }
}

}  // namespace

// Linking changes memberships only, never a name or an id, so every lookup
// gives the same record whenever it is made, and the changes to one user's
// groups do not depend on those of another.  That lets the lookups be made in
// batches and each user's groups be filled in one visit, in the order the
// changes to them are due.
void link_users_and_groups(const link_facts &facts)
{
    // Facts that do not match the registry would link the wrong records.
    if (facts.user_gids.size() != users_list.place_count() || facts.group_names.size() != groups_list.place_count()) {
        link_users_and_groups(link_facts::of_registry());
        return;
    }
    std::vector<uint32_t> primaries;
    std::vector<found_membership> memberships;
    // A primary membership per user, and the members, which the primary
    // groups gain one of per user at most.
    memberships.reserve(facts.members + 2 * facts.user_gids.size());
    link_primary_groups(facts, primaries, memberships);
    find_group_members(facts.user_names, memberships);
    fill_user_groups(primaries, memberships, facts.group_names);
}

void link_facts::reserve_users(std::size_t count)
{
    user_names.reserve(count);
    user_gids.reserve(count);
}

void link_facts::reserve_groups(std::size_t count)
{
    group_names.reserve(count);
}

void link_facts::add_user(const user_type *user)
{
    user_names.push_back(user ? user->name : nullable_string());
    if (user && !user->groups.empty()) users_in_groups.push_back(static_cast<uint32_t>(user_gids.size()));
    user_gids.push_back(user ? user->gid : 0);
}

void link_facts::add_group(const group_type *group)
{
    group_names.push_back(group ? group->name : nullable_string());
    if (group) members += group->users.size();
}

link_facts link_facts::of_registry()
{
    link_facts facts;
    const std::size_t users = users_list.place_count(), groups = groups_list.place_count();
    for (std::size_t place = 0; place < users; ++place) {
        if (place + record_ahead < users) prefetch_fields(users_list.at_place(place + record_ahead));
        facts.add_user(users_list.at_place(place));
    }
    for (std::size_t place = 0; place < groups; ++place) {
        if (place + record_ahead < groups) prefetch_fields(groups_list.at_place(place + record_ahead));
        facts.add_group(groups_list.at_place(place));
    }
    return facts;
}
