// A change is journalled as a whole before its first command is sent; a
// command that breaks off is sent once more, marked as resumed; a change the
// program could not see to its end is completed at the next start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "model/registry.h"
#include "store/account_script.h"
#include "store/change_journal.h"
#include "store/change_outcome.h"
#include "store/change_sending.h"
#include "store/writing.h"
#include "tests/store/writing_fixture.h"

using writing_fixture::command_recorder;
using writing_fixture::recorded_command;

namespace {

// Exit status the recorder gives a command killed by signal 9, following its 128 + signal rule;
// unlike the refusal status 1, it makes the step count as broken off.
constexpr int killed = 128 + 9;

// The table as the journal keeps it, for comparison with what was sent.
std::vector<std::pair<std::string, std::optional<std::string>>> entries_of(const recorded_command &c)
{
    return c.table;
}

std::vector<std::pair<std::string, std::optional<std::string>>> with_resumed(const recorded_command &c)
{
    auto entries = c.table;
    entries.emplace_back("resumed", "true");
    return entries;
}

// What a command does that gets as far as writing a file: the tools
// replace it.
void replace_group_file()
{
    // Copying and renaming over /etc/group keeps its content but makes it a new file; the tests
    // that do this on each command leave a change to complete, and the one that does not leaves
    // none.
    std::filesystem::copy_file("/etc/group", "/etc/group.next", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename("/etc/group.next", "/etc/group");
}

bool is_resumed(const recorded_command &c)
{
    const auto keys = c.keys();
    return std::find(keys.begin(), keys.end(), "resumed") != keys.end();
}

class ChangeJournal : public writing_fixture::account_files_test {
protected:
    void SetUp() override
    {
        account_files_test::SetUp();
        install_accounts({"alice:x:500:100:Alice:/home/alice:/bin/bash"}, {"staff:x:100:", "audio:x:29:alice"});
    }
    void TearDown() override
    {
        // The journal is removed before the databases are restored, so none outlives the test.
        remove_change_journal();
        account_files_test::TearDown();
    }

    // A new user with a private group who joins audio: four commands (the
    // private group, sent once more as a group the user joins, audio, the
    // user).
    static user_editor_ptr new_user_dave()
    {
        user_editor_ptr e = user_editor_type_new(nullptr);
        e->user->name = "dave";
        insert_group_to_user(e->user.get(), "audio");
        return e;
    }
};

TEST_F(ChangeJournal, WholePlanIsJournalledBeforeTheFirstCommandAndEachFinishedStepIsCounted)
{
    user_editor_ptr e = new_user_dave();
    command_recorder recorder;
    std::vector<std::size_t> done_seen;
    std::size_t steps_seen = 0;
    // Runs as each command is handed over, before it is stored: the journal already holds the
    // four-step plan, and done counts the finished steps, from 0 at the first command to 3 at the
    // last.
    recorder.on_command = [&](const recorded_command &) {
        std::string error;
        auto journal = read_change_journal(&error);
        ASSERT_TRUE(journal) << "no journal while a command runs: " << error;
        EXPECT_EQ(journal->plan.what, "addition of user dave");
        steps_seen = journal->plan.steps.size();
        done_seen.push_back(journal->done);
    };
    ASSERT_EQ(update_user(e.get()), 1) << last_change_outcome().reason;
    ASSERT_EQ(recorder.commands.size(), 4u);
    EXPECT_EQ(steps_seen, 4u);
    EXPECT_EQ(done_seen, (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_FALSE(has_interrupted_change()) << "the journal outlived a change that was sent whole";

    struct stat st {};
    ASSERT_EQ(stat(change_journal_dir().c_str(), &st), 0);
    // Only the owner may enter the journal directory.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(ChangeJournal, CommandKilledOnceIsSentAgainMarkedAsResumed)
{
    user_editor_ptr e = new_user_dave();
    command_recorder recorder;
    // Step 2 is killed once, so it is sent again, marked resumed, as the third command; steps 3
    // and 4 follow, five commands in all.
    recorder.fail_at = 2;
    recorder.fail_status = killed;
    ASSERT_EQ(update_user(e.get()), 1) << last_change_outcome().reason;
    ASSERT_EQ(recorder.commands.size(), 5u);
    EXPECT_EQ(recorder.commands[2].command_line, recorder.commands[1].command_line);
    EXPECT_EQ(entries_of(recorder.commands[2]), with_resumed(recorder.commands[1]));
    EXPECT_FALSE(is_resumed(recorder.commands[3])) << "a step that ran whole is not resumed";
    EXPECT_NE(get_user("dave"), nullptr);
    EXPECT_FALSE(has_interrupted_change());
}

TEST_F(ChangeJournal, RefusedCommandIsNotSentAgainAndLeavesNoJournal)
{
    user_editor_ptr e = new_user_dave();
    command_recorder recorder;
    // With the default status 1 the script refused, so the step is not sent again: the change
    // stops after two commands and leaves no journal.
    recorder.fail_at = 2;
    EXPECT_EQ(update_user(e.get()), 0);
    EXPECT_EQ(recorder.commands.size(), 2u);
    EXPECT_EQ(last_change_outcome().reason, recorder.fail_reason);
    EXPECT_FALSE(has_interrupted_change());
    // With no journal left, completion has nothing to report.
    EXPECT_EQ(complete_interrupted_change(), std::nullopt);
}

// The program goes on after a command that broke off twice; the next start
// completes the change from the step that broke off.
TEST_F(ChangeJournal, ChangeLeftUnfinishedIsCompletedAtTheNextStart)
{
    user_editor_ptr e = new_user_dave();
    std::vector<recorded_command> first_run;
    {
        command_recorder recorder;
        // Step 2 is killed and so is its resend, so the run gives up after three commands, keeps
        // the journal and says the change will be completed.
        recorder.fail_at = 2;
        recorder.fail_times = 2;
        recorder.fail_status = killed;
        recorder.fail_reason = "update-groups was killed by signal SIGKILL";
        recorder.on_command = [](const recorded_command &) { replace_group_file(); };
        EXPECT_EQ(update_user(e.get()), 0);
        EXPECT_EQ(last_change_outcome().reason,
                  "update-groups was killed by signal SIGKILL The change was left unfinished; User Management "
                  "completes it the next time it starts.");
        first_run = recorder.commands;
    }
    ASSERT_EQ(first_run.size(), 3u);
    ASSERT_TRUE(has_interrupted_change());

    command_recorder recorder;
    // Completion sends step 2 again marked resumed, then steps 3 and 4 unmarked, the last being
    // dave's update-users; the journal is then gone, so a second call returns nullopt.
    EXPECT_EQ(complete_interrupted_change(), "An interrupted addition of user dave was completed.");
    ASSERT_EQ(recorder.commands.size(), 3u);
    EXPECT_EQ(entries_of(recorder.commands[0]), with_resumed(first_run[1]));
    EXPECT_FALSE(is_resumed(recorder.commands[1]));
    EXPECT_EQ(recorder.commands[2].command_line, cmd_update_users);
    EXPECT_EQ(recorder.commands[2].value("user_0_account"), "dave");
    EXPECT_FALSE(has_interrupted_change());
    EXPECT_EQ(complete_interrupted_change(), std::nullopt) << "completed twice";
}

TEST_F(ChangeJournal, CompletionThatFailsSaysWhyAndIsNotTriedAgain)
{
    user_editor_ptr e = new_user_dave();
    {
        command_recorder recorder;
        // Step 1 is killed twice, so the journal is kept; the completion's first command is then
        // refused with status 1.
        recorder.fail_at = 1;
        recorder.fail_times = 2;
        recorder.fail_status = killed;
        recorder.on_command = [](const recorded_command &) { replace_group_file(); };
        EXPECT_EQ(update_user(e.get()), 0);
    }
    {
        command_recorder recorder;
        recorder.fail_at = 1;
        recorder.fail_reason = "gid 500 belongs to group 'other' already";
        EXPECT_EQ(complete_interrupted_change(),
                  "An interrupted addition of user dave could not be completed: gid 500 belongs to group 'other' "
                  "already");
    }
    // The journal is dropped after a failed completion too.
    EXPECT_FALSE(has_interrupted_change());
}

// Commands that found nothing to do write no file either.
TEST_F(ChangeJournal, FailureBeforeAnyFileChangedLeavesNothingToComplete)
{
    user_editor_ptr e = new_user_dave();
    command_recorder recorder;
    // Status 2 also counts as broken off, so step 3 is sent again and four commands are recorded,
    // yet no journal is left and the reason is passed on unchanged.
    recorder.fail_at = 3;
    recorder.fail_times = 2;
    recorder.fail_status = 2;
    recorder.fail_reason = "groupadd: cannot open /etc/group";
    EXPECT_EQ(update_user(e.get()), 0);
    EXPECT_EQ(recorder.commands.size(), 4u) << "the failed command was not sent once more";
    EXPECT_EQ(last_change_outcome().reason, "groupadd: cannot open /etc/group");
    EXPECT_FALSE(has_interrupted_change());
}

TEST_F(ChangeJournal, DeletionIsJournalledWithTheNamesItDeletes)
{
    command_recorder recorder;
    recorder.on_command = [](const recorded_command &) {
        std::string error;
        auto journal = read_change_journal(&error);
        ASSERT_TRUE(journal) << error;
        // Seven names: the first five are listed and the other two are counted.
        EXPECT_EQ(journal->plan.what, "deletion of users alice, a1, a2, a3, a4 and 2 more");
    };
    remove_users({"alice", "a1", "a2", "a3", "a4", "a5", "a6"});
    EXPECT_EQ(last_change_outcome().status, change_status::applied);
    EXPECT_EQ(recorder.commands.size(), 1u);
}

TEST_F(ChangeJournal, UnreadableJournalIsReportedAndRemoved)
{
    // The directory may already exist; either way it is private.
    ASSERT_EQ(mkdir(change_journal_dir().c_str(), 0700) == 0 || errno == EEXIST, true);
    std::ofstream(change_journal_dir() + "/journal") << "not a journal";
    ASSERT_TRUE(has_interrupted_change());
    command_recorder recorder;
    auto told = complete_interrupted_change();
    ASSERT_TRUE(told);
    EXPECT_NE(told->find("A record of an interrupted change could not be read"), std::string::npos) << *told;
    EXPECT_TRUE(recorder.commands.empty());
    EXPECT_FALSE(has_interrupted_change());
}

// A journal directory others may enter could leak the hashes it holds:
// nothing is sent.
TEST_F(ChangeJournal, ChangeIsRefusedWhenItCannotBeJournalled)
{
    ASSERT_EQ(mkdir(change_journal_dir().c_str(), 0700) == 0 || errno == EEXIST, true);
    // With the directory open to others, update_user sends nothing and says nothing was changed;
    // 0700 is set again right after the call, so the directory is private for teardown.
    ASSERT_EQ(chmod(change_journal_dir().c_str(), 0755), 0);
    user_editor_ptr e = new_user_dave();
    command_recorder recorder;
    EXPECT_EQ(update_user(e.get()), 0);
    chmod(change_journal_dir().c_str(), 0700);
    EXPECT_TRUE(recorder.commands.empty());
    EXPECT_NE(last_change_outcome().reason.find("Nothing was changed"), std::string::npos)
        << last_change_outcome().reason;
}

}  // namespace
