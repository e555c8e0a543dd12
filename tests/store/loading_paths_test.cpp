// Both loading paths on the same accounts, and the choice between them.
#include <gtest/gtest.h>

#include <grp.h>
#include <unistd.h>

#include <string>

#include "model/day_number.h"
#include "model/registry.h"
#include "store/loading.h"
#include "tests/support/loading_fixture.h"

namespace {

using loading_fixture::wire_entries;

constexpr std::time_t fixed_now = 20799LL * 86400 + 7;

// Consistent databases: every shadow entry belongs to a user (the script
// path stops at one that does not), in an order other than the users'.
// Every entry has a last-change day: an empty one reads as -1 from the
// databases but, should the script hand it on as "", as today on the script
// path.
const loading_fixture::account_files accounts = {
    "root:x:0:0:root:/root:/bin/bash\n"
    "daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n"
    "alice:x:1000:1000:Alice Liddell,Room 1,,:/home/alice:/bin/bash\n"
    "bob:x:1001:100:b:/home/bob:/bin/sh\n"
    "carol:x:1002:1002:Carol \"C\" $(id) `x`:/home/carol:/bin/bash\n"
    "dave:x:1003:9999:Dave:/home/dave:/bin/bash\n"
    "nosh:x:1004:100:No Shadow:/home/nosh:/usr/sbin/nologin\n"
    "big:x:3000000000:4294967294:Big:/home/big:/bin/sh\n",

    "root:x:0:\n"
    "daemon:x:1:\n"
    "users:x:100:alice,carol,ghost\n"
    "alice:x:1000:\n"
    "carol:x:1002:bob\n"
    "audio:x:29:bob,alice,bob\n"
    "empty:x:500:\n"
    "huge:x:4294967294:alice\n",

    "carol:!$6$salt$hash:19003:0:99999:7:::\n"
    "root:*:19000:0:99999:7:::\n"
    "daemon:!:19000::::::\n"
    "alice:$6$salt$hash:19001:1:90:7:14:21000:\n"
    "bob::19002:0:99999:7:::\n"
    "dave:!!:19004::::::\n"
    "big:$6$salt$hash:19005:0:99999:7:::\n",

    "root:*::\ndaemon:*::\nusers:*::\nalice:!::\ncarol:!::\naudio:*::\nempty:*::\nhuge:*::\n",
};

class LoadingPaths : public loading_fixture::registry_test {
protected:
    LoadingPaths() : registry_test(fixed_now) {}
    void SetUp() override
    {
        registry_test::SetUp();
        loading_fixture::install_account_files(accounts);
    }
};

TEST_F(LoadingPaths, BothPathsGiveTheSameRegistry)
{
    load_users_groups_from_system();
    const std::string direct = loading_fixture::registry_dump();
    ASSERT_EQ(users_list.size(), 8u);
    ASSERT_EQ(groups_list.size(), 8u);
    EXPECT_EQ(get_user("big")->uid, 3000000000);
    EXPECT_EQ(get_user("big")->primary_group, "huge");
    EXPECT_EQ(loading_fixture::link_disagreements(), "");

    loading_fixture::install_script_printing(loading_fixture::read_command_outputs(accounts));
    load_users_groups_from_script();
    EXPECT_EQ(loading_fixture::registry_dump(), direct);
}

TEST_F(LoadingPaths, TheAccountScriptGivesTheSameRegistryAsTheDatabases)
{
    load_users_groups_from_system();
    const std::string direct = loading_fixture::registry_dump();

    ASSERT_TRUE(loading_fixture::install_real_account_script()) << "script/KestoUser.sh is missing";
    load_users_groups_from_script();
    EXPECT_EQ(loading_fixture::registry_dump(), direct);
}

// An empty day field is "not set": -1 from the databases, and the account
// script must hand it on so that the script path does not take it for today.
TEST_F(LoadingPaths, EmptyShadowDaysReadAlikeThroughTheAccountScript)
{
    loading_fixture::account_files sparse = accounts;
    sparse.shadow += "nosh:*:::::::\n";
    loading_fixture::install_account_files(sparse);
    load_users_groups_from_system();
    const user_type *nosh = get_user("nosh");
    ASSERT_TRUE(nosh);
    ASSERT_EQ(nosh->last_update, -1);
    const std::string direct = loading_fixture::registry_dump();

    ASSERT_TRUE(loading_fixture::install_real_account_script());
    load_users_groups_from_script();
    EXPECT_EQ(loading_fixture::registry_dump(), direct);
}

TEST_F(LoadingPaths, TheRealUserIdChoosesThePath)
{
    loading_fixture::install_script_printing({
        {"read-users", wire_entries{{"user_0_account", "from-script"}, {"user_0_uid", "4000"}}},
    });

    load_users_groups();  // root: the databases
    EXPECT_TRUE(get_user("alice"));
    EXPECT_FALSE(get_user("from-script"));

    // Any other user: the account script.
    EXPECT_EXIT(
        {
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
            load_users_groups();
            const user_type *u = get_user("from-script");
            _exit(users_list.size() == 1 && u && u->uid == 4000 && !get_user("alice") ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
