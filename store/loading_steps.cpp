#include "store/loading_steps.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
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

// The linking visits the records in list order, but they lie scattered over
// the heap: each loop fetches the fields it uses a few records ahead.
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

// Gives every user its primary group and puts it among that group's members,
// in the order of the users.  The lookups are made in batches beforehand:
// the group of each user's gid, and the group found by that group's name,
// where the user is put once more (the same group unless two share a name).
// The primary group joins the user's own groups later, with the others:
// memberships gets it, first of the user's.
void link_primary_groups(std::vector<found_membership> &memberships)
{
    const std::size_t count = users_list.place_count();
    std::vector<int32_t> gids(count, 0);
    for (std::size_t place = 0; place < count; ++place)
        if (const user_type *user = users_list.at_place(place)) gids[place] = user->gid;
    std::vector<uint32_t> primary_places(count);
    groups_list.find_id_places(gids, primary_places.data());
    gids = {};
    std::vector<group_type *> primaries(count, nullptr);
    for (std::size_t place = 0; place < count; ++place)
        if (primary_places[place] != groups_list.no_place) primaries[place] = groups_list.at_place(primary_places[place]);

    std::vector<std::string_view> primary_names(count);
    for (std::size_t place = 0; place < count; ++place)
        if (primaries[place] && primaries[place]->name) primary_names[place] = *primaries[place]->name;
    std::vector<group_type *> named_primaries(count);
    groups_list.find_names(primary_names, named_primaries.data());

    for (std::size_t place = 0; place < count; ++place) {
        if (place + record_ahead < count) {
            prefetch_fields(users_list.at_place(place + record_ahead));
            prefetch_fields(primaries[place + record_ahead]);
        }
        user_type *const user = users_list.at_place(place);
        if (!user) continue;
        group_type *const group = primaries[place];
        const std::string_view group_name = primary_names[place];
        const char *user_name = c_str_or_null(user->name);
        // Once the primary group joins the user's groups, they are these ones
        // and then the primary group, last.
        const bool primary_joins = group && !group_name.empty();
        if (group) {
            user->primary_group = group->name;
            insert_user_to_group(group, user_name);
            memberships.push_back({static_cast<uint32_t>(place), primary_places[place]});
        }
        for (const std::string &name : user->groups)
            if (!primary_joins || name != group_name) insert_user_to_group(get_group(name.c_str()), user_name);
        if (primary_joins) insert_user_to_group(named_primaries[place], user_name);
    }
}

// Finds the user of every member of every group, in the order of the groups,
// and drops the members that are no users.  The names are looked up in
// batches small enough to stay in the cache.
void find_group_members(std::vector<found_membership> &memberships)
{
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
            if (end + record_ahead < count) prefetch_fields(groups_list.at_place(end + record_ahead));
            if (const group_type *group = groups_list.at_place(end))
                members.insert(members.end(), group->users.begin(), group->users.end());
        }
        places.resize(members.size());
        users_list.find_places(members, places.data());

        auto place = places.begin();
        for (std::size_t at = first; at < end; ++at) {
            group_type *const group = groups_list.at_place(at);
            if (!group) continue;
            for (const std::string &member : group->users) {
                if (*place != users_list.no_place)
                    memberships.push_back({*place, static_cast<uint32_t>(at)});
                else
                    strangers.push_back(member);
                ++place;
            }
            for (const std::string &name : strangers) remove_user_from_group(group, name.c_str());
            strangers.clear();
        }
        first = end;
    }
}

// The names of the groups by place, side by side in one buffer: the users'
// groups are filled in by group place at random, and these are far fewer
// bytes to jump around in than the records.  Also counts the members.
struct group_names {
    static constexpr uint32_t none = UINT32_MAX;
    std::string text;             // each name followed by a NUL
    std::vector<uint32_t> start;  // by place: where its name begins, or none
    std::size_t members = 0;

    group_names()
    {
        const std::size_t count = groups_list.place_count();
        start.assign(count, none);
        for (std::size_t place = 0; place < count; ++place) {
            if (place + record_ahead < count) prefetch_fields(groups_list.at_place(place + record_ahead));
            const group_type *group = groups_list.at_place(place);
            if (!group) continue;
            members += group->users.size();
            if (!group->name) continue;
            start[place] = static_cast<uint32_t>(text.size());
            text.append(*group->name).push_back('\0');
        }
    }
    const char *of(uint32_t place) const { return start[place] == none ? nullptr : text.data() + start[place]; }
};

// Puts each user in its groups, in the order they were found: the groups are
// first gathered by user (a counting sort on the places), so that each user
// is visited once and its list sized once.
void fill_user_groups(const std::vector<found_membership> &memberships, const group_names &names)
{
    const std::size_t count = users_list.place_count();
    std::vector<uint32_t> start(count + 1, 0);
    for (const found_membership &m : memberships) ++start[m.user + 1];
    for (std::size_t place = 0; place < count; ++place) start[place + 1] += start[place];
    std::vector<uint32_t> groups(memberships.size());
    std::vector<uint32_t> next(start.begin(), start.end() - 1);
    for (const found_membership &m : memberships) groups[next[m.user]++] = m.group;

    for (std::size_t place = 0; place < count; ++place) {
        if (place + record_ahead < count) prefetch_fields(users_list.at_place(place + record_ahead));
        if (start[place] == start[place + 1]) continue;
        user_type *const user = users_list.at_place(place);
        user->groups.reserve(user->groups.size() + (start[place + 1] - start[place]));
        for (uint32_t i = start[place]; i < start[place + 1]; ++i) insert_group_to_user(user, names.of(groups[i]));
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
    const group_names names;
    std::vector<found_membership> memberships;
    // A primary membership per user, and the members, which the primary
    // groups gain one of per user at most.
    memberships.reserve(names.members + 2 * users_list.size());
    link_primary_groups(memberships);
    find_group_members(memberships);
    fill_user_groups(memberships, names);
}
