// Checks made before anything is sent: names the account files cannot hold,
// and names or ids that another tool took after the registry was read; and
// sending a change again after an interruption.
#include <gtest/gtest.h>

#include <functional>

#include "model/registry.h"
#include "store/account_script.h"
#include "store/change_outcome.h"
#include "store/loading.h"
#include "store/writing.h"
#include "tests/store/writing_fixture.h"

using writing_fixture::command_recorder;

namespace {

// The files hold a user and a group whose names contain "@", which the name rule refuses for new
// names. They sit next to the ordinary alice and staff.
class ChangeChecks : public writing_fixture::account_files_test {
protected:
    void SetUp() override
    {
        account_files_test::SetUp();
        install_accounts({"alice:x:500:100:Alice,,,:/home/alice:/bin/bash",
                          "Odd@User:x:600:100:Odd:/home/odd:/bin/sh"},
                         {"staff:x:100:", "Odd@Group:x:601:alice"});
    }

    // Builds an editor for a new user, with no source record, from the given names. auto_group 0
    // means no private group is made unless a case sets it.
    static user_editor_ptr new_user(const std::string &name, const std::string &full_name = "X")
    {
        user_editor_ptr e = user_editor_type_new(nullptr);
        e->user->name = name;
        e->user->full_name = full_name;
        e->auto_group = 0;
        return e;
    }
};

TEST_F(ChangeChecks, AccountNamesTheFilesCannotHoldAreRefusedWithAReason)
{
    // 32 characters is the longest accepted name. The same name plus one letter is refused as
    // long.
    const std::string longest(32, 'a');
    // why: a word of the reason given, or nullptr for a name that is accepted.
    struct case_t {
        std::string name;
        const char *why;
    } cases[] = {
        {"", "empty"},           {longest + "b", "long"},  {"a b", "blanks"},      {"a\tb", "control"},
        {"a\nb", "control"},     {"a\x7f", "control"},     {"a:b", "\":\""},       {"a,b", "\",\""},
        {"a/b", "\"/\""},         {"-D", "begin with \"-\""}, {".", "begin with \".\""}, {"..", "begin with \".\""},
        {".hidden", "begin"},    {"zoë", "ASCII"},         {"a$b", "at the end"},  {"$", "at the end"},
        {"a@b", "only letters"}, {"a*", "only letters"},  {"12345", "digits only"}, {"0", "digits only"},
        {longest, nullptr},      {"_svc", nullptr},        {"web-01", nullptr},    {"host$", nullptr},
        {"u_2", nullptr},        {"first.last", nullptr},  {"First.Last", nullptr}, {"ALICE", nullptr},
        {"1abc", nullptr},       {"123$", nullptr},        {"a.", nullptr},        {"x-", nullptr},
    };
    // Each name goes through update_user, then update_group. For a refused name, the first reason
    // checked is the group's, so the user change is repeated below to check the user's own reason.
    for (const auto &c : cases) {
        // The recorder collects the commands sent, so an empty list shows that nothing reached the
        // script.
        command_recorder recorder;
        user_editor_ptr e = new_user(c.name);
        const int result = update_user(e.get());
        EXPECT_EQ(result, c.why ? 0 : 1) << "user name '" << c.name << "': " << last_change_outcome().reason;
        group_editor_ptr g = group_editor_type_new(nullptr);
        g->group->name = c.name;
        const int group_result = update_group(g.get());
        if (!c.why) {
            EXPECT_EQ(group_result, 1) << "group name '" << c.name << "': " << last_change_outcome().reason;
            ASSERT_FALSE(recorder.commands.empty());
            // An accepted name is sent unchanged as the group's account value.
            EXPECT_EQ(recorder.commands.back().value("group_0_account"), c.name);
            continue;
        }
        EXPECT_EQ(last_change_outcome().status, change_status::invalid) << c.name;
        EXPECT_NE(last_change_outcome().reason.find("Group name"), std::string::npos) << last_change_outcome().reason;
        EXPECT_NE(last_change_outcome().reason.find(c.why), std::string::npos)
            << "'" << c.name << "': " << last_change_outcome().reason;
        EXPECT_EQ(group_result, 0) << "group name '" << c.name << "'";
        EXPECT_TRUE(recorder.commands.empty()) << c.name;
        // A refused change leaves the typed name in the editor.
        EXPECT_EQ(e->user->name, c.name);

        e = new_user(c.name);
        EXPECT_EQ(update_user(e.get()), 0);
        EXPECT_NE(last_change_outcome().reason.find("User name"), std::string::npos) << last_change_outcome().reason;
        EXPECT_NE(last_change_outcome().reason.find(c.why), std::string::npos) << last_change_outcome().reason;
    }
}

TEST_F(ChangeChecks, FullNamesWithColonsOrControlCharactersAreRefused)
{
    // A colon is the files' field separator, and a newline would start a further line. Tab, DEL
    // and the two-byte UTF-8 control U+0085 are refused too. Commas, quotes, non-ASCII letters and
    // an empty full name pass.
    struct case_t {
        std::string full_name;
        bool accepted;
    } cases[] = {
        {"Ann:Admin", false}, {"Ann\nroot::0:0::/:/bin/sh", false}, {"Ann\tB", false}, {"Ann\x7f", false},
        {"Ann\xc2\x85", false}, {"Ann,,,", true}, {"Zoë \"Z\" O'Neil, Room 4", true}, {"", true},
    };
    int n = 0;
    for (const auto &c : cases) {
        command_recorder recorder;
        // A fresh, valid user name for each case leaves the full name as the only thing checked.
        user_editor_ptr e = new_user("user" + std::to_string(n++), c.full_name);
        EXPECT_EQ(update_user(e.get()), c.accepted ? 1 : 0) << c.full_name;
        if (c.accepted) {
            // An accepted full name goes to the script wrapped in double quotes.
            EXPECT_EQ(recorder.commands.back().value("user_0_name"), "\"" + c.full_name + "\"");
            continue;
        }
        EXPECT_EQ(last_change_outcome().status, change_status::invalid) << c.full_name;
        EXPECT_NE(last_change_outcome().reason.find("Full name"), std::string::npos);
        EXPECT_TRUE(recorder.commands.empty());
    }
}

TEST_F(ChangeChecks, ExistingNamesThatAreNotChangedAreAcceptedAsTheyAre)
{
    command_recorder recorder;
    // Odd@User and Odd@Group would fail the name rule. Loaded names that are not changed are still
    // accepted.
    user_editor_ptr odd = user_editor_type_new(get_user("Odd@User"));
    EXPECT_EQ(update_user(odd.get()), 1);
    group_editor_ptr odd_group = group_editor_type_new(get_group("Odd@Group"));
    EXPECT_EQ(update_group(odd_group.get()), 1);
    user_editor_ptr alice = user_editor_type_new(get_user("alice"));
    EXPECT_EQ(update_user(alice.get()), 1) << "a loaded full name with commas";

    // A rename is checked like a new name. "Alice Liddell" contains a blank, so it is refused.
    user_editor_ptr rename = user_editor_type_new(get_user("alice"));
    rename->user->name = "Alice Liddell";
    EXPECT_EQ(update_user(rename.get()), 0);
    EXPECT_EQ(last_change_outcome().status, change_status::invalid);
}

TEST_F(ChangeChecks, NamesAndIdsTakenOnlyInTheSystemAreRefusedAsTakenAndReReadTheRegistry)
{
    // Each case installs the same base files, then appends a line the registry has not read. The
    // change must find the clash in the files, report changed_elsewhere naming what was taken,
    // send nothing, and re-read the registry so the new entry becomes known.
    struct case_t {
        const char *what;
        std::vector<std::string> passwd, group;
        std::function<int()> change;
        const char *now_known;
        const char *taken;  // what the message says another program took
    } cases[] = {
        {"user name", {"eve:x:700:100::/:/bin/sh"}, {},
         [] { auto e = new_user("eve"); return update_user(e.get()); }, "eve", "name eve"},
        {"given uid", {"mallory:x:701:100::/:/bin/sh"}, {},
         [] {
             auto e = new_user("trent");
             e->manually_uid = 1;
             e->user->uid = 701;
             return update_user(e.get());
         },
         "mallory", "user ID 701"},
        {"uid chosen for a private group", {"oscar:x:601:100::/:/bin/sh"}, {},
         [] {
             // With the base ids, the uid chosen for peggy is 601, which oscar now holds in the
             // files.
             auto e = new_user("peggy");
             e->auto_group = 1;
             return update_user(e.get());
         },
         "oscar", "user ID 601"},
        {"private group's name", {}, {"victor:x:800:"},
         [] {
             // victor is free as a user name but taken as a group name, so the private group made
             // for him clashes.
             auto e = new_user("victor");
             e->auto_group = 1;
             return update_user(e.get());
         },
         "victor", "group name victor"},
        {"private group's gid", {}, {"trudy:x:602:"},
         [] {
             auto e = new_user("peggy");  // uid 601; gid 601 is Odd.Group's, so 602
             e->auto_group = 1;
             return update_user(e.get());
         },
         "trudy", "group ID 602"},
        {"group name", {}, {"wendy:x:801:"},
         [] {
             auto g = group_editor_type_new(nullptr);
             g->group->name = "wendy";
             return update_group(g.get());
         },
         "wendy", "name wendy"},
        {"group id", {}, {"walter:x:802:"},
         [] {
             auto g = group_editor_type_new(nullptr);
             g->group->name = "sybil";
             g->manually_gid = 1;
             g->group->gid = 802;
             return update_group(g.get());
         },
         "walter", "group ID 802"},
    };
    for (const auto &c : cases) {
        install_accounts({"alice:x:500:100:Alice,,,:/home/alice:/bin/bash",
                          "Odd@User:x:600:100:Odd:/home/odd:/bin/sh"},
                         {"staff:x:100:", "Odd@Group:x:601:alice"});
        // install_accounts loads the registry, while these appended lines only reach the files.
        // They stay unknown until the change re-reads them.
        append_accounts(c.passwd, c.group);
        command_recorder recorder;
        EXPECT_EQ(c.change(), 0) << c.what;
        EXPECT_EQ(last_change_outcome().status, change_status::changed_elsewhere) << c.what;
        EXPECT_EQ(last_change_outcome().reason,
                  std::string("the ") + c.taken + " was taken by another program: nothing was changed.")
            << c.what;
        EXPECT_TRUE(recorder.commands.empty()) << c.what;
        EXPECT_TRUE(get_user(c.now_known) || get_group(c.now_known)) << c.what << ": registry not re-read";
    }
}

TEST_F(ChangeChecks, SendingAHalfDoneRenameAgainCompletesIt)
{
    // The editors are built from the registry before the files change, so they still ask to rename
    // alice and staff.
    user_editor_ptr e = user_editor_type_new(get_user("alice"));
    e->user->name = "alicia";
    group_editor_ptr g = group_editor_type_new(get_group("staff"));
    g->group->name = "team";
    // The script renamed both before it failed; the re-read shows the new names.
    install_accounts({"alicia:x:500:100:Alice,,,:/home/alice:/bin/bash"}, {"team:x:100:"});

    command_recorder recorder;
    ASSERT_EQ(update_user(e.get()), 1);
    // With alicia already in the files, the change goes out for alicia with no new account name,
    // as an edit of the renamed account.
    EXPECT_EQ(recorder.commands.back().value("user_0_account"), "alicia");
    EXPECT_EQ(recorder.commands.back().value("user_0_new_account"), std::nullopt);
    EXPECT_EQ(users_list.size(), 2u);
    ASSERT_EQ(update_group(g.get()), 1);
    EXPECT_EQ(recorder.commands.back().value("group_0_account"), "team");
    EXPECT_EQ(groups_list.size(), 2u);
}

TEST_F(ChangeChecks, SendingAHalfMadeNewAccountAgainCompletesIt)
{
    user_editor_ptr e = new_user("dave");
    // Asks for a private group as well as the account.
    e->auto_group = 1;
    {
        command_recorder recorder;
        // Makes the update-users command fail, so this first send returns 0.
        recorder.fail_command_word = "update-users";
        ASSERT_EQ(update_user(e.get()), 0);
    }
    // The script made the account and its group before it failed.
    append_accounts({"dave:x:501:501:X:/home/dave:/bin/sh"}, {"dave:x:501:"});
    // Reloading makes the half-made dave, with uid 501, visible to the same editor.
    load_users_groups_from_system();

    command_recorder recorder;
    // Resending the same editor adopts the dave found in the files. It goes out with that record's
    // uid 501, and the registry keeps a single dave.
    ASSERT_EQ(update_user(e.get()), 1) << last_change_outcome().reason;
    EXPECT_EQ(recorder.commands.back().value("user_0_account"), "dave");
    EXPECT_EQ(recorder.commands.back().value("user_0_uid"), "501");
    int daves = 0;
    for (const user_type *u : users_list) daves += u->name == "dave";
    EXPECT_EQ(daves, 1);

    // A new editor for dave now meets a finished account and is refused as a clash.
    user_editor_ptr again = new_user("dave");
    EXPECT_EQ(update_user(again.get()), 0) << "a completed account is no longer adopted";
    EXPECT_EQ(last_change_outcome().status, change_status::clash);
}

}  // namespace
