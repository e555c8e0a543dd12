// update_user, next_free_uid/gid and write_group_record: the commands and
// tables handed to the account script, and the registry afterwards.
#include <crypt.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "model/day_number.h"
#include "model/registry.h"
#include "store/account_script.h"
#include "store/change_outcome.h"
#include "store/writing.h"
#include "tests/store/writing_fixture.h"

using testing::ElementsAre;
using writing_fixture::command_recorder;
using writing_fixture::recorded_command;
using writing_fixture::registry_view;

namespace {

using table_t = std::vector<std::pair<std::string, std::optional<std::string>>>;
// Stands for a key that the command carries with no value, so expected tables read as plain
// key/value pairs.
const std::nullopt_t null = std::nullopt;

// Keeps only the command lines, in the order they were sent, so a test can check the sequence of
// commands without their tables.
std::vector<std::string> command_lines(const command_recorder &r)
{
    std::vector<std::string> lines;
    for (const auto &c : r.commands) lines.push_back(c.command_line);
    return lines;
}

// (account, users) of every "update-groups", in order.
std::vector<std::pair<std::string, std::string>> groups_sent(const command_recorder &r)
{
    // A missing key shows as "(null)", so a group sent with no member list stays distinct from one
    // sent with an empty list ("").
    std::vector<std::pair<std::string, std::string>> sent;
    for (const auto &c : r.commands)
        if (c.command_line == cmd_update_groups)
            sent.emplace_back(c.value("group_0_account").value_or("(null)"),
                              c.value("group_0_users").value_or("(null)"));
    return sent;
}

// Passing nullptr gives a working copy with a record of its own but no registry entry; the record
// only reaches the registry through a successful update_user.
user_editor_ptr new_user(const char *name, const char *full_name = "New User")
{
    user_editor_ptr e = user_editor_type_new(nullptr);
    e->user->name = name;
    e->user->full_name = full_name;
    return e;
}

// A missing name fails the test without stopping it and carries the name in the message; the
// editor is built over the registry's own record.
user_editor_ptr edit_user(const char *name)
{
    user_type *u = get_user(name);
    EXPECT_NE(u, nullptr) << name;
    return user_editor_type_new(u);
}

// Every field of a working copy, to see that a refused or failed change
// left it as it was.
std::string editor_view(const user_editor_type &e)
{
    // The flags are written with no separator between them; the string is only compared before and
    // after a call, so its layout just has to stay the same.
    std::ostringstream s;
    s << e.manually_uid << e.enable_expire << e.enable_passwd_expire << e.auto_group << e.is_administrator
      << " " << e.password.value_or("(null)") << " " << e.old_name.value_or("(null)");
    // A working copy without a record still gives a comparable view; update_user leaves a new
    // account's copy in that state (see the carol test).
    if (!e.user) return s.str() + " no record";
    const user_type &u = *e.user;
    s << " " << u.name.value_or("(null)") << " " << u.uid << " " << u.gid << " " << u.full_name.value_or("(null)")
      << " " << u.primary_group.value_or("(null)") << " " << u.groups.joined() << " " << u.has_passwd;
    return s.str();
}

class UserWriting : public writing_fixture::account_files_test {
protected:
    // alice (500, primary staff 100, also in audio), bob (501, private group
    // bob 501, also in staff).
    void install_two_users()
    {
        // alice belongs to staff only through her gid, since staff lists just bob; her group alice
        // exists but is not her primary group.
        install_accounts({"alice:x:500:100:Alice,,,:/home/alice:/bin/bash",
                          "bob:x:501:501:Bob:/home/bob:/bin/bash"},
                         {"staff:x:100:bob", "bob:x:501:", "audio:x:29:alice", "alice:x:500:"});
    }
};

TEST_F(UserWriting, NextFreeIdsCountOnlyIdsFrom500To8190)
{
    // Cases: ids below 500 and from 8191 up are skipped. The first case gives 501 + 1 = 502, with
    // 9000 and 65534 ignored. The second finds nothing in range and falls back to 500. The third
    // shows 8190 + 1 = 8191 being returned, although that value would itself not be counted.
    struct case_t {
        std::vector<std::string> passwd, group;
        int uid, gid;
    } cases[] = {
        {{"a:x:1:0::/:/bin/sh", "b:x:500:0::/:/bin/sh", "c:x:501:0::/:/bin/sh", "d:x:9000:0::/:/bin/sh"},
         {"g1:x:1:", "g2:x:500:", "g3:x:501:", "g4:x:65534:"}, 502, 502},
        {{"a:x:1:0::/:/bin/sh", "b:x:499:0::/:/bin/sh", "c:x:8191:0::/:/bin/sh"}, {"g1:x:8191:"}, 500, 500},
        {{"a:x:8190:0::/:/bin/sh"}, {"g1:x:8190:"}, 8191, 8191},
    };
    for (const auto &c : cases) {
        install_accounts(c.passwd, c.group);
        EXPECT_EQ(next_free_uid(), c.uid);
        EXPECT_EQ(next_free_gid(), c.gid);
    }
}

TEST_F(UserWriting, NewAccountWithPrivateGroupSendsTheGroupTwiceThenTheUser)
{
    install_two_users();
    command_recorder recorder;
    user_editor_ptr e = new_user("carol", "Carol");

    // update_user returns 1 when the change went through.
    ASSERT_EQ(update_user(e.get()), 1);

    EXPECT_EQ(last_change_outcome().status, change_status::applied);
    ASSERT_EQ(recorder.commands.size(), 3u);
    // The first group command names carol as both account and new account and carries the flag 1.
    // The second sends the same group again with no new account. gid 502 is one past bob's 501.
    const table_t first_group = {{"group_0_account", "carol"}, {"group_0_new_account", "carol"},
                                 {"group_0_gid", "502"}, {"group_0_users", "carol"}};
    const table_t again = {{"group_0_account", "carol"}, {"group_0_new_account", null},
                           {"group_0_gid", "502"}, {"group_0_users", "carol"}};
    EXPECT_EQ(recorder.commands[0].command_line, cmd_update_groups);
    EXPECT_EQ(recorder.commands[0].flag, 1);
    EXPECT_EQ(recorder.commands[0].table, first_group);
    EXPECT_EQ(recorder.commands[1].table, again);
    // The test never set a uid, yet manally_uid is "true" and uid is 502, so update_user picks the
    // uid and sends it as given. The full name travels in double quotes, and the only group listed
    // is the private one.
    const table_t user_table = {
        {"user_0_account", "carol"},        {"user_0_new_account", null},
        {"user_0_name", "\"Carol\""},       {"user_0_home_directory", null},
        {"user_0_shell", null},             {"user_0_manally_uid", "true"},
        {"user_0_uid", "502"},              {"user_0_auto_group", null},
        {"user_0_gid", "502"},              {"user_0_passwd_experation", "false"},
        {"user_0_may_update_days", null},   {"user_0_must_update_days", null},
        {"user_0_warning_expire_days", null}, {"user_0_passwd_expire_days", null},
        {"user_0_account_lock", "false"},   {"user_0_enable_expire", "false"},
        {"user_0_account_disable_date", null}, {"user_0_haspasswd", "false"},
        {"user_0_passwd", null},            {"user_0_groups", "carol"},
    };
    EXPECT_EQ(recorder.commands[2].command_line, cmd_update_users);
    EXPECT_EQ(recorder.commands[2].flag, 1);
    EXPECT_EQ(recorder.commands[2].table, user_table);

    // After success the record has moved into the registry, so the working copy holds none, and
    // manually_uid stays 1.
    EXPECT_EQ(e->user, nullptr);
    EXPECT_EQ(e->manually_uid, 1);
    user_type *carol = get_user("carol");
    ASSERT_NE(carol, nullptr);
    EXPECT_EQ(carol->uid, 502);
    EXPECT_EQ(carol->gid, 502);
    EXPECT_EQ(carol->primary_group, "carol");
    group_type *group = get_group("carol");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->gid, 502);
    EXPECT_EQ(group->users.joined(), "carol");
}

