#include "conf/command_runner.h"

#include "conf/conf.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <map>
#include <set>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace conf {
namespace {

constexpr int default_timeout_seconds = 600;
constexpr std::size_t max_stdout_bytes = std::size_t{64} << 20;
constexpr const char *too_much_output = "output larger than 64 MiB";
// How long the pipes are still read after the command itself exited, for
// what a child of it that holds them is still writing.
constexpr int grace_after_exit_ms = 2000;
constexpr std::size_t kept_stderr_bytes = 64 * 1024;
constexpr int tick_interval_ms = 100;

int timeout_seconds = default_timeout_seconds;
busy_tick current_tick;

using clock = std::chrono::steady_clock;

// An owned file descriptor.
class fd_guard {
public:
    explicit fd_guard(int fd = -1) : fd_(fd) {}
    ~fd_guard() { reset(); }
    fd_guard(const fd_guard &) = delete;
    fd_guard &operator=(const fd_guard &) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Moves fd to a number above stderr, so that the child's dup2 onto 0, 1 and 2
// can never overwrite one pipe end with another (the caller may run with its
// own standard descriptors closed).
int above_stderr(int fd)
{
    if (fd < 0 || fd > 2)
        return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

bool make_pipe(fd_guard &read_end, fd_guard &write_end)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    read_end.reset(above_stderr(fds[0]));
    write_end.reset(above_stderr(fds[1]));
    return read_end.get() >= 0 && write_end.get() >= 0;
}

// Marks every descriptor above stderr close-on-exec, so the command starts
// with a clean set.  Runs in the forked child: system calls only.
void close_others_on_exec(int keep)
{
    if (syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */) == 0)
        return;
    struct rlimit limit;
    int top = 65536;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < 1048576)
        top = static_cast<int>(limit.rlim_cur);
    for (int fd = 3; fd < top; ++fd)
        if (fd != keep)
            close(fd);
}

[[noreturn]] void exec_child(const char *path, char *const argv[], int in, int out, int err,
                             int report)
{
    setpgid(0, 0);
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
        int e = errno;
        (void)!write(report, &e, sizeof e);
        _exit(127);
    }
    close_others_on_exec(report);
    execv(path, argv);
    int e = errno;
    (void)!write(report, &e, sizeof e);
    _exit(127);
}

