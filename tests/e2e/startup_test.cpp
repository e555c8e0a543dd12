// Start-up of the real user_applet under Xvfb, in a private mount namespace:
// the refusal for a user who is not root, the single instance, and the main
// window filled from the account databases, closed with Escape.
#include <gtest/gtest.h>

#include <glib.h>
#include <grp.h>
#include <pwd.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "store/change_journal.h"

namespace {

// The refusal test records whether these paths exist before an unprivileged start and expects the
// same afterwards; its failure message names instance_file when the process exits before showing a
// window.
const char *const instance_dir = "/run/user_applet";
const char *const instance_file = "/run/user_applet/instance";
const char *const old_instance_file = "/tmp/user_applet.proc.id";

// lstat rather than stat: a dangling symbolic link at the path still counts as present, so any
// entry created at the path changes the answer.
bool exists(const char *path)
{
    struct stat st;
    return lstat(path, &st) == 0;
}

// An unset variable reads as "", which the fixture's assertions then reject: UA_APPLET must not be
// empty and USER_APPLET_SANDBOX must be "1".
std::string env(const char *name)
{
    const char *v = std::getenv(name);
    return v ? v : "";
}

// Runs a command to its end; its stdout, and its exit status in *status.
std::string run(const std::vector<std::string> &argv, int *status = nullptr)
{
    // g_spawn_sync wants a null-terminated char* array; the pointers borrow from the strings in
    // argv, which outlive the call.
    std::vector<char *> args;
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    gchar *out = nullptr;
    gint wait_status = -1;
    GError *error = nullptr;
    // Only stdout is captured; stderr goes to the test's own. On a spawn failure the test is
    // marked failed, *status is left as the caller set it and the result is empty.
    if (!g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                      nullptr, &wait_status, &error)) {
        ADD_FAILURE() << argv[0] << ": " << error->message;
        g_error_free(error);
        return {};
    }
    // A command ended by a signal reports -1, so callers comparing with 0 see it as a failure.
    if (status)
        *status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    std::string text = out ? out : "";
    g_free(out);
    return text;
}

// Empty lines are dropped: "a\n\nb\n" gives two entries and empty output gives none, so
// windows_titled returns an empty vector when nothing matches.
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}

// getline drops a trailing empty field, e.g. "U\tx\t" would give {"U","x"}; the extra push makes
// it {"U","x",""}. Empty fields in the middle survive ("a\t\tb" gives three), and an empty line
// gives no fields.
std::vector<std::string> split(const std::string &line, char sep)
{
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, sep))
        out.push_back(field);
    if (!line.empty() && line.back() == sep)
        out.push_back("");
    return out;
}

// X windows whose title is exactly title.
std::vector<std::string> windows_titled(const std::string &title)
{
    // xdotool --name takes a regular expression, so the title is anchored with ^ and $ to match
    // whole titles only; the result is one window id per output line.
    return lines(run({"xdotool", "search", "--name", "^" + title + "$"}));
}

// Polls every 50 ms and tries once more after the last sleep, so a condition met at the deadline
// still counts; a 10000 ms timeout allows up to 201 calls of ready.
bool wait_for(const std::function<bool()> &ready, int timeout_ms)
{
    for (int waited = 0; waited < timeout_ms; waited += 50) {
        if (ready())
            return true;
        g_usleep(50 * 1000);
    }
    return ready();
}