TEST_F(UserWriting, PrivateGroupTakesTheNextFreeGidWhenTheUidIsTakenAsGid)
{
    // uid 502 is free, but gid 502 belongs to "other", so the private group moves on to 503 and
    // the user's gid follows it.
    install_accounts({"alice:x:500:500::/:/bin/sh", "bob:x:501:501::/:/bin/sh"},
                     {"alice:x:500:", "bob:x:501:", "other:x:502:"});
    command_recorder recorder;
    user_editor_ptr e = new_user("carol");
    ASSERT_EQ(update_user(e.get()), 1);
    EXPECT_EQ(get_user("carol")->uid, 502);
    EXPECT_EQ(get_user("carol")->gid, 503);
    EXPECT_EQ(get_group("carol")->gid, 503);
    EXPECT_EQ(recorder.commands.back().value("user_0_gid"), "503");
}

TEST_F(UserWriting, PrivateGroupJoinsAGroupThatAlreadyHasTheAccountsName)
{
    // A group that already has the account's name (gid 700) is reused: no group is added, the user
    // takes gid 700 and becomes its only member.
    install_accounts({}, {"carol:x:700:"});
    command_recorder recorder;
    const std::size_t groups_before = groups_list.size();
    user_editor_ptr e = new_user("carol");
    ASSERT_EQ(update_user(e.get()), 1);
    EXPECT_EQ(groups_list.size(), groups_before);
    EXPECT_EQ(get_user("carol")->gid, 700);
    EXPECT_EQ(get_group("carol")->users.joined(), "carol");
    EXPECT_EQ(recorder.commands[0].value("group_0_gid"), "700");
    EXPECT_EQ(recorder.commands.back().value("user_0_gid"), "700");
}

