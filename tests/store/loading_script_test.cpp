// Loading through the account script's read commands, fed by a stand-in
// script that prints prepared output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/day_number.h"
#include "model/registry.h"
#include "store/loading.h"
#include "store/loading_steps.h"
#include "tests/support/loading_fixture.h"

namespace {

using names = std::vector<std::string>;
using loading_fixture::wire_entries;
// Copies a membership list into a vector of names, so that whole lists, order included, can be
// compared with EXPECT_EQ.
names names_of(const membership_list &list) { return {list.begin(), list.end()}; }

// Day 20799 at midnight. A user whose last-change day is empty or missing gets this day, as the
// expectations of 20799 below show.
constexpr std::time_t fixed_now = 20799LL * 86400;

class LoadingFromScript : public loading_fixture::registry_test {
protected:
    LoadingFromScript() : registry_test(fixed_now) {}
};

TEST_F(LoadingFromScript, UserEnumerationStopsAtTheFirstMissingIndex)
{
    // Index 1 is absent, so enumeration stops after alice. carol at index 2 is never read, even
    // though her entries are printed.
    loading_fixture::install_script_printing({
        {"read-users", wire_entries{{"user_0_account", "alice"}, {"user_0_uid", "1000"},
                                    {"user_2_account", "carol"}, {"user_2_uid", "1002"}}},
    });
    load_users_groups_from_script();
    EXPECT_EQ(loading_fixture::user_names(), (names{"alice"}));

    // An account entry that is present but empty ends the enumeration just as an absent one does.
    loading_fixture::install_script_printing({
        {"read-users", wire_entries{{"user_0_account", "alice"}, {"user_1_account", ""}, {"user_2_account", "carol"}}},
    });
    load_users_groups_from_script();
    EXPECT_EQ(loading_fixture::user_names(), (names{"alice"}));
}

TEST_F(LoadingFromScript, UserFieldsAndTheirParsing)
{
    // alice's numbers show the loose reading: leading blanks are skipped, text after the digits is
    // ignored and a plus sign is accepted. Her full name keeps its quotes, "$(id)" and newline
    // byte for byte. bob has only unusable or empty values.
    loading_fixture::install_script_printing({
        {"read-users", wire_entries{
                           {"user_0_account", "alice"}, {"user_0_uid", " 1000xyz"}, {"user_0_gid", "+100"},
                           {"user_0_name", "Alice \"A\" $(id)\nLiddell"}, {"user_0_home_directory", "/home/alice"},
                           {"user_0_shell", "/bin/bash"},
                           {"user_1_account", "bob"}, {"user_1_uid", "x12"}, {"user_1_gid", ""},
                           {"user_1_name", ""}, {"user_1_home_directory", ""},
                       }},
    });
    load_users_groups_from_script();
    ASSERT_EQ(loading_fixture::user_names(), (names{"alice", "bob"}));
    const user_type *alice = get_user("alice");
    EXPECT_EQ(alice->uid, 1000);
    EXPECT_EQ(alice->gid, 100);
    EXPECT_EQ(alice->full_name, std::string("Alice \"A\" $(id)\nLiddell"));
    EXPECT_EQ(alice->home_directory, std::string("/home/alice"));
    EXPECT_EQ(alice->shell, std::string("/bin/bash"));

    const user_type *bob = get_user("bob");  // nothing usable: initial values
    EXPECT_EQ(bob->uid, -1);
    EXPECT_EQ(bob->gid, -1);
    // Empty strings from the script leave these fields null. On the databases path an empty full
    // name reads as an empty string instead.
    EXPECT_FALSE(bob->full_name);
    EXPECT_FALSE(bob->home_directory);
    EXPECT_FALSE(bob->shell);
    EXPECT_EQ(bob->last_update, 20799);
}

// Blanks, signs, leading zeros and trailing text are read as scanf's %d reads them: "3.9" gives 3
// and "99999 days" gives 99999. Input with no digits, or a value outside int32, returns false and
// leaves the output untouched.
TEST(LoadingNumbers, ReadLikeScanfPercentD)
{
    const std::pair<const char *, int32_t> numbers[] = {
        {"0", 0}, {"42", 42}, {"-1", -1}, {"+7", 7}, {"  12", 12}, {"\t\n5", 5}, {"99999 days", 99999},
        {"007", 7}, {"2147483647", 2147483647}, {"-2147483648", INT32_MIN}, {"3.9", 3}};
    for (const auto &[text, value] : numbers) {
        // 123 is a sentinel: a success must overwrite it and a failure must leave it.
        int32_t out = 123;
        EXPECT_TRUE(parse_number(text, &out)) << text;
        EXPECT_EQ(out, value) << text;
    }
    // Not a number: the field keeps what it had.  Out-of-range numbers are
    // refused too rather than wrapped into some other id.
    for (const char *text : {(const char *)nullptr, "", " ", "x1", "-", "+", "--1", "2147483648",
                             "-2147483649", "99999999999999999999"}) {
        int32_t out = 123;
        // "2147483648" is one past INT32_MAX and "-2147483649" one below INT32_MIN, so both are
        // refused rather than wrapped.
        EXPECT_FALSE(parse_number(text, &out)) << (text ? text : "(null)");
        EXPECT_EQ(out, 123);
    }
}

// Ids are read over the whole range of the system's ids, which the direct
// path reads too: nothing at 2^31 or above turns negative or is dropped.
TEST(LoadingNumbers, IdsAreReadOverTheirWhole32BitRange)
{
    // account_id covers the full unsigned 32-bit range up to 4294967295, plus -1 as "not set".
    // "2147483648" must come back as 2147483648, not as a negative int32.
    const std::pair<const char *, account_id> ids[] = {
        {"0", 0}, {"1000", 1000}, {"-1", -1}, {"+7", 7}, {" 12 ", 12}, {"2147483647", 2147483647},
        {"2147483648", 2147483648}, {"3000000000", 3000000000}, {"4294967294", 4294967294},
        {"4294967295", 4294967295}};
    for (const auto &[text, value] : ids) {
        account_id out = 123;
        EXPECT_TRUE(parse_id(text, &out)) << text;
        EXPECT_EQ(out, value) << text;
    }
    // Beyond the system's ids, or below "not set": the field keeps what it
    // had rather than some other id.
    for (const char *text : {(const char *)nullptr, "", "x1", "-2", "-2147483648", "4294967296",
                             "99999999999999999999"}) {
        // "-2" and "-2147483648" lie below "not set", and 4294967296 is 2^32, one past the largest
        // id. All are refused and 123 stays.
        account_id out = 123;
        EXPECT_FALSE(parse_id(text, &out)) << (text ? text : "(null)");
        EXPECT_EQ(out, 123);
    }
}

TEST_F(LoadingFromScript, IdsOf32BitsLoadAndLinkAsTheyAre)
{
    // "-1294967298" lies below -1, so the id reader refuses it and the group named negative keeps
    // its initial gid of -1.
    loading_fixture::install_script_printing({
        {"read-users", wire_entries{{"user_0_account", "big"}, {"user_0_uid", "3000000000"},
                                    {"user_0_gid", "4294967294"}}},
        {"read-groups", wire_entries{{"group_0_account", "huge"}, {"group_0_gid", "4294967294"},
                                     {"group_1_account", "negative"}, {"group_1_gid", "-1294967298"}}},
    });
    load_users_groups_from_script();
    const user_type *big = get_user("big");
    ASSERT_NE(big, nullptr);
    // Linking and the by-id lookups use the full values. gid 4294967294 finds huge as big's
    // primary group, and the by-id lookups return the same records as the name lookups.
    EXPECT_EQ(big->uid, 3000000000);
    EXPECT_EQ(big->gid, 4294967294);
    EXPECT_EQ(big->primary_group, "huge");
    EXPECT_EQ(get_user_by_uid(3000000000), big);
    EXPECT_EQ(get_group_by_gid(4294967294), get_group("huge"));
    EXPECT_EQ(get_group("negative")->gid, -1);
}

TEST_F(LoadingFromScript, ShadowEntriesAndThePasswordRule)
{
    // Each password pairs with the row of the same index in expected, as {account_lock,
    // has_passwd}. "!" alone locks with no password. "!!" and "!" before a hash lock and count as
    // a password. A hash or "*" counts as a password without locking. An empty or absent field
    // gives neither.
    const char *const passwords[] = {"!", "!!", "!$6$s$h", "$6$s$h", "*", "", nullptr};
    const int32_t expected[][2] = {{1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 1}, {0, 0}, {0, 0}};
    wire_entries users, shadow;
    // Seven users, each with a shadow entry under the same index and name, so shadow enumeration
    // reaches them all. Index 6 has no password entry at all.
    for (int i = 0; i < 7; ++i) {
        const std::string n = std::to_string(i);
        users.emplace_back("user_" + n + "_account", "u" + n);
        shadow.emplace_back("user_" + n + "_account", "u" + n);
        if (passwords[i]) shadow.emplace_back("user_" + n + "_password", passwords[i]);
    }
    shadow.emplace_back("user_0_last_update", "19000");
    shadow.emplace_back("user_0_may_update_days", "1");
    shadow.emplace_back("user_0_must_update_days", "90");
    shadow.emplace_back("user_0_warning_expire_days", "7");
    shadow.emplace_back("user_0_passwd_expire_days", "14");
    shadow.emplace_back("user_0_account_disable_date", "-1");
    // An empty last-change day becomes the day of fixed_now. A must-update value with no digits
    // leaves its initial -1.
    shadow.emplace_back("user_1_last_update", "");
    shadow.emplace_back("user_1_must_update_days", "never");
    loading_fixture::install_script_printing({{"read-users", users}, {"read-usershadow", shadow}});
    load_users_groups_from_script();

    for (int i = 0; i < 7; ++i) {
        const user_type *u = get_user(("u" + std::to_string(i)).c_str());
        ASSERT_TRUE(u);
        EXPECT_EQ(u->account_lock, expected[i][0]) << (passwords[i] ? passwords[i] : "(missing)");
        EXPECT_EQ(u->has_passwd, expected[i][1]) << (passwords[i] ? passwords[i] : "(missing)");
    }
    const user_type *u0 = get_user("u0");
    EXPECT_EQ(u0->last_update, 19000);
    EXPECT_EQ(u0->may_update_days, 1);
    EXPECT_EQ(u0->must_update_days, 90);
    EXPECT_EQ(u0->warning_expire_days, 7);
    EXPECT_EQ(u0->passwd_expire_days, 14);
    EXPECT_EQ(u0->account_disable_date, -1);
    const user_type *u1 = get_user("u1");
    EXPECT_EQ(u1->last_update, 20799);
    EXPECT_EQ(u1->must_update_days, -1);
}

TEST_F(LoadingFromScript, ShadowEnumerationEndsAtAnAccountThatWasNotRead)
{
    // ghost, at shadow index 1, is not among the users read, so shadow enumeration ends there.
    // alice takes her entry, but bob's entry at index 2 is never applied.
    loading_fixture::install_script_printing({
        {"read-users", wire_entries{{"user_0_account", "alice"}, {"user_1_account", "bob"}}},
        {"read-usershadow", wire_entries{
                                {"user_0_account", "alice"}, {"user_0_password", "!"}, {"user_0_last_update", "5"},
                                {"user_1_account", "ghost"}, {"user_1_password", "x"},
                                {"user_2_account", "bob"}, {"user_2_password", "$6$s$h"}, {"user_2_last_update", "6"},
                            }},
    });
    load_users_groups_from_script();
    const user_type *alice = get_user("alice");
    EXPECT_EQ(alice->last_update, 5);
    EXPECT_EQ(alice->account_lock, 1);
    const user_type *bob = get_user("bob");
    // bob therefore keeps his initial values: day 20799 from the clock, -1 days, and neither
    // locked nor holding a password.
    EXPECT_EQ(bob->last_update, 20799);
    EXPECT_EQ(bob->must_update_days, -1);
    EXPECT_EQ(bob->account_lock, 0);
    EXPECT_EQ(bob->has_passwd, 0);
}

TEST_F(LoadingFromScript, GroupsAndTheirMembers)
{
    // The users group lists bob, ghost, bob and alice, then has no index 4, so carol at index 5 is
    // never read. ghost is no user and the second bob is dropped. staff lacks index 0 and audio
    // has an empty index 0, so neither reads any member. video's gid "junk" leaves -1, but its
    // members are still read.
    loading_fixture::install_script_printing({
        {"read-users", wire_entries{{"user_0_account", "alice"}, {"user_0_gid", "100"},
                                    {"user_1_account", "bob"}, {"user_1_gid", "555"},
                                    {"user_2_account", "carol"}, {"user_2_gid", "555"}}},
        {"read-groups", wire_entries{
                            {"group_0_account", "users"}, {"group_0_gid", "100"},
                            {"group_0_user_0", "bob"}, {"group_0_user_1", "ghost"}, {"group_0_user_2", "bob"},
                            {"group_0_user_3", "alice"}, {"group_0_user_5", "carol"},
                            {"group_1_account", "staff"}, {"group_1_gid", "50"},
                            {"group_1_user_1", "bob"},  // index 0 missing: no members
                            {"group_2_account", "audio"}, {"group_2_gid", "29"},
                            {"group_2_user_0", ""}, {"group_2_user_1", "bob"},
                            {"group_3_account", "video"}, {"group_3_gid", "junk"},
                            {"group_3_user_0", "alice"},
                        }},
    });
    load_users_groups_from_script();
    ASSERT_EQ(groups_list.size(), 4u);
    EXPECT_EQ(names_of(get_group("users")->users), (names{"bob", "alice"}));
    EXPECT_TRUE(get_group("staff")->users.empty());
    EXPECT_TRUE(get_group("audio")->users.empty());
    EXPECT_EQ(get_group("video")->gid, -1);
    EXPECT_EQ(names_of(get_group("video")->users), (names{"alice"}));
    // alice's gid 100 makes users her primary group. The gid 555 of bob and carol matches no
    // group, so they get none.
    EXPECT_EQ(get_user("alice")->primary_group, std::string("users"));
    EXPECT_EQ(names_of(get_user("alice")->groups), (names{"users", "video"}));
    EXPECT_FALSE(get_user("bob")->primary_group);
    EXPECT_EQ(names_of(get_user("bob")->groups), (names{"users"}));
    EXPECT_TRUE(get_user("carol")->groups.empty());  // listed after a missing member index
    EXPECT_EQ(loading_fixture::link_disagreements(), "");
}

TEST_F(LoadingFromScript, AFailingScriptGivesAnEmptyRegistry)
{
    // A successful first load fills the registry, so the failing load below has something to
    // clear.
    loading_fixture::install_script_printing({
        {"read-users", wire_entries{{"user_0_account", "alice"}}},
        {"read-groups", wire_entries{{"group_0_account", "users"}}},
    });
    load_users_groups_from_script();
    ASSERT_EQ(users_list.size(), 1u);

    loading_fixture::install_script_printing({});  // every command fails without output
    // When every read command fails, the registry is emptied rather than left as the previous load
    // made it.
    load_users_groups_from_script();
    EXPECT_TRUE(users_list.empty());
    EXPECT_TRUE(groups_list.empty());
}

}  // namespace