// Keeps SIGPIPE from killing this process while it writes to a command that
// stopped reading; a SIGPIPE raised meanwhile is consumed, not delivered.
class sigpipe_blocker {
public:
    sigpipe_blocker()
    {
        sigset_t pipe_only;
        sigemptyset(&pipe_only);
        sigaddset(&pipe_only, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_only, &old_);
    }
    ~sigpipe_blocker()
    {
        if (!was_pending_) {
            sigset_t pipe_only;
            sigemptyset(&pipe_only);
            sigaddset(&pipe_only, SIGPIPE);
            struct timespec zero = {0, 0};
            while (sigtimedwait(&pipe_only, nullptr, &zero) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    sigpipe_blocker(const sigpipe_blocker &) = delete;
    sigpipe_blocker &operator=(const sigpipe_blocker &) = delete;

private:
    sigset_t old_;
    bool was_pending_ = false;
};

void tick_if_due(clock::time_point &last_tick)
{
    if (!current_tick.fn)
        return;
    auto now = clock::now();
    if (now - last_tick >= std::chrono::milliseconds(tick_interval_ms)) {
        last_tick = now;
        current_tick.fn(current_tick.data);
    }
}

int ms_until(clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

void kill_command(pid_t pid)
{
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
}

// Every process on the machine with its parent.
std::map<pid_t, pid_t> parents()
{
    std::map<pid_t, pid_t> found;
    DIR *proc = opendir("/proc");
    if (!proc)
        return found;
    while (struct dirent *entry = readdir(proc)) {
        char *end;
        long id = std::strtol(entry->d_name, &end, 10);
        if (*end || id <= 0)
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", id);
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char stat[512];
        ssize_t n = read(fd, stat, sizeof stat - 1);
        close(fd);
        if (n <= 0)
            continue;
        stat[n] = '\0';
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const char *paren = std::strrchr(stat, ')');
        char state;
        long ppid;
        if (paren && std::sscanf(paren + 1, " %c %ld", &state, &ppid) == 2)
            found[static_cast<pid_t>(id)] = static_cast<pid_t>(ppid);
    }
    closedir(proc);
    return found;
}

// This process's children now.
std::set<pid_t> own_children()
{
    std::set<pid_t> found;
    for (auto [id, parent] : parents())
        if (parent == getpid())
            found.insert(id);
    return found;
}

// Keeps the descendants of a command in hand.  While a command runs, this
// process is a child subreaper: whatever the command leaves behind, also
// what left its process group with setsid, is re-parented here when its
// parent ends, instead of to init.  end() kills all of it and reaps it.
class descendants {
public:
    descendants()
    {
        int was = 0;
        if (prctl(PR_GET_CHILD_SUBREAPER, &was) == 0)
            was_subreaper_ = was != 0;
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        before_ = own_children();
    }
    ~descendants()
    {
        if (!was_subreaper_)
            prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    descendants(const descendants &) = delete;
    descendants &operator=(const descendants &) = delete;

    // Kills the command's process group and every process re-parented here
    // since the command started, with their descendants.  Called with the
    // command itself a zombie not yet reaped, so its group id cannot be
    // taken by another process meanwhile.
    void end(pid_t command)
    {
        kill(-command, SIGKILL);
        for (int round = 0; round < 50; ++round) {
            auto tree = parents();
            std::set<pid_t> doomed;
            for (auto [id, parent] : tree)
                if (parent == getpid() && id != command && !before_.count(id))
                    doomed.insert(id);
            if (doomed.empty())
                return;
            // Their descendants too, down the tree.
            for (bool grew = true; grew;) {
                grew = false;
                for (auto [id, parent] : tree)
                    if (doomed.count(parent) && doomed.insert(id).second)
                        grew = true;
            }
            for (pid_t id : doomed)
                kill(id, SIGKILL);
            // Reap the ones that are ours; the others come back re-parented
            // on the next round.
            for (pid_t id : doomed)
                if (tree[id] == getpid())
                    while (waitpid(id, nullptr, 0) < 0 && errno == EINTR) {
                    }
        }
    }

private:
    std::set<pid_t> before_;
    bool was_subreaper_ = false;
};

// Whether the command has exited, leaving it a zombie to reap later.
bool has_exited(pid_t pid)
{
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno != EINTR;
    return info.si_pid == pid;
}

pid_t wait_for(pid_t pid, int *status, int options)
{
    pid_t r;
    do
        r = waitpid(pid, status, options);
    while (r < 0 && errno == EINTR);
    return r;
}

}  // namespace

busy_tick set_busy_tick(busy_tick tick)
{
    busy_tick previous = current_tick;
    current_tick = tick;
    return previous;
}

command_result run_command(const char *command_line, std::string_view input)
{
    command_result result;
    std::string line = command_line ? command_line : "";
    std::string path = line;
    std::string word;
    if (auto blank = line.find_first_of(" \t"); blank != std::string::npos) {
        path = line.substr(0, blank);
        word = line.substr(blank + 1);
    }
    if (path.empty()) {
        result.own_failure = "empty command line";
        return result;
    }
    std::vector<char *> argv{path.data()};
    if (!word.empty())
        argv.push_back(word.data());
    argv.push_back(nullptr);

    fd_guard in_r, in_w, out_r, out_w, err_r, err_w, report_r, report_w;
    if (!make_pipe(in_r, in_w) || !make_pipe(out_r, out_w) || !make_pipe(err_r, err_w) ||
        !make_pipe(report_r, report_w)) {
        result.own_failure = std::string("cannot create pipes: ") + std::strerror(errno);
        return result;
    }

    descendants kept;
    auto started = clock::now();
    auto deadline = started + std::chrono::seconds(timeout_seconds);
    pid_t pid = fork();
    if (pid < 0) {
        result.own_failure = std::string("cannot start ") + path + ": " + std::strerror(errno);
        return result;
    }
    if (pid == 0)
        exec_child(path.c_str(), argv.data(), in_r.get(), out_w.get(), err_w.get(),
                   report_w.get());

    in_r.reset();
    out_w.reset();
    err_w.reset();
    report_w.reset();

    // The report pipe closes on a successful exec, or carries the errno of a
    // failed one.
    int exec_errno = 0;
    ssize_t got;
    do
        got = read(report_r.get(), &exec_errno, sizeof exec_errno);
    while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof exec_errno)) {
        wait_for(pid, nullptr, 0);
        result.own_failure = "cannot start " + path + ": " + std::strerror(exec_errno);
        return result;
    }

    sigpipe_blocker no_sigpipe;
    fcntl(in_w.get(), F_SETFL, fcntl(in_w.get(), F_GETFL) | O_NONBLOCK);
    std::size_t written = 0;
    if (input.empty())
        in_w.reset();

    auto last_tick = started;
    bool timed_out = false;
    bool exited = false;
    clock::time_point grace_end;
    std::vector<char> buffer(64 * 1024);
    while (in_w.get() >= 0 || out_r.get() >= 0 || err_r.get() >= 0) {
        // A child of the command may hold the pipes open long after the
        // command itself exited: they are read for a short grace, no longer.
        if (!exited && has_exited(pid)) {
            exited = true;
            grace_end = clock::now() + std::chrono::milliseconds(grace_after_exit_ms);
        }
        int left = ms_until(exited ? std::min(deadline, grace_end) : deadline);
        if (left == 0) {
            timed_out = !exited;
            break;
        }
        struct pollfd fds[3];
        fd_guard *owners[3];
        nfds_t n = 0;
        if (in_w.get() >= 0) {
            fds[n] = {in_w.get(), POLLOUT, 0};
            owners[n++] = &in_w;
        }
        for (fd_guard *g : {&out_r, &err_r})
            if (g->get() >= 0) {
                fds[n] = {g->get(), POLLIN, 0};
                owners[n++] = g;
            }
        int ready = poll(fds, n, std::min(left, tick_interval_ms));
        tick_if_due(last_tick);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            result.own_failure = std::string("poll failed: ") + std::strerror(errno);
            break;
        }
        for (nfds_t i = 0; i < n && result.own_failure.empty(); ++i) {
            if (fds[i].revents == 0)
                continue;
            if (owners[i] == &in_w) {
                ssize_t w = write(in_w.get(), input.data() + written, input.size() - written);
                if (w > 0) {
                    written += static_cast<std::size_t>(w);
                    if (written == input.size())
                        in_w.reset();
                } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
                    in_w.reset();  // the command stopped reading (EPIPE)
                }
                continue;
            }
            ssize_t r = read(owners[i]->get(), buffer.data(), buffer.size());
            if (r > 0) {
                auto size = static_cast<std::size_t>(r);
                if (owners[i] == &out_r) {
                    if (result.out.size() + size > max_stdout_bytes) {
                        result.own_failure = too_much_output;
                        break;
                    }
                    // Grown by hand so that memory never passes the bound.
                    if (result.out.size() + size > result.out.capacity())
                        result.out.reserve(std::min(
                            max_stdout_bytes,
                            std::max(2 * result.out.capacity(), result.out.size() + size)));
                    result.out.append(buffer.data(), size);
                } else {
                    result.err.append(buffer.data(), size);
                    if (result.err.size() > 2 * kept_stderr_bytes)
                        result.err.erase(0, result.err.size() - kept_stderr_bytes);
                }
            } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                owners[i]->reset();
            }
        }
        if (!result.own_failure.empty())
            break;
    }

    if (!timed_out && result.own_failure.empty()) {
        while (!has_exited(pid)) {
            int left = ms_until(deadline);
            if (left == 0) {
                timed_out = true;
                break;
            }
            poll(nullptr, 0, std::min(left, 20));
            tick_if_due(last_tick);
        }
    }
    if (!has_exited(pid)) {
        kill_command(pid);
        siginfo_t info{};
        while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 &&
               errno == EINTR) {
        }
    }
    // Whatever the command started goes with it, also what still holds its
    // pipes or left its process group.
    kept.end(pid);
    int status = 0;
    wait_for(pid, &status, 0);
    if (timed_out)
        result.own_failure = "timed out after " + std::to_string(timeout_seconds) + " s";
    if (!result.own_failure.empty())
        return result;
    result.finished = true;
    if (WIFEXITED(status)) {
        result.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
        result.finished = false;
    }
    return result;
}

}  // namespace conf

extern "C" void conf_set_command_timeout(int seconds)
{
    conf::timeout_seconds = seconds > 0 ? seconds : conf::default_timeout_seconds;
}