TEST_F(UserWriting, AccountsWithoutGivenUidNeverClashAndSendNoUid)
{
    install_two_users();
    command_recorder recorder;
    user_editor_ptr first = new_user("dave");
    // With auto_group 0 no group command is sent. Because no uid is set, neither uid nor
    // manally_uid travels, and the second account is not refused for sharing the unset uid of the
    // first.
    first->auto_group = 0;
    first->user->primary_group = "staff";
    user_editor_ptr second = new_user("erin");
    second->auto_group = 0;
    second->user->primary_group = "nosuchgroup";

    ASSERT_EQ(update_user(first.get()), 1);
    ASSERT_EQ(update_user(second.get()), 1) << "an unset uid clashed";

    ASSERT_EQ(command_lines(recorder), (std::vector<std::string>{cmd_update_users, cmd_update_users}));
    for (const recorded_command &c : recorder.commands) {
        EXPECT_EQ(c.value("user_0_manally_uid"), null);
        EXPECT_EQ(c.value("user_0_uid"), null);
    }
    // A known primary group sends its gid (staff, 100); an unknown one sends none.
    EXPECT_EQ(recorder.commands[0].value("user_0_gid"), "100");
    EXPECT_EQ(recorder.commands[1].value("user_0_gid"), null);
}

TEST_F(UserWriting, UnchangedSaveSendsNoGroupAndNoPassword)
{
    install_two_users();
    command_recorder recorder;
    user_editor_ptr e = edit_user("alice");
    // An existing account's editor shows password_mask in place of the stored password; saving the
    // mask keeps that password, so haspasswd is "false" and no passwd is sent.
    ASSERT_EQ(e->password, password_mask);
    const std::string staff_before = get_group("staff")->users.joined();

    ASSERT_EQ(update_user(e.get()), 1);

    // The groups alice stays in keep their members, in their order.
    EXPECT_TRUE(groups_sent(recorder).empty());
    ASSERT_EQ(recorder.commands.size(), 1u);
    const recorded_command &user = recorder.commands.back();
    EXPECT_EQ(user.value("user_0_account"), "alice");
    EXPECT_EQ(user.value("user_0_new_account"), null);
    // The full name goes out as stored, commas included, inside quotes.
    EXPECT_EQ(user.value("user_0_name"), "\"Alice,,,\"");
    EXPECT_EQ(user.value("user_0_haspasswd"), "false");
    EXPECT_EQ(user.value("user_0_passwd"), null);
    EXPECT_EQ(user.value("user_0_uid"), "500");
    EXPECT_EQ(user.value("user_0_gid"), "100");
    // The primary group comes first, then the other groups.
    EXPECT_EQ(user.value("user_0_groups"), "staff,audio");
    EXPECT_EQ(get_group("staff")->users.joined(), staff_before);
    // The replaced registry record goes with the working copy.
    ASSERT_NE(e->user, nullptr);
    // The working copy keeps the record that was replaced, and users_list no longer holds it.
    EXPECT_FALSE(users_list.holds(e->user.get()));
}

