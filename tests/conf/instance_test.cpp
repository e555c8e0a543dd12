// chech_proc: one instance per lock, stale files, and files planted at the
// path by someone else.  Each test uses its own path, since a lock taken by
// this process is held until it ends.
#include "conf/conf.h"
#include "tests/conf/conf_test_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// How another process takes the lock: as this program does, or by hand
// (flock on the file opened for reading, as the flock tool does it).
enum class taker { instance, flock_by_hand };

// Another process that takes the lock and keeps it until released or killed;
// as_nobody: it runs as uid/gid 65534.
class other_instance {
public:
    explicit other_instance(const std::string &path, bool as_nobody = false, taker how = taker::instance)
    {
        int to_parent[2], to_child[2];
        if (pipe(to_parent) != 0 || pipe(to_child) != 0)
            ADD_FAILURE() << "pipe";
        pid_ = fork();
        if (pid_ == 0) {
            close(to_parent[0]);
            close(to_child[1]);
            if (as_nobody && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(2);
            bool taken = how == taker::instance
                             ? chech_proc(path.c_str()) == 0
                             : flock(open(path.c_str(), O_RDONLY), LOCK_EX | LOCK_NB) == 0;
            char result = taken ? '0' : '1';
            (void)!write(to_parent[1], &result, 1);
            char ignored;
            (void)!read(to_child[0], &ignored, 1);  // until the test lets go
            _exit(0);
        }
        close(to_parent[1]);
        close(to_child[0]);
        release_ = to_child[1];
        char result = '?';
        (void)!read(to_parent[0], &result, 1);
        close(to_parent[0]);
        got_lock_ = result == '0';
    }
    ~other_instance() { end(SIGKILL); }

    bool got_lock() const { return got_lock_; }
    pid_t pid() const { return pid_; }

    // Ends the process: 0 lets it exit normally, a signal kills it (a crash).
    void end(int sig)
    {
        if (pid_ <= 0)
            return;
        if (sig)
            kill(pid_, sig);
        close(release_);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool got_lock_ = false;
};

TEST(conf_instance, first_instance_creates_a_root_owned_file_and_holds_the_lock)
{
    conf_test_dir dir;
    std::string path = dir.file("user_applet.proc.id");
    mode_t old_umask = umask(077);
    EXPECT_EQ(chech_proc(path.c_str()), 0);
    umask(old_umask);

    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(dir.read("user_applet.proc.id"), std::to_string(getpid()) + "\n");

    EXPECT_EQ(chech_proc(path.c_str()), 0) << "asking again from the same process";
    other_instance second(path);
    EXPECT_FALSE(second.got_lock());
}

TEST(conf_instance, second_instance_is_refused_while_the_first_lives_and_not_after_it_died)
{
    conf_test_dir dir;
    std::string path = dir.file("user_applet.proc.id");
    other_instance first(path);
    ASSERT_TRUE(first.got_lock());
    EXPECT_EQ(dir.read("user_applet.proc.id"), std::to_string(first.pid()) + "\n");
    EXPECT_NE(chech_proc(path.c_str()), 0);

    first.end(SIGKILL);  // crashed: its file stays behind
    ASSERT_TRUE(dir.exists("user_applet.proc.id"));
    EXPECT_EQ(chech_proc(path.c_str()), 0);
    EXPECT_EQ(dir.read("user_applet.proc.id"), std::to_string(getpid()) + "\n");
}

TEST(conf_instance, stale_file_naming_a_dead_or_live_pid_does_not_block)
{
    for (std::string content : {std::to_string(getppid()) + "\n", std::string("1\n"),
                                std::string("99999999\n"), std::string("garbage\xff")}) {
        conf_test_dir dir;
        dir.write("user_applet.proc.id", content);
        EXPECT_EQ(chech_proc(dir.file("user_applet.proc.id").c_str()), 0) << content;
        EXPECT_EQ(dir.read("user_applet.proc.id"), std::to_string(getpid()) + "\n");
    }
}

// What is found at the path is root's file only when it is a plain file with
// one name owned by root.  Whatever else was planted there loses its name to
// a fresh file of root's; what it pointed to is never opened or written.
bool is_fresh_root_file(conf_test_dir &dir, const std::string &name)
{
    struct stat st;
    return lstat(dir.file(name).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0 &&
           st.st_nlink == 1 && dir.read(name) == std::to_string(getpid()) + "\n";
}

TEST(conf_instance, planted_symbolic_link_is_replaced_and_its_target_never_written)
{
    conf_test_dir dir;
    dir.write("precious", "root:x:0:0:do not touch\n");
    std::string path = dir.file("user_applet.proc.id");
    ASSERT_EQ(symlink(dir.file("precious").c_str(), path.c_str()), 0);
    EXPECT_EQ(chech_proc(path.c_str()), 0);
    EXPECT_EQ(dir.read("precious"), "root:x:0:0:do not touch\n");
    EXPECT_TRUE(is_fresh_root_file(dir, "user_applet.proc.id"));

    // A dangling link must not make its target come into being either.
    conf_test_dir dangling;
    std::string link = dangling.file("user_applet.proc.id");
    ASSERT_EQ(symlink(dangling.file("created-through-link").c_str(), link.c_str()), 0);
    EXPECT_EQ(chech_proc(link.c_str()), 0);
    EXPECT_FALSE(dangling.exists("created-through-link"));
    EXPECT_TRUE(is_fresh_root_file(dangling, "user_applet.proc.id"));
}

// chech_proc run by a process of uid/gid 65534: its result, or -1.
int chech_proc_as_nobody(const std::string &path)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        _exit(chech_proc(path.c_str()) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) < 2 ? WEXITSTATUS(status) : -1;
}

// The check runs before the root check at start-up, so a user who is not
// root must get through it to be told that they may not use the program --
// without leaving a file behind that would stand in root's way.
TEST(conf_instance, user_who_is_not_root_passes_and_creates_nothing)
{
    conf_test_dir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
    EXPECT_EQ(chech_proc_as_nobody(dir.file("none.proc.id")), 0);
    EXPECT_FALSE(dir.exists("none.proc.id"));

    dir.write("roots.proc.id", "1\n", 0644);  // left by root's last run
    EXPECT_EQ(chech_proc_as_nobody(dir.file("roots.proc.id")), 0);
    EXPECT_EQ(dir.read("roots.proc.id"), "1\n");

    dir.write("other.proc.id", "1\n", 0666);
    ASSERT_EQ(chown(dir.file("other.proc.id").c_str(), 65533, 65533), 0);
    EXPECT_EQ(chech_proc_as_nobody(dir.file("other.proc.id")), 0);

    // While root's instance runs, the answer is "another instance runs".
    other_instance first(dir.file("held.proc.id"));
    ASSERT_TRUE(first.got_lock());
    EXPECT_EQ(chech_proc_as_nobody(dir.file("held.proc.id")), 1);
}

// Whether a process of uid/gid 65534 can open path for reading (and so lock it).
bool nobody_can_open(const std::string &path)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        _exit(open(path.c_str(), O_RDONLY | O_NOFOLLOW) >= 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Root's instance file lives in a directory of root's that nobody else may
// enter: root makes it when missing, a user who is not root never does, and
// no other user can open the file there, let alone hold a lock on it.
TEST(conf_instance, root_makes_a_closed_directory_that_no_other_user_can_reach)
{
    conf_test_dir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
    const std::string path = dir.file("user_applet/instance");
    EXPECT_EQ(chech_proc_as_nobody(path), 0);
    EXPECT_FALSE(dir.exists("user_applet")) << "made by a user who is not root";
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);

    EXPECT_EQ(chech_proc(path.c_str()), 0);
    struct stat st;
    ASSERT_EQ(lstat(dir.file("user_applet").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_TRUE(is_fresh_root_file(dir, "user_applet/instance"));

    EXPECT_FALSE(nobody_can_open(path));
    EXPECT_EQ(chech_proc_as_nobody(path), 0) << "a user who is not root goes on to be refused";
    other_instance second(path);
    EXPECT_FALSE(second.got_lock()) << "a second instance of root's";
}

// A directory in the file's place that is not root's alone is refused, and
// nothing is made in it or in what it points to.
TEST(conf_instance, directory_that_is_not_roots_alone_is_refused_untouched)
{
    struct plant {
        const char *what;
        void (*make)(conf_test_dir &dir, const std::string &at);
    };
    const plant plants[] = {
        {"symbolic link to a directory of root's",
         [](conf_test_dir &dir, const std::string &at) {
             ASSERT_EQ(mkdir(dir.file("target").c_str(), 0700), 0);
             ASSERT_EQ(symlink(dir.file("target").c_str(), at.c_str()), 0);
         }},
        {"dangling symbolic link",
         [](conf_test_dir &dir, const std::string &at) {
             ASSERT_EQ(symlink(dir.file("target").c_str(), at.c_str()), 0);
         }},
        {"regular file",
         [](conf_test_dir &, const std::string &at) {
             int fd = open(at.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
             ASSERT_GE(fd, 0);
             close(fd);
         }},
        {"directory of another user's",
         [](conf_test_dir &, const std::string &at) {
             ASSERT_EQ(mkdir(at.c_str(), 0700), 0);
             ASSERT_EQ(chown(at.c_str(), 65534, 65534), 0);
         }},
        {"directory everyone may write to",
         [](conf_test_dir &, const std::string &at) {
             ASSERT_EQ(mkdir(at.c_str(), 0700), 0);
             ASSERT_EQ(chmod(at.c_str(), 0777), 0);
         }},
    };
    for (const plant &p : plants) {
        conf_test_dir dir;
        const std::string at = dir.file("user_applet");
        p.make(dir, at);
        struct stat before{}, after{};
        ASSERT_EQ(lstat(at.c_str(), &before), 0);
        EXPECT_NE(chech_proc((at + "/instance").c_str()), 0) << p.what;
        ASSERT_EQ(lstat(at.c_str(), &after), 0) << p.what;
        EXPECT_EQ(after.st_ino, before.st_ino) << p.what;
        EXPECT_EQ(after.st_mode, before.st_mode) << p.what;
        EXPECT_FALSE(dir.exists("user_applet/instance")) << p.what;
        EXPECT_FALSE(dir.exists("target/instance")) << p.what;
    }
}

// Root's file can be read by everyone, so anyone can lock it.  A user who
// asks never keeps the lock, and a lock that another user's process holds
// does not count: root's instance takes a fresh file.
TEST(conf_instance, another_users_lock_does_not_keep_root_out)
{
    for (const taker how : {taker::instance, taker::flock_by_hand}) {
        conf_test_dir dir;
        ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
        const std::string path = dir.file("user_applet.proc.id");
        other_instance(path).end(0);  // root's last run leaves its file
        other_instance user(path, true, how);
        ASSERT_TRUE(user.got_lock());
        EXPECT_EQ(chech_proc(path.c_str()), 0) << (how == taker::instance ? "asked" : "locked by hand");
        EXPECT_TRUE(is_fresh_root_file(dir, "user_applet.proc.id"));
        other_instance second(path);
        EXPECT_FALSE(second.got_lock()) << "root's own instance still counts";
    }
}

TEST(conf_instance, file_that_cannot_be_trusted_is_replaced_without_touching_what_it_names)
{
    {
        conf_test_dir dir;  // a file another user planted to keep root out
        dir.write("user_applet.proc.id", "12345\n");
        ASSERT_EQ(chown(dir.file("user_applet.proc.id").c_str(), 65534, 65534), 0);
        EXPECT_EQ(chech_proc(dir.file("user_applet.proc.id").c_str()), 0);
        EXPECT_TRUE(is_fresh_root_file(dir, "user_applet.proc.id"));
    }
    {
        conf_test_dir dir;  // a second name of another root-owned file
        dir.write("shadow", "root:*:19000::::::\n", 0600);
        ASSERT_EQ(link(dir.file("shadow").c_str(), dir.file("user_applet.proc.id").c_str()), 0);
        EXPECT_EQ(chech_proc(dir.file("user_applet.proc.id").c_str()), 0);
        EXPECT_EQ(dir.read("shadow"), "root:*:19000::::::\n");
        EXPECT_TRUE(is_fresh_root_file(dir, "user_applet.proc.id"));
    }
    {
        conf_test_dir dir;  // not a regular file
        ASSERT_EQ(mkfifo(dir.file("user_applet.proc.id").c_str(), 0644), 0);
        EXPECT_EQ(chech_proc(dir.file("user_applet.proc.id").c_str()), 0);
        EXPECT_TRUE(is_fresh_root_file(dir, "user_applet.proc.id"));
    }
    {
        conf_test_dir dir;  // a directory, with something in it: moved aside
        ASSERT_EQ(mkdir(dir.file("user_applet.proc.id").c_str(), 0755), 0);
        dir.write("user_applet.proc.id/kept", "x");
        EXPECT_EQ(chech_proc(dir.file("user_applet.proc.id").c_str()), 0);
        EXPECT_TRUE(is_fresh_root_file(dir, "user_applet.proc.id"));
    }
    EXPECT_NE(chech_proc(""), 0);
    EXPECT_NE(chech_proc(nullptr), 0);
    conf_test_dir dir;
    EXPECT_NE(chech_proc(dir.file("missing/deeper/user_applet.proc.id").c_str()), 0);
}

}  // namespace
