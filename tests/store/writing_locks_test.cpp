// Locks that another program holds on the account files: a change waits for
// them a bounded time, once, and then goes on or stops with a message that
// names the holder; a lock file of a dead process does not hold anything.
#include <gtest/gtest.h>
#include <shadow.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "model/registry.h"
#include "store/account_file_locks.h"
#include "store/change_outcome.h"
#include "store/change_sending.h"
#include "store/writing.h"
#include "tests/store/writing_fixture.h"

using writing_fixture::command_recorder;
using writing_fixture::recorded_command;

namespace {

// A process of its own that takes the shadow lock (as vipw or any
// shadow-utils tool does) and keeps it for hold_ms, or until released.
class lock_holder {
public:
    // Returns only once the child has reported whether lckpwdf succeeded, so locked() can be
    // checked at once; if either pipe cannot be made, no child is started and locked() stays
    // false.
    explicit lock_holder(int hold_ms)
    {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(release[1]);
            char c = lckpwdf() == 0 ? 'y' : 'n';
            if (write(ready[1], &c, 1) != 1) _exit(1);
            // hold_ms is split into seconds and microseconds: 1500 gives {1, 500000}.
            struct timeval tv {hold_ms / 1000, (hold_ms % 1000) * 1000};
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(release[0], &fds);
            // Ends on the timeout, or when the release end turns readable, which happens when the
            // parent's write end closes; the lock goes when the child exits.
            select(release[0] + 1, &fds, nullptr, nullptr, &tv);
            // _exit keeps the forked copy from running the test program's exit handlers and static
            // destructors.
            _exit(0);
        }
        // Closing this unused write end lets the read below see end-of-file, and so give false, if
        // the child dies before it reports.
        close(ready[1]);
        close(release[0]);
        release_fd_ = release[1];
        char c = 0;
        locked_ = read(ready[0], &c, 1) == 1 && c == 'y';
        close(ready[0]);
    }
    // The release end is closed first so the child wakes early; waiting before that would last the
    // whole hold time. waitpid then reaps the child, so the lock is free for whatever runs next.
    ~lock_holder()
    {
        if (release_fd_ >= 0) close(release_fd_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    bool locked() const { return locked_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int release_fd_ = -1;
    bool locked_ = false;
};

// Each test starts from one user, alice, whose primary group is staff.
class AccountFileLocks : public writing_fixture::account_files_test {
protected:
    void SetUp() override
    {
        account_files_test::SetUp();
        install_accounts({"alice:x:500:100:Alice:/home/alice:/bin/bash"}, {"staff:x:100:"});
    }
    void TearDown() override
    {
        // A test lowers the wait limit, which is state shared across tests, and a test leaves
        // /etc/shadow.lock behind; both are reset here for the next test.
        set_account_files_wait_limit(std::chrono::seconds(30));
        unlink("/etc/shadow.lock");
        account_files_test::TearDown();
    }

    // An editor whose only change is alice's full name, which still has to go through the account
    // files.
    static user_editor_ptr renamed_alice()
    {
        user_editor_ptr e = user_editor_type_new(get_user("alice"));
        e->user->full_name = "Alice Liddell";
        return e;
    }
};

TEST_F(AccountFileLocks, ChangeWaitsForTheShadowLockAndThenGoesOn)
{
    // Held for 1.5 seconds, so update_user must wait for the release and then go on.
    lock_holder holder(1500);
    ASSERT_TRUE(holder.locked());
    // The holder is reported as soon as the child has the lock, before any change is tried.
    auto seen = account_files_holder();
    ASSERT_TRUE(seen);
    // The holder is a fork of this test: its command name is this program's.
    EXPECT_EQ(*seen, "process " + std::to_string(holder.pid()) + " (test_writing), which holds /etc/.pwd.lock");

    user_editor_ptr e = renamed_alice();
    command_recorder recorder;
    // Starts non-null, so a change that sends no command at all fails the check at the end; each
    // recorded command replaces it with the holder seen at that moment.
    std::optional<std::string> holder_at_send = "not sent";
    recorder.on_command = [&](const recorded_command &) { holder_at_send = account_files_holder(); };
    ASSERT_EQ(update_user(e.get()), 1) << last_change_outcome().reason;
    EXPECT_EQ(holder_at_send, std::nullopt) << "a command was sent while another program held the lock";
}

TEST_F(AccountFileLocks, LockHeldPastTheLimitStopsTheChangeBeforeAnythingIsSent)
{
    set_account_files_wait_limit(std::chrono::milliseconds(300));
    // Held for 20 seconds, far past the 300-millisecond limit set above.
    lock_holder holder(20000);
    ASSERT_TRUE(holder.locked());
    user_editor_ptr e = renamed_alice();
    command_recorder recorder;
    EXPECT_EQ(update_user(e.get()), 0);
    // No command was recorded, so the change stopped before sending.
    EXPECT_TRUE(recorder.commands.empty());
    const std::string &reason = last_change_outcome().reason;
    EXPECT_NE(reason.find("The account files are locked by process " + std::to_string(holder.pid())),
              std::string::npos) << reason;
    EXPECT_NE(reason.find("which holds /etc/.pwd.lock, which did not release them within 1 second. Nothing was changed."),
              std::string::npos) << reason;
    EXPECT_FALSE(has_interrupted_change());
    EXPECT_EQ(get_user("alice")->full_name, "Alice");
}

TEST_F(AccountFileLocks, LockFileOfALiveProcessHoldsAndOneOfADeadProcessDoesNot)
{
    // The child sleeps until it is killed, which gives a live pid that holds no real lock.
    pid_t child = fork();
    if (child == 0) {
        pause();
        _exit(0);
    }
    // A lock file in the form shadow-utils writes: the holder's pid as text.
    std::ofstream("/etc/shadow.lock") << child;
    auto seen = account_files_holder();
    ASSERT_TRUE(seen);
    EXPECT_NE(seen->find("process " + std::to_string(child)), std::string::npos) << *seen;
    EXPECT_NE(seen->find("which holds /etc/shadow.lock"), std::string::npos) << *seen;

    kill(child, SIGKILL);
    // Reaped as well as killed, because until waitpid a zombie still answers to its pid.
    waitpid(child, nullptr, 0);
    EXPECT_EQ(account_files_holder(), std::nullopt) << "a stale lock file counts as held";
    user_editor_ptr e = renamed_alice();
    command_recorder recorder;
    // The stale lock file stays until TearDown, yet the change goes through.
    EXPECT_EQ(update_user(e.get()), 1) << last_change_outcome().reason;
}

}  // namespace
