// A change whose command fails: nothing more of it is sent, the reason is
// reported, the registry is re-read from the account databases and the
// working copy is left as the caller gave it, so that sending it again
// completes the change.
#include <gtest/gtest.h>

#include <sstream>

#include "model/registry.h"
#include "store/account_script.h"
#include "store/change_outcome.h"
#include "store/writing.h"
#include "tests/store/writing_fixture.h"

using writing_fixture::command_recorder;
using writing_fixture::registry_view;

namespace {

// Flattens the editor and its user into one string, so one equality check shows whether a send
// changed the working copy; absent optionals print as (null), and the user part is left out when
// there is no user.
std::string editor_view(const user_editor_type &e)
{
    std::ostringstream s;
    s << e.manually_uid << e.auto_group << e.is_administrator << " " << e.password.value_or("(null)") << " "
      << e.old_name.value_or("(null)");
    if (e.user)
        s << " " << e.user->name.value_or("(null)") << " " << e.user->uid << " " << e.user->gid << " "
          << e.user->primary_group.value_or("(null)") << " " << e.user->groups.joined() << " "
          << e.user->has_passwd;
    return s.str();
}

std::string editor_view(const group_editor_type &e)
{
    std::ostringstream s;
    s << e.manually_gid << " " << e.old_name.value_or("(null)");
    if (e.group) s << " " << e.group->name.value_or("(null)") << " " << e.group->gid << " " << e.group->users.joined();
    return s.str();
}

// Counts the recorded commands whose line equals command_line exactly; the comparison is by
// content, so a cmd_ constant matches each command sent with that line.
int count_of(const command_recorder &r, const char *command_line)
{
    int n = 0;
    for (const auto &c : r.commands) n += c.command_line == command_line;
    return n;
}

class FailedChange : public writing_fixture::account_files_test {
protected:
    // alice and carol have staff (100) as their primary group and bob is its one listed member, so
    // giving staff a new gid sends one update-users for each primary member, two in all.
    void SetUp() override
    {
        account_files_test::SetUp();
        install_accounts({"alice:x:500:100:Alice:/home/alice:/bin/bash",
                          "carol:x:502:100:Carol:/home/carol:/bin/bash",
                          "bob:x:501:501:Bob:/home/bob:/bin/bash"},
                         {"staff:x:100:bob", "bob:x:501:", "audio:x:29:alice"});
        // Another tool adds an account after loading: only a re-read shows it.
        append_accounts({"zed:x:900:900::/home/zed:/bin/sh"}, {"zed:x:900:"});
    }
};

TEST_F(FailedChange, UserChangeStopsAtTheFailedCommandAndCanBeSentAgain)
{
    user_editor_ptr e = user_editor_type_new(nullptr);
    e->user->name = "dave";
    e->password = "typed secret";
    insert_group_to_user(e->user.get(), "audio");
    const std::string given = editor_view(*e);
    {
        // This recorder lives only in the block, so its destructor clears the write hook before
        // the second recorder installs its own; the other way round, the first destructor would
        // unhook the second.
        command_recorder recorder;
        // fail_at 2 fails the second command, so update_user must stop there with exactly two
        // commands recorded.
        recorder.fail_at = 2;
        EXPECT_EQ(update_user(e.get()), 0);
        EXPECT_EQ(recorder.commands.size(), 2u) << "commands were sent after the failure";
        EXPECT_EQ(last_change_outcome().status, change_status::failed);
        EXPECT_EQ(last_change_outcome().reason, recorder.fail_reason);
    }
    // The editor reads as it did before the call, typed password included.
    EXPECT_EQ(editor_view(*e), given);
    // zed was written to the files only after loading, so finding it proves the registry was
    // re-read; the recorder runs no script, so the files never gained a group dave.
    EXPECT_NE(get_user("zed"), nullptr) << "the registry was not re-read";
    EXPECT_EQ(get_group("dave"), nullptr) << "the registry keeps a group that was not stored";

    command_recorder recorder;
    // The unchanged working copy is sent again under a recorder that fails nothing, and this time
    // the change goes through.
    ASSERT_EQ(update_user(e.get()), 1);
    EXPECT_EQ(last_change_outcome().status, change_status::applied);
    EXPECT_NE(get_user("dave"), nullptr);
    EXPECT_EQ(recorder.commands.back().command_line, cmd_update_users);
}

TEST_F(FailedChange, FailedUpdateUsersLeavesTheTypedPasswordAndTheRecord)
{
    user_editor_ptr e = user_editor_type_new(get_user("alice"));
    e->password = "new secret";
    e->user->name = "alicia";
    const std::string given = editor_view(*e);
    command_recorder recorder;
    // Only the first command whose line ends in update-users fails, so the earlier steps succeed
    // and the chain breaks at that command.
    recorder.fail_command_word = "update-users";
    recorder.fail_reason = "chpasswd: cannot lock /etc/shadow";
    EXPECT_EQ(update_user(e.get()), 0);
    EXPECT_EQ(recorder.commands.back().command_line, cmd_update_users);
    EXPECT_EQ(last_change_outcome().reason, "chpasswd: cannot lock /etc/shadow");
    EXPECT_EQ(editor_view(*e), given);
    EXPECT_NE(get_user("alice"), nullptr);
    EXPECT_EQ(get_user("alicia"), nullptr);
}

TEST_F(FailedChange, GroupChangeStopsAtTheFirstFailedMemberAndCanBeSentAgain)
{
    group_editor_ptr e = group_editor_type_new(get_group("staff"));
    e->group->name = "team";
    e->group->gid = 120;
    const std::string given = editor_view(*e);
    {
        command_recorder recorder;
        // record_hook clears fail_command_word on its first match, so only one command fails; a
        // count of one update-users shows the second primary member was never sent.
        recorder.fail_command_word = "update-users";
        EXPECT_EQ(update_group(e.get()), 0);
        EXPECT_EQ(count_of(recorder, cmd_update_users), 1) << "members were sent after a failed one";
        EXPECT_EQ(recorder.commands.back().command_line, cmd_update_users);
        EXPECT_EQ(last_change_outcome().status, change_status::failed);
        EXPECT_EQ(last_change_outcome().reason, recorder.fail_reason);
    }
    EXPECT_EQ(editor_view(*e), given);
    EXPECT_NE(get_user("zed"), nullptr) << "the registry was not re-read";
    ASSERT_NE(get_group("staff"), nullptr);
    // staff keeps gid 100 because the re-read sees files the recorder never changed.
    EXPECT_EQ(get_group("staff")->gid, 100);

    command_recorder recorder;
    // Sent again whole: alice and carol, the primary members, get the new gid 120, while bob, only
    // listed in the group, keeps his own 501.
    ASSERT_EQ(update_group(e.get()), 1);
    EXPECT_EQ(count_of(recorder, cmd_update_users), 2);
    EXPECT_EQ(get_user("alice")->gid, 120);
    EXPECT_EQ(get_user("carol")->gid, 120);
    EXPECT_EQ(get_user("bob")->gid, 501);
}

TEST_F(FailedChange, FailedGroupCommandLeavesTheWorkingCopy)
{
    group_editor_ptr e = group_editor_type_new(get_group("audio"));
    e->group->name = "sound";
    insert_user_to_group(e->group.get(), "bob");
    const std::string given = editor_view(*e);
    command_recorder recorder;
    // The very first command fails, so neither the rename nor the new member reaches the registry.
    recorder.fail_at = 1;
    EXPECT_EQ(update_group(e.get()), 0);
    EXPECT_EQ(recorder.commands.size(), 1u);
    EXPECT_EQ(editor_view(*e), given);
    EXPECT_NE(get_group("audio"), nullptr);
    EXPECT_EQ(get_group("sound"), nullptr);
    EXPECT_FALSE(get_user("bob")->groups.contains("sound"));
}

TEST_F(FailedChange, FailedNewGroupKeepsItsUnsetGid)
{
    // A new group's gid starts unset; editor_view prints it, so a gid picked during the failed
    // send and kept would show up in the comparison.
    group_editor_ptr e = group_editor_type_new(nullptr);
    e->group->name = "video";
    insert_user_to_group(e->group.get(), "bob");
    const std::string given = editor_view(*e);
    command_recorder recorder;
    recorder.fail_at = 1;
    EXPECT_EQ(update_group(e.get()), 0);
    EXPECT_EQ(editor_view(*e), given);
    EXPECT_EQ(get_group("video"), nullptr);
}

TEST_F(FailedChange, FailedDeletionsBringTheRecordsBack)
{
    command_recorder recorder;
    // remove_users sends a single command, so failing it fails the whole deletion, and the re-read
    // brings back alice and bob's staff membership.
    recorder.fail_at = 1;
    recorder.fail_reason = "userdel: user alice is currently used by process 4242";
    remove_users({"alice", "bob"});
    EXPECT_EQ(last_change_outcome().status, change_status::failed);
    EXPECT_EQ(last_change_outcome().reason, recorder.fail_reason);
    EXPECT_NE(get_user("alice"), nullptr);
    EXPECT_TRUE(get_group("staff")->users.contains("bob"));

    // The recorder counts across calls: the deletion above was command 1, so fail_at 2 fails the
    // one command remove_groups sends.
    recorder.fail_at = 2;
    remove_groups({"audio"});
    EXPECT_EQ(last_change_outcome().status, change_status::failed);
    EXPECT_NE(get_group("audio"), nullptr);
    // Group zed exists only in the files, so finding it shows the failed group deletion also
    // re-read the registry.
    EXPECT_NE(get_group("zed"), nullptr);
}

TEST_F(FailedChange, FailedWriteGroupRecordIsReported)
{
    command_recorder recorder;
    recorder.fail_at = 1;
    // An empty fail_reason is handed back as the reason, yet the reported outcome must still carry
    // a non-empty one.
    recorder.fail_reason = "";
    EXPECT_EQ(write_group_record(get_group("audio"), nullptr), 0);
    EXPECT_EQ(last_change_outcome().status, change_status::failed);
    EXPECT_FALSE(last_change_outcome().reason.empty()) << "a failure without a reason must still say so";
}

}  // namespace
