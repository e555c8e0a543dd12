// update_group, remove_users and remove_groups: the commands and tables
// handed to the account script, and the registry afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/registry.h"
#include "store/account_script.h"
#include "store/change_outcome.h"
#include "store/writing.h"
#include "tests/store/writing_fixture.h"

using writing_fixture::command_recorder;
using writing_fixture::registry_view;

namespace {

class GroupWriting : public writing_fixture::account_files_test {
protected:
    // staff (100): alice (primary) and bob; audio (29): alice.
    void SetUp() override
    {
        // bob's private group, 501, is the highest gid installed, and grp500 has no members.
        account_files_test::SetUp();
        install_accounts({"alice:x:500:100:Alice:/home/alice:/bin/bash",
                          "bob:x:501:501:Bob:/home/bob:/bin/bash"},
                         {"staff:x:100:bob", "bob:x:501:", "audio:x:29:alice", "grp500:x:500:"});
    }

    // An unknown name records a failure but still returns an editor, built from null.
    static group_editor_ptr edit_group(const char *name)
    {
        group_type *g = get_group(name);
        EXPECT_NE(g, nullptr) << name;
        return group_editor_type_new(g);
    }
};

TEST_F(GroupWriting, RenameSendsOneCommandAndRenamesTheGroupInItsMembers)
{
    command_recorder recorder;
    group_editor_ptr e = edit_group("staff");
    e->group->name = "team";

    ASSERT_EQ(update_group(e.get()), 1);

    ASSERT_EQ(recorder.commands.size(), 1u);
    const auto &c = recorder.commands[0];
    EXPECT_EQ(c.command_line, cmd_update_groups);
    // One update-groups carries the old and new name, the unchanged gid and the members: bob,
    // listed in the group line, then alice, whose primary gid is 100.
    EXPECT_EQ(c.value("group_0_account"), "staff");
    EXPECT_EQ(c.value("group_0_new_account"), "team");
    EXPECT_EQ(c.value("group_0_gid"), "100");
    EXPECT_EQ(c.value("group_0_users"), "bob,alice");
    // On success the editor gives up its group, while the failure and clash tests expect it kept.
    EXPECT_EQ(e->group, nullptr);
    EXPECT_EQ(get_group("staff"), nullptr);
    EXPECT_EQ(get_user("alice")->primary_group, "team");
    for (const char *name : {"alice", "bob"}) {
        const membership_list &groups = get_user(name)->groups;
        EXPECT_FALSE(groups.contains("staff")) << name;
        std::string last;
        // Walks each member's list to its end, because team must be the last entry, not merely
        // present.
        for (const member_name group : groups) last = group;
        EXPECT_EQ(last, "team") << name;
    }
}

TEST_F(GroupWriting, NewGidRewritesOnlyPrimaryMembersAsUsers)
{
    command_recorder recorder;
    group_editor_ptr e = edit_group("staff");
    e->group->name = "team";
    e->group->gid = 120;

    ASSERT_EQ(update_group(e.get()), 1);

    // The new gid goes out with the group command; after it only alice, whose primary group is
    // staff, is sent as a user with gid 120, and bob keeps his own 501.
    EXPECT_EQ(recorder.commands.front().value("group_0_gid"), "120");
    std::vector<std::string> users_sent;
    for (const auto &c : recorder.commands)
        if (c.command_line == cmd_update_users) users_sent.push_back(c.value("user_0_account").value_or(""));
    EXPECT_EQ(users_sent, std::vector<std::string>{"alice"});
    EXPECT_EQ(recorder.commands.back().value("user_0_gid"), "120");
    EXPECT_EQ(get_user("alice")->gid, 120);
    EXPECT_EQ(get_user("bob")->gid, 501);
}

TEST_F(GroupWriting, UnchangedSaveNamesTheGroupTwice)
{
    command_recorder recorder;
    group_editor_ptr e = edit_group("audio");
    // An editor saved without edits still sends one update-groups, with new_account equal to
    // account rather than absent.
    ASSERT_EQ(update_group(e.get()), 1);
    ASSERT_EQ(recorder.commands.size(), 1u);
    EXPECT_EQ(recorder.commands[0].value("group_0_account"), "audio");
    EXPECT_EQ(recorder.commands[0].value("group_0_new_account"), "audio");
}

TEST_F(GroupWriting, NewGroupWithoutGidGetsTheNextFreeOne)
{
    command_recorder recorder;
    group_editor_ptr e = group_editor_type_new(nullptr);
    e->group->name = "video";
    insert_user_to_group(e->group.get(), "bob");
    // The new group's new_account key is present with a null value; its gid, 502, is one past
    // bob's 501, the highest installed.
    ASSERT_EQ(update_group(e.get()), 1);
    ASSERT_EQ(recorder.commands.size(), 1u);
    EXPECT_EQ(recorder.commands[0].value("group_0_account"), "video");
    EXPECT_EQ(recorder.commands[0].value("group_0_new_account"), std::nullopt);
    EXPECT_EQ(recorder.commands[0].value("group_0_gid"), "502");
    EXPECT_EQ(get_group("video")->gid, 502);
    EXPECT_TRUE(get_user("bob")->groups.contains("video"));
}

TEST_F(GroupWriting, NameOrGidOfAnotherGroupIsRefusedWithNothingChanged)
{
    command_recorder recorder;
    const std::string before = registry_view();
    group_editor_ptr same_name = group_editor_type_new(nullptr);
    same_name->group->name = "audio";
    insert_user_to_group(same_name->group.get(), "bob");
    group_editor_ptr same_gid = group_editor_type_new(nullptr);
    // The second editor types gid 29, audio's gid, by hand.
    same_gid->manually_gid = 1;
    same_gid->group->name = "video";
    same_gid->group->gid = 29;
    insert_user_to_group(same_gid->group.get(), "bob");
    group_editor_ptr rename_onto = edit_group("audio");
    rename_onto->group->name = "staff";

    // Each clash is refused before any command is sent: update_group returns 0, the outcome is
    // clash and the editor keeps its group, and the registry view stays as before.
    for (group_editor_type *e : {same_name.get(), same_gid.get(), rename_onto.get()}) {
        EXPECT_EQ(update_group(e), 0) << *e->group->name;
        EXPECT_EQ(last_change_outcome().status, change_status::clash);
        EXPECT_NE(e->group, nullptr);
    }
    EXPECT_TRUE(recorder.commands.empty());
    EXPECT_EQ(registry_view(), before);
}

TEST_F(GroupWriting, MemberRemovedInTheEditorLeavesTheGroup)
{
    command_recorder recorder;
    group_editor_ptr e = edit_group("staff");
    // alice stays a member through her primary gid, so she is the only one listed once bob is
    // dropped.
    remove_user_from_group(e->group.get(), "bob");
    ASSERT_EQ(update_group(e.get()), 1);
    EXPECT_FALSE(get_user("bob")->groups.contains("staff"));
    EXPECT_TRUE(get_user("alice")->groups.contains("staff"));
    EXPECT_EQ(recorder.commands[0].value("group_0_users"), "alice");
}

TEST_F(GroupWriting, RemoveUsersSendsOneCommandForAllNames)
{
    command_recorder recorder;
    // ghost is unknown: it is still named, but only the known accounts get a uid_loaded entry, and
    // those come after all the account entries.
    remove_users({"alice", "bob", "ghost"});
    ASSERT_EQ(recorder.commands.size(), 1u);
    const auto &c = recorder.commands[0];
    EXPECT_EQ(c.command_line, cmd_delete_users);
    EXPECT_EQ(c.flag, 0);
    using entry = std::pair<std::string, std::optional<std::string>>;
    // With the uid each known account had when loaded: the script deletes
    // no account another program renumbered meanwhile.
    EXPECT_EQ(c.table, (std::vector<entry>{{"user_0_account", "alice"}, {"user_1_account", "bob"},
                                           {"user_2_account", "ghost"}, {"user_0_uid_loaded", "500"},
                                           {"user_1_uid_loaded", "501"}}));
    EXPECT_EQ(get_user("alice"), nullptr);
    EXPECT_EQ(get_user("bob"), nullptr);
    // The deleted users are also gone from every group's member list.
    for (const group_type *g : groups_list) {
        EXPECT_FALSE(g->users.contains("alice")) << *g->name;
        EXPECT_FALSE(g->users.contains("bob")) << *g->name;
    }
    EXPECT_NE(get_group("bob"), nullptr) << "a deleted user's private group stays";
    EXPECT_EQ(last_change_outcome().status, change_status::applied);
}

TEST_F(GroupWriting, RemoveGroupsSendsOneCommandForAllNames)
{
    command_recorder recorder;
    remove_groups({"grp500"});
    // An empty list sends nothing, for groups here and for users below, so the count stays at one.
    remove_groups({});
    ASSERT_EQ(recorder.commands.size(), 1u);
    EXPECT_EQ(recorder.commands[0].command_line, cmd_delete_groups);
    EXPECT_EQ(recorder.commands[0].flag, 0);
    using entry = std::pair<std::string, std::optional<std::string>>;
    EXPECT_EQ(recorder.commands[0].table,
              (std::vector<entry>{{"group_0_account", "grp500"}, {"group_0_gid_loaded", "500"}}));
    EXPECT_EQ(get_group("grp500"), nullptr);
    remove_users({});
    EXPECT_EQ(recorder.commands.size(), 1u);
}

}  // namespace