// Only the groups a user leaves or joins are sent, each once.
TEST_F(UserWriting, GroupsLeftAndJoinedAreSentOnce)
{
    install_two_users();
    command_recorder recorder;
    user_editor_ptr e = edit_user("alice");
    // audio is sent with an empty member list. bob's group was installed with no members, yet it
    // goes out as "bob,alice": bob, whose primary group it is, is listed ahead of the new member.
    remove_group_from_user(e->user.get(), "audio");
    insert_group_to_user(e->user.get(), "bob");

    ASSERT_EQ(update_user(e.get()), 1);

    using sent = std::pair<std::string, std::string>;
    EXPECT_THAT(groups_sent(recorder), ElementsAre(sent{"audio", ""}, sent{"bob", "bob,alice"}));
    EXPECT_EQ(recorder.commands.back().value("user_0_groups"), "staff,bob");
}

// Lists are sent joined with ","; a name that holds one would be read as
// the names around it.  The user "root,x" (useradd --badname makes such a
// name) sits among the members of its primary group "sudo,x", which is one
// of alice's groups.
TEST_F(UserWriting, NamesHoldingACommaAreLeftOutOfTheListsSent)
{
    // root,x has gid 503, so sudo,x is its primary group. After alice leaves, sudo,x is sent with
    // an empty list, because root,x is dropped from it.
    install_accounts({"alice:x:500:100:Alice:/home/alice:/bin/bash", "root,x:x:502:503::/home/rx:/bin/sh"},
                     {"staff:x:100:", "sudo:x:27:", "sudo,x:x:503:alice"});
    command_recorder recorder;
    user_editor_ptr e = edit_user("alice");
    remove_group_from_user(e->user.get(), "sudo,x");
    insert_group_to_user(e->user.get(), "sudo");

    ASSERT_EQ(update_user(e.get()), 1);

    using sent = std::pair<std::string, std::string>;
    EXPECT_THAT(groups_sent(recorder), ElementsAre(sent{"sudo,x", ""}, sent{"sudo", "alice"}));
    EXPECT_EQ(recorder.commands.back().value("user_0_groups"), "staff,sudo");
}

TEST_F(UserWriting, RenameMovesTheUserInEveryGroupAndKeepsItsGroupsName)
{
    install_two_users();
    command_recorder recorder;
    user_editor_ptr e = edit_user("bob");
    // The first pass sends staff and bob without bob. The second sends them again with robert. The
    // user command carries the old name as account and the new one as new_account. Group bob keeps
    // its name and stays robert's primary group.
    e->user->name = "robert";

    ASSERT_EQ(update_user(e.get()), 1);

    using sent = std::pair<std::string, std::string>;
    EXPECT_THAT(groups_sent(recorder), ElementsAre(sent{"staff", "alice"}, sent{"bob", ""},
                                                   sent{"staff", "alice,robert"}, sent{"bob", "robert"}));
    EXPECT_EQ(recorder.commands.back().value("user_0_account"), "bob");
    EXPECT_EQ(recorder.commands.back().value("user_0_new_account"), "robert");
    EXPECT_EQ(get_user("bob"), nullptr);
    ASSERT_NE(get_user("robert"), nullptr);
    EXPECT_EQ(get_user("robert")->primary_group, "bob");
    EXPECT_NE(get_group("bob"), nullptr);
}

TEST_F(UserWriting, NameOrUidOfAnotherUserIsRefusedWithNothingSent)
{
    install_two_users();
    command_recorder recorder;
    const std::string registry_before = registry_view();
    struct case_t {
        const char *what;
        // Each case builds a fresh editor, so an earlier refusal cannot leave changes behind for
        // the next one.
        std::function<user_editor_ptr()> make;
    } cases[] = {
        {"rename to another user's name", [] { auto e = edit_user("alice"); e->user->name = "bob"; return e; }},
        {"another user's uid", [] { auto e = edit_user("alice"); e->user->uid = 501; return e; }},
        {"new account with a taken name", [] { return new_user("alice"); }},
        {"new account with a taken uid", [] {
             auto e = new_user("zoe");
             // manually_uid makes the given uid count, unlike the unset uid in the dave/erin test.
             e->manually_uid = 1;
             e->user->uid = 500;
             return e;
         }},
    };
    for (const auto &c : cases) {
        user_editor_ptr e = c.make();
        const std::string before = editor_view(*e);
        EXPECT_EQ(update_user(e.get()), 0) << c.what;
        EXPECT_EQ(last_change_outcome().status, change_status::clash) << c.what;
        // A refused change returns 0 and sets the status to clash, and it leaves the working copy,
        // the registry and the command list untouched.
        EXPECT_EQ(editor_view(*e), before) << c.what;
    }
    EXPECT_TRUE(recorder.commands.empty());
    EXPECT_EQ(registry_view(), registry_before);
}

