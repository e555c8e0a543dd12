// Linking users and groups, checked against a plain walk that makes every
// change one at a time, on registries full of the awkward cases: names and
// ids held twice, users listed twice or in their own primary group, members
// that are no users, users with groups before linking, lists long enough to
// be indexed.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "model/registry.h"
#include "store/loading_steps.h"

namespace {

// The linking rules, one lookup and one change at a time.
void link_one_at_a_time()
{
    for (user_type *user : users_list) {
        const char *user_name = c_str_or_null(user->name);
        if (group_type *group = get_group_by_gid(user->gid)) {
            user->primary_group = group->name;
            insert_user_to_group(group, user_name);
            insert_group_to_user(user, c_str_or_null(group->name));
        }
        for (const member_name group_name : user->groups)
            insert_user_to_group(get_group(group_name.c_str()), user_name);
    }
    for (group_type *group : groups_list) {
        std::vector<std::string> strangers;
        for (const member_name member : group->users) {
            if (user_type *user = get_user(member.c_str()))
                insert_group_to_user(user, c_str_or_null(group->name));
            else
                strangers.emplace_back(member);
        }
        for (const std::string &name : strangers) remove_user_from_group(group, name.c_str());
    }
}

// Fills the registry with accounts drawn from small pools of names and ids,
// so that clashes are common, and sometimes takes a user and a group out
// again; the same seed gives the same accounts.  scale multiplies the
// numbers of users and groups and the size of long groups, and makes long
// groups rarer.
void fill_registry(unsigned seed, int scale = 1)
{
    user_free_resource();
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const int users = 1 + pick(60 * scale), groups = 1 + pick(50 * scale);
    const auto user_name = [&] { return "u" + std::to_string(pick(users + 5)); };  // some are no users
    const auto group_name = [&] { return pick(20) == 0 ? std::string() : "g" + std::to_string(pick(groups)); };

    for (int i = 0; i < users; ++i) {
        user_ptr user = user_type_new();
        user->name = user_name();
        user->uid = 1000 + i;
        user->gid = pick(groups + 5);  // some match no group
        if (pick(8) == 0)
            for (int k = pick(4); k > 0; --k) insert_group_to_user(user.get(), group_name().c_str());
        users_list.append(std::move(user));
    }
    for (int i = 0; i < groups; ++i) {
        group_ptr group = group_type_new();
        group->name = group_name();
        if (group->name->empty()) group->name.reset();
        group->gid = pick(groups);
        const int members = pick(10 * scale) == 0 ? 40 + pick(60 * scale) : pick(6);
        for (int k = 0; k < members; ++k) insert_user_to_group(group.get(), user_name().c_str());
        groups_list.append(std::move(group));
    }
    // Records taken out leave their places empty.
    const auto take_one = [&](auto &list) {
        if (list.size() < 2 || pick(3) != 0) return;
        auto at = list.begin();
        for (int k = pick(static_cast<int>(list.size())); k > 0; --k) ++at;
        list.take(*at);
    };
    take_one(users_list);
    take_one(groups_list);
}

std::string registry_text()
{
    std::string text;
    for (const user_type *user : users_list)
        text += *user->name + " [" + user->primary_group.value_or("-") + "] " + user->groups.joined() + "\n";
    for (const group_type *group : groups_list)
        text += group->name.value_or("-") + ": " + group->users.joined() + "\n";
    return text;
}

TEST(Linking, AgreesWithMakingEveryChangeOneAtATime)
{
    for (unsigned seed = 1; seed <= 320; ++seed) {
        // The last ones are large: lookups then run in several batches, and
        // some groups are larger than a batch.
        const int scale = seed > 300 ? 100 : 1;
        fill_registry(seed, scale);
        link_one_at_a_time();
        const std::string expected = registry_text();
        fill_registry(seed, scale);
        if (seed % 4 == 0)
            link_users_and_groups(link_facts{});  // facts of another registry: read afresh
        else
            link_users_and_groups();
        ASSERT_EQ(registry_text(), expected) << "seed " << seed;
    }
    user_free_resource();
}

}  // namespace