// A private X server for these tests.  Xvfb picks a free display itself
// (-displayfd), so starts that race with other test runs cannot end up on
// someone else's server; without an auth file it takes local clients of
// every user, the unprivileged start included.  -noreset: the server does
// not restart each time its last client leaves, so a client that connects
// just then is not turned away.
class private_display : public testing::Environment {
public:
    // Xvfb writes its display number and a newline to the descriptor named by -displayfd; the
    // number is read here and becomes DISPLAY for the whole test process.
    void SetUp() override
    {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::string fd = std::to_string(fds[1]);
        const gchar *argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                               "-nolisten", "tcp", "-noreset", nullptr};
        GError *error = nullptr;
        // The write end is kept at the same number in the child, so the number on the command line
        // is valid there.
        gint keep[] = {fds[1]};
        GSpawnFlags flags = GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                        G_SPAWN_STDERR_TO_DEV_NULL);
        ASSERT_TRUE(g_spawn_async_with_pipes_and_fds(nullptr, argv, nullptr, flags, nullptr, nullptr,
                                                     -1, -1, -1, keep, keep, 1, &server, nullptr,
                                                     nullptr, nullptr, &error))
            << error->message;
        // Closing the parent's copy of the write end makes the read below end at EOF if Xvfb exits
        // without writing.
        close(fds[1]);
        std::string number;
        char c;
        // One byte at a time up to the newline; a server that dies first leaves number empty,
        // which the next assertion reports.
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        // Every later child (xdpyinfo, xdotool, the applet) inherits this DISPLAY; XAUTHORITY is
        // removed so no client offers a cookie meant for another server.
        setenv("DISPLAY", (":" + number).c_str(), 1);
        unsetenv("XAUTHORITY");
        int status = -1;
        // The number can be reported before the server answers, so xdpyinfo is retried for up to
        // 10 s.
        ASSERT_TRUE(wait_for([&] { run({"xdpyinfo"}, &status); return status == 0; }, 10000))
            << "display :" << number << " does not answer";
    }
    void TearDown() override
    {
        // server stays 0 when SetUp failed before the spawn; with G_SPAWN_DO_NOT_REAP_CHILD the
        // child is reaped only by this waitpid.
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
    }

private:
    GPid server = 0;
};

// Registered during static initialisation, so gtest runs SetUp before the first test and TearDown
// after the last: all Startup tests share one server.
const auto *const display = testing::AddGlobalTestEnvironment(new private_display);

class Startup : public testing::Test {
protected:
    void SetUp() override
    {
        // The tests add accounts and write a journal under /var/lib, so they run only where the
        // environment marks the sandbox.
        ASSERT_EQ(env("USER_APPLET_SANDBOX"), "1") << "accounts are changed here: run in the sandbox";
        applet = env("UA_APPLET");
        ASSERT_FALSE(applet.empty());
        int status = -1;
        run({"xdpyinfo"}, &status);
        ASSERT_EQ(status, 0) << "display " << env("DISPLAY") << " does not answer";
        // A main window left open would break the window counts the tests check.
        ASSERT_TRUE(windows_titled("User Management").empty()) << "a main window is already open";
    }

    // exit_status with a timeout of 0 only reaps a child that has already ended; one still running
    // gets SIGTERM and up to 5 s, and one already reaped is answered from reaped.
    void TearDown() override
    {
        // Only the processes this test started.
        for (GPid pid : started)
            if (exit_status(pid, 0) == still_running) {
                kill(pid, SIGTERM);
                exit_status(pid, 5000);
            }
    }

    // extra_env entries replace inherited variables of the same name; everything else, DISPLAY
    // included, comes from the test process. A failed spawn returns 0 and is not recorded in
    // started.
    GPid start(const std::vector<std::string> &argv, const std::vector<std::pair<std::string, std::string>> &extra_env = {})
    {
        std::vector<char *> args;
        for (const auto &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        gchar **envp = g_get_environ();
        for (const auto &[k, v] : extra_env)
            envp = g_environ_setenv(envp, k.c_str(), v.c_str(), TRUE);
        GPid pid = 0;
        GError *error = nullptr;
        gboolean ok = g_spawn_async(nullptr, args.data(), envp,
                                    GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH),
                                    nullptr, nullptr, &pid, &error);
        g_strfreev(envp);
        if (!ok) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return 0;
        }
        started.push_back(pid);
        return pid;
    }

    // -1000 is outside 0..255 and outside the negated signal numbers, so it cannot be mistaken for
    // a real result.
    static constexpr int still_running = -1000;
    // Exit status of pid once it ends within timeout_ms; still_running if it
    // has not; -signal when killed by a signal.
    int exit_status(GPid pid, int timeout_ms)
    {
        // A pid can be waited for only once; later calls are answered from reaped, so TearDown and
        // repeated checks in a test get the same status.
        for (auto &r : reaped)
            if (r.first == pid)
                return r.second;
        int status = 0;
        for (int waited = 0;; waited += 50) {
            pid_t got = waitpid(pid, &status, WNOHANG);
            if (got == pid)
                break;
            // A timeout of 0 makes this a single non-blocking look; waitpid failing, e.g. for a
            // pid that is not a child, also reports still_running.
            if (got < 0 || waited >= timeout_ms)
                return still_running;
            g_usleep(50 * 1000);
        }
        // exit(3) gives 3 and SIGTERM gives -15.
        int result = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        reaped.emplace_back(pid, result);
        return result;
    }

    // windowfocus --sync waits until the window has the focus, so the key reaches that window and
    // not whatever had it before.
    void press(const std::string &window, const std::string &key)
    {
        run({"xdotool", "windowfocus", "--sync", window});
        run({"xdotool", "key", key});
    }

    std::string applet;
    std::vector<GPid> started;
    std::vector<std::pair<GPid, int>> reaped;
};

