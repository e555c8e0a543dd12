// Loading from the system's databases, with fixture files in the sandbox.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/day_number.h"
#include "model/registry.h"
#include "store/loading.h"
#include "tests/support/loading_fixture.h"

namespace {

using names = std::vector<std::string>;
// Copies a membership list into names, so that lists compare in order.
names names_of(const membership_list &list) { return {list.begin(), list.end()}; }

// Day 20799 plus 600 seconds is still day 20799. That is the last-change day nosh gets, as he has
// no shadow entry.
constexpr std::time_t fixed_now = 20799LL * 86400 + 600;  // day 20799

// In this sample ghost is a member of users without being a user, alice is listed twice in users,
// alice has two shadow entries, dave's gid 4242 has no group and nosh has no shadow entry.
const loading_fixture::account_files sample = {
    "root:x:0:0:root:/root:/bin/bash\n"
    "alice:x:1000:1000:Alice Liddell,,,:/home/alice:/bin/bash\n"
    "bob:x:1001:1001::/home/bob:/bin/sh\n"
    "carol:x:1002:100:Carol:/home/carol:/bin/bash\n"
    "dave:x:1003:4242:Dave:/home/dave:/bin/bash\n"
    "erin:x:1004:1004:Erin:/home/erin:/bin/bash\n"
    "frank:x:1005:1005:Frank:/home/frank:/bin/bash\n"
    "nosh:x:1006:100::/home/nosh:/usr/sbin/nologin\n",

    "root:x:0:\n"
    "users:x:100:alice,ghost,bob,alice\n"
    "alice:x:1000:\n"
    "bob:x:1001:\n"
    "erin:x:1004:carol\n"
    "frank:x:1005:\n"
    "audio:x:29:frank,bob\n",

    "root:*:19000:0:99999:7:::\n"
    "alice:!:19001:0:99999:7:::\n"
    "bob:!!:19002:1:90:7:14:20000:\n"
    "carol:!$6$salt$hash:19003::::::\n"
    "dave:$6$salt$hash:19004:0:99999:7:::\n"
    "erin:*:19005:0:99999:7:::\n"
    "frank::19006:0:99999:7:::\n"
    "alice:$6$second$entry:1:2:3:4:5:6:\n",

    "root:*::\nusers:!::\nalice:!::\nbob:!::\nerin:!::\nfrank:!::\naudio:!::\n",
};

// Pins the clock at fixed_now. Each test installs its own files before it loads.
class LoadingFromSystem : public loading_fixture::registry_test {
protected:
    LoadingFromSystem() : registry_test(fixed_now) {}
};

TEST_F(LoadingFromSystem, RecordsFollowTheDatabasesInTheirOrder)
{
    loading_fixture::install_account_files(sample);
    load_users_groups_from_system();

    // Users and groups keep the order of the lines in the files; nothing is sorted by name or id.
    EXPECT_EQ(loading_fixture::user_names(), (names{"root", "alice", "bob", "carol", "dave", "erin", "frank", "nosh"}));
    EXPECT_EQ(loading_fixture::group_names(), (names{"root", "users", "alice", "bob", "erin", "frank", "audio"}));

    const user_type *alice = get_user("alice");
    ASSERT_TRUE(alice);
    EXPECT_EQ(alice->uid, 1000);
    EXPECT_EQ(alice->gid, 1000);
    // The full name is the whole comment field, trailing commas included, with no splitting.
    EXPECT_EQ(alice->full_name, std::string("Alice Liddell,,,"));
    EXPECT_EQ(alice->home_directory, std::string("/home/alice"));
    EXPECT_EQ(alice->shell, std::string("/bin/bash"));
    EXPECT_EQ(get_user("bob")->full_name, std::string(""));  // empty, not null
    EXPECT_EQ(get_group("audio")->gid, 29);
}

TEST_F(LoadingFromSystem, ShadowFieldsAndThePasswordRule)
{
    loading_fixture::install_account_files(sample);
    load_users_groups_from_system();

    // The six day fields follow the order in which they are gathered below, then come the expected
    // lock and password flags.
    struct row {
        const char *name;
        int32_t days[6];
        int32_t account_lock, has_passwd;
    };
    const row rows[] = {
        {"root", {19000, 0, 99999, 7, -1, -1}, 0, 1},          // "*" counts as a password
        {"alice", {19001, 0, 99999, 7, -1, -1}, 1, 0},         // "!"; the second alice entry is ignored
        {"bob", {19002, 1, 90, 7, 14, 20000}, 1, 1},           // "!!"
        {"carol", {19003, -1, -1, -1, -1, -1}, 1, 1},          // "!" and a hash; empty fields stay -1
        {"dave", {19004, 0, 99999, 7, -1, -1}, 0, 1},          // a hash
        {"frank", {19006, 0, 99999, 7, -1, -1}, 0, 0},         // empty field
        {"nosh", {20799, -1, -1, -1, -1, -1}, 0, 0},           // no shadow entry: initial values
    };
    for (const row &r : rows) {
        // Names the user in any failure reported from this loop.
        SCOPED_TRACE(r.name);
        const user_type *u = get_user(r.name);
        ASSERT_TRUE(u);
        const int32_t days[6] = {u->last_update, u->may_update_days, u->must_update_days,
                                 u->warning_expire_days, u->passwd_expire_days, u->account_disable_date};
        EXPECT_EQ(std::vector<int32_t>(days, days + 6), std::vector<int32_t>(r.days, r.days + 6));
        EXPECT_EQ(u->account_lock, r.account_lock);
        EXPECT_EQ(u->has_passwd, r.has_passwd);
    }
}

TEST_F(LoadingFromSystem, LinkingMembershipsBothWays)
{
    loading_fixture::install_account_files(sample);
    load_users_groups_from_system();

    // ghost is no user and leaves; alice is listed twice and kept once; the
    // users whose primary group it is (carol, nosh) come last in user order.
    EXPECT_EQ(names_of(get_group("users")->users), (names{"bob", "alice", "carol", "nosh"}));
    // audio keeps its listed order, frank before bob. The erin group gets carol from its member
    // list, then erin last as the user whose primary group it is.
    EXPECT_EQ(names_of(get_group("audio")->users), (names{"frank", "bob"}));
    EXPECT_EQ(names_of(get_group("erin")->users), (names{"carol", "erin"}));

    EXPECT_EQ(get_user("alice")->primary_group, std::string("alice"));
    EXPECT_EQ(names_of(get_user("alice")->groups), (names{"users", "alice"}));  // groups_list order
    // bob's groups follow groups_list order: users, then his primary group bob, then audio.
    EXPECT_EQ(names_of(get_user("bob")->groups), (names{"users", "bob", "audio"}));
    EXPECT_EQ(get_user("carol")->primary_group, std::string("users"));
    EXPECT_EQ(names_of(get_user("carol")->groups), (names{"users", "erin"}));

    const user_type *dave = get_user("dave");  // gid 4242 matches no group
    EXPECT_FALSE(dave->primary_group);
    EXPECT_TRUE(dave->groups.empty());

    EXPECT_EQ(loading_fixture::link_disagreements(), "");
}

TEST_F(LoadingFromSystem, ReplacesTheWholeRegistry)
{
    // The second load drops every record of the first, so none of sample's names remain.
    loading_fixture::install_account_files(sample);
    load_users_groups_from_system();
    loading_fixture::install_account_files({"zed:x:7:7::/:/bin/sh\n", "zed:x:7:\n", "", ""});
    load_users_groups_from_system();
    EXPECT_EQ(loading_fixture::user_names(), (names{"zed"}));
    EXPECT_EQ(loading_fixture::group_names(), (names{"zed"}));
    // zed's group list holds zed through the primary gid alone, since the group line names no
    // members.
    EXPECT_EQ(names_of(get_user("zed")->groups), (names{"zed"}));
    EXPECT_EQ(get_user("alice"), nullptr);

    // Empty files give an empty registry rather than keeping zed.
    loading_fixture::install_account_files({"", "", "", ""});
    load_users_groups_from_system();
    EXPECT_TRUE(users_list.empty());
    EXPECT_TRUE(groups_list.empty());
}

TEST_F(LoadingFromSystem, DuplicateNamesAndIdsKeepSourceOrderAndFirstMatches)
{
    // The two twin users share gid 300, and so do both groups.
    loading_fixture::install_account_files({
        "twin:x:2000:300::/a:/bin/sh\n"
        "twin:x:2001:300::/b:/bin/sh\n",
        "first:x:300:\n"
        "second:x:300:twin\n",
        // A name listed twice in shadow: a lookup by name finds the first.
        "twin:!:10::::::\n"
        "twin:$6$salt$hash:20::::::\n",
        "",
    });
    load_users_groups_from_system();
    ASSERT_EQ(users_list.size(), 2u);
    // users_list keeps both records in file order, so a is the /a line and b is the /b line.
    const user_type *a = *users_list.begin();
    const user_type *b = *std::next(users_list.begin());
    EXPECT_EQ(get_user("twin"), a);
    // Both records took the shadow entry of their name.
    EXPECT_EQ(a->last_update, 10);
    EXPECT_EQ(b->last_update, 10);
    // b also took the first entry, "!", so it counts as locked.
    EXPECT_EQ(b->account_lock, 1);
    // The gid lookup returns the first group with gid 300, and a's primary group follows it.
    // second adds a membership only through its member list.
    EXPECT_EQ(get_group_by_gid(300), get_group("first"));
    EXPECT_EQ(a->primary_group, std::string("first"));
    EXPECT_EQ(names_of(get_group("first")->users), (names{"twin"}));
    EXPECT_EQ(names_of(a->groups), (names{"first", "second"}));
}

}  // namespace