TEST_F(UserWriting, AdministratorJoinsRootLast)
{
    install_two_users();
    command_recorder recorder;
    user_editor_ptr e = edit_user("bob");
    e->is_administrator = 1;
    ASSERT_EQ(update_user(e.get()), 1);
    // root is added last, after the groups bob already had.
    EXPECT_EQ(recorder.commands.back().value("user_0_groups"), "staff,bob,root");
    // The root group command is the one just before the user command, with bob appended after
    // root's existing member.
    const recorded_command &root = recorder.commands[recorder.commands.size() - 2];
    EXPECT_EQ(root.value("group_0_account"), "root");
    EXPECT_EQ(root.value("group_0_users"), "root,bob");
    EXPECT_TRUE(get_user("bob")->groups.contains("root"));
}

TEST_F(UserWriting, NewPasswordIsHashedWithTheSystemsPreferredMethod)
{
    install_two_users();
    command_recorder recorder;
    user_editor_ptr e = edit_user("alice");
    e->password = "correct horse battery staple";
    ASSERT_EQ(update_user(e.get()), 1);

    std::optional<std::string> hash = recorder.commands.back().value("user_0_passwd");
    ASSERT_TRUE(hash);
    // "$y$" is the crypt prefix for yescrypt. Running crypt with the hash as its setting gives the
    // same hash back only for the right text, so the hash really encodes the password.
    EXPECT_EQ(hash->rfind("$y$", 0), 0u) << *hash;
    EXPECT_STREQ(crypt("correct horse battery staple", hash->c_str()), hash->c_str());
    EXPECT_STRNE(crypt("correct horse battery stapl", hash->c_str()), hash->c_str());
    // The editor's password is replaced by the hash that was sent, and last_update moves to today.
    EXPECT_EQ(e->password, hash);
    EXPECT_EQ(recorder.commands.back().value("user_0_haspasswd"), "true");
    EXPECT_EQ(get_user("alice")->last_update, today_day_number()) << "changed on day 19000 before";

    user_editor_ptr again = edit_user("alice");
    again->password = "correct horse battery staple";
    ASSERT_EQ(update_user(again.get()), 1);
    // Saving the same text a second time must give a different hash, so each save draws a new
    // salt.
    EXPECT_NE(recorder.commands.back().value("user_0_passwd"), hash) << "the salt repeats";
}

TEST_F(UserWriting, PasswordKeysFollowTheStoredStateAndTheText)
{
    install_two_users();
    struct case_t {
        int had;
        std::optional<std::string> text;
        const char *haspasswd;
        bool sends_hash;
        std::optional<std::string> passwd;
        int has_after;
    } cases[] = {
        {0, std::nullopt, "false", false, null, 0}, {0, "", "false", false, null, 0},
        {0, password_mask, "false", false, null, 0}, {0, "secret", "true", true, null, 1},
        {1, password_mask, "false", false, null, 1}, {1, "secret", "true", true, null, 1},
        {1, "", "true", false, "", 0},               {1, std::nullopt, "true", false, null, 0},
    };
    for (const auto &c : cases) {
        // A new recorder for each case, so back() is always that case's user command.
        command_recorder recorder;
        user_editor_ptr e = edit_user("alice");
        e->user->has_passwd = c.had;
        e->password = c.text;
        ASSERT_EQ(update_user(e.get()), 1);
        const recorded_command &sent = recorder.commands.back();
        const std::string what = std::to_string(c.had) + "/" + c.text.value_or("(null)");
        EXPECT_EQ(sent.value("user_0_haspasswd"), c.haspasswd) << what;
        if (c.sends_hash) EXPECT_EQ(sent.value("user_0_passwd").value_or("").rfind("$y$", 0), 0u) << what;
        else EXPECT_EQ(sent.value("user_0_passwd"), c.passwd) << what;
        EXPECT_EQ(get_user("alice")->has_passwd, c.has_after) << what;
    }
}