TEST_F(Startup, UserOtherThanRootSeesOnlyTheRefusalAndExitsZero)
{
    // Recorded first because the sandbox may already hold these from earlier runs; only a change
    // counts as a failure.
    const bool had_dir = exists(instance_dir), had_old_file = exists(old_instance_file);
    GPid pid = start({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", applet},
                     {{"HOME", "/nonexistent"}});
    std::vector<std::string> refusal;
    ASSERT_TRUE(wait_for([&] { return !(refusal = windows_titled("Verify user")).empty(); }, 20000))
        << "no \"Verify user\" window; exit status " << exit_status(pid, 0)
        << " (an exit here means another instance held " << instance_file << ")";
    ASSERT_EQ(refusal.size(), 1u);
    EXPECT_TRUE(windows_titled("Load users/groups").empty());
    EXPECT_TRUE(windows_titled("User Management").empty());
    // A non-blocking look: the process must still be alive while its refusal is on screen.
    EXPECT_EQ(exit_status(pid, 0), still_running) << "the refusal waits for its answer";

    press(refusal[0], "Return");
    EXPECT_EQ(exit_status(pid, 10000), 0);
    EXPECT_TRUE(windows_titled("User Management").empty());

    EXPECT_EQ(exists(instance_dir), had_dir) << "a user who is not root touches nothing";
    EXPECT_EQ(exists(old_instance_file), had_old_file);
}

TEST_F(Startup, RootSeesEveryAccountOnceAndEscapeEndsWithZero)
{
    // An account only this namespace knows.
    int status = -1;
    // The applet's user list must show this account last, with full name "E2E Probe" and primary
    // group e2eprobes, the group made just before.
    run({"groupadd", "-g", "4322", "e2eprobes"}, &status);
    ASSERT_EQ(status, 0);
    run({"useradd", "-M", "-u", "4321", "-g", "e2eprobes", "-c", "E2E Probe", "e2eprobe"}, &status);
    ASSERT_EQ(status, 0);

    // mkdtemp fills in XXXXXX in place; the module's .partial file and its rename then stay inside
    // this fresh directory.
    char dir_template[] = "/tmp/ua-e2e-dump.XXXXXX";
    std::string dir = mkdtemp(dir_template);
    std::string dump = dir + "/lists";
    // GTK_MODULES loads the list-dump module into the applet; it writes the lists once the main
    // window is first mapped.
    GPid first = start({applet}, {{"GTK_MODULES", env("UA_LIST_DUMP_MODULE")}, {"UA_LIST_DUMP", dump}});

    std::vector<std::string> main_windows;
    ASSERT_TRUE(wait_for([&] { return !(main_windows = windows_titled("User Management")).empty(); }, 30000))
        << "no \"User Management\" window; exit status " << exit_status(first, 0);
    ASSERT_EQ(main_windows.size(), 1u);
    // The module renames a finished file into place, so once the path is readable the file is
    // whole.
    ASSERT_TRUE(wait_for([&] { return access(dump.c_str(), R_OK) == 0; }, 10000)) << "lists not dumped";

    // The lists hold the account databases of this namespace, in their order.
    std::vector<std::vector<std::string>> users, groups;
    std::ifstream in(dump);
    // Any line not tagged U is put with the groups, so an M line for a message window on screen
    // would make groups differ from expected_groups.
    for (std::string line; std::getline(in, line);) {
        auto fields = split(line, '\t');
        (fields[0] == "U" ? users : groups).push_back(fields);
    }
    // getpwent and getgrent give the databases in their stored order, the order the lists must
    // show. Users are compared on name and uid only; group rows are compared whole, tag included.
    std::vector<std::vector<std::string>> expected_users, expected_groups;
    setpwent();
    while (struct passwd *pw = getpwent())
        expected_users.push_back({pw->pw_name, std::to_string(int(pw->pw_uid))});
    endpwent();
    setgrent();
    while (struct group *gr = getgrent())
        expected_groups.push_back({"G", gr->gr_name, std::to_string(int(gr->gr_gid))});
    endgrent();
    ASSERT_EQ(users.size(), expected_users.size());
    for (std::size_t i = 0; i < users.size(); ++i) {
        // Five fields: the tag and four columns, the last possibly empty as split keeps it.
        ASSERT_EQ(users[i].size(), 5u);
        EXPECT_EQ(users[i][1], expected_users[i][0]);
        EXPECT_EQ(users[i][2], expected_users[i][1]);
    }
    EXPECT_EQ(groups, expected_groups);
    EXPECT_EQ(users.back(), (std::vector<std::string>{"U", "e2eprobe", "4321", "E2E Probe", "e2eprobes"}));
    std::vector<std::string> root_row = users.front();
    EXPECT_EQ(root_row[1], "root");
    EXPECT_EQ(root_row[4], "root");

    // A second start while this one runs: gone at once, status 0, no window.
    GPid second = start({applet});
    EXPECT_EQ(exit_status(second, 10000), 0);
    EXPECT_EQ(windows_titled("User Management"), main_windows);
    EXPECT_TRUE(windows_titled("Verify user").empty());
    EXPECT_TRUE(windows_titled("Load users/groups").empty());

    // The first instance is still running here, so its exit afterwards comes from the Escape.
    EXPECT_EQ(exit_status(first, 0), still_running);
    press(main_windows[0], "Escape");
    EXPECT_EQ(exit_status(first, 10000), 0);
    EXPECT_TRUE(windows_titled("User Management").empty());
    unlink(dump.c_str());
    rmdir(dir.c_str());
}

// A change the program did not see to its end (killed, power cut) waits in
// the journal: the next start completes it before anything is read, says
// so, and then shows the accounts with the change made.
TEST_F(Startup, InterruptedChangeIsCompletedAtTheNextStartAndSaidSo)
{
    // The test checks /var/lib/user_applet/journal after the start, so the journal is written to
    // that directory.
    set_change_journal_dir("/var/lib/user_applet");
    change_plan plan;
    plan.what = "addition of user e2ejournal";
    // The group step comes before the user step whose gid, 4400, names that group.
    plan.steps.push_back({"update-groups", 1,
                          {{"group_0_account", "e2ejournal"}, {"group_0_gid", "4400"}, {"group_0_users", ""}}});
    plan.steps.push_back({"update-users", 1,
                          {{"user_0_account", "e2ejournal"}, {"user_0_manally_uid", "true"}, {"user_0_uid", "4400"},
                           {"user_0_gid", "4400"}, {"user_0_name", "\"Journal Probe\""}}});
    std::string error;
    ASSERT_TRUE(write_change_journal(plan, 0, &error)) << error;

    GPid pid = start({applet});
    std::vector<std::string> told;
    ASSERT_TRUE(wait_for([&] { return !(told = windows_titled("Interrupted change")).empty(); }, 30000))
        << "no \"Interrupted change\" window; exit status " << exit_status(pid, 0);
    // The message must be up while no main window exists: the change is finished and reported
    // before any accounts are shown.
    EXPECT_TRUE(windows_titled("User Management").empty()) << "the accounts were shown before the change was made";
    // Made before the message: the journal is gone, the account is there.
    EXPECT_FALSE(exists("/var/lib/user_applet/journal"));
    // The whole passwd line is compared, so the home directory and shell, which the plan does not
    // give, are checked along with uid, gid and full name.
    EXPECT_EQ(run({"getent", "passwd", "e2ejournal"}), "e2ejournal:x:4400:4400:Journal Probe:/home/e2ejournal:/bin/sh\n");

    press(told[0], "Return");
    std::vector<std::string> main_windows;
    ASSERT_TRUE(wait_for([&] { return !(main_windows = windows_titled("User Management")).empty(); }, 30000));
    press(main_windows[0], "Escape");
    EXPECT_EQ(exit_status(pid, 10000), 0);
}

}  // namespace