TEST_F(UserWriting, ExpiryAndAgeingValuesTravelOnlyWhenSwitchedOn)
{
    install_two_users();
    command_recorder recorder;
    user_editor_ptr off = edit_user("alice");
    off->enable_expire = 0;
    // A disable date of 0 with expiry off is not sent, and the registry keeps -1, so a later
    // editor reads expiry as off.
    off->user->account_disable_date = 0;  // what the editor reads back when off
    off->enable_passwd_expire = 0;
    ASSERT_EQ(update_user(off.get()), 1);
    const recorded_command &a = recorder.commands.back();
    EXPECT_EQ(a.value("user_0_enable_expire"), "false");
    EXPECT_EQ(a.value("user_0_account_disable_date"), null);
    EXPECT_EQ(a.value("user_0_passwd_experation"), "false");
    EXPECT_EQ(a.value("user_0_may_update_days"), null);
    // The account has no expiry now, and the next change keeps it so.
    EXPECT_EQ(get_user("alice")->account_disable_date, -1);
    EXPECT_EQ(edit_user("alice")->enable_expire, 0);

    user_editor_ptr on = edit_user("bob");
    on->enable_expire = 1;
    // With both switches on, each value travels in decimal and account_lock as "true"; the
    // registry keeps the date 20000.
    on->user->account_disable_date = 20000;
    on->enable_passwd_expire = 1;
    on->user->may_update_days = 1;
    on->user->must_update_days = 90;
    on->user->warning_expire_days = 7;
    on->user->passwd_expire_days = 3;
    on->user->account_lock = 1;
    ASSERT_EQ(update_user(on.get()), 1);
    const recorded_command &b = recorder.commands.back();
    EXPECT_EQ(b.value("user_0_enable_expire"), "true");
    EXPECT_EQ(b.value("user_0_account_disable_date"), "20000");
    EXPECT_EQ(b.value("user_0_passwd_experation"), "true");
    EXPECT_EQ(b.value("user_0_may_update_days"), "1");
    EXPECT_EQ(b.value("user_0_must_update_days"), "90");
    EXPECT_EQ(b.value("user_0_warning_expire_days"), "7");
    EXPECT_EQ(b.value("user_0_passwd_expire_days"), "3");
    EXPECT_EQ(b.value("user_0_account_lock"), "true");
    EXPECT_EQ(get_user("bob")->account_disable_date, 20000);
}

TEST_F(UserWriting, LongListsAndFullNamesAreSentWhole)
{
    std::vector<std::string> groups;
    // 200 names of 24 to 26 characters each, plus commas, make a list of about 5000 bytes;
    // together with the 3000-character full name this shows that neither is cut at 1023 bytes.
    for (int i = 0; i < 200; ++i) groups.push_back("group_with_a_long_name_" + std::to_string(i) + ":x:" +
                                                   std::to_string(2000 + i) + ":");
    install_accounts({}, groups);
    command_recorder recorder;
    const std::string full_name(3000, 'x');
    user_editor_ptr e = new_user("carol", full_name.c_str());
    e->auto_group = 0;
    for (int i = 0; i < 200; ++i) insert_group_to_user(e->user.get(), ("group_with_a_long_name_" + std::to_string(i)).c_str());
    ASSERT_EQ(update_user(e.get()), 1);
    EXPECT_EQ(recorder.commands.back().value("user_0_name"), "\"" + full_name + "\"");
    // Comparing lengths is enough here, since the test above already checks the order of the
    // groups.
    EXPECT_EQ(recorder.commands.back().value("user_0_groups").value_or("").size(),
              get_user("carol")->groups.joined().size());
    EXPECT_GT(get_user("carol")->groups.joined().size(), 1023u);
}

TEST_F(UserWriting, WriteGroupRecordGivesAnUnsetGidTheNextFreeOne)
{
    install_accounts({}, {"a:x:500:", "b:x:501:"});
    command_recorder recorder;
    // A new group has its gid unset; write_group_record gives it 502, one past b's 501, and sends
    // the members in the order they were inserted.
    group_ptr g = group_type_new();
    g->name = "fresh";
    insert_user_to_group(g.get(), "x");
    insert_user_to_group(g.get(), "y");
    ASSERT_EQ(write_group_record(g.get(), nullptr), 1);
    EXPECT_EQ(g->gid, 502);
    ASSERT_EQ(recorder.commands.size(), 1u);
    const table_t expected = {{"group_0_account", "fresh"}, {"group_0_new_account", null},
                              {"group_0_gid", "502"}, {"group_0_users", "x,y"}};
    EXPECT_EQ(recorder.commands[0].table, expected);
    // With no group it returns 1 and sends nothing.
    EXPECT_EQ(write_group_record(nullptr, nullptr), 1);
    EXPECT_EQ(recorder.commands.size(), 1u);
}

}  // namespace
