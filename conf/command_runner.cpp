#include "conf/command_runner.h"

#include "conf/conf.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace conf {
namespace {

constexpr int default_timeout_seconds = 600;
constexpr std::size_t max_stdout_bytes = std::size_t{1} << 30;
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
    std::vector<char> buffer(64 * 1024);
    while (in_w.get() >= 0 || out_r.get() >= 0 || err_r.get() >= 0) {
        int left = ms_until(deadline);
        if (left == 0) {
            timed_out = true;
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
        int wait_ms = current_tick.fn ? std::min(left, tick_interval_ms) : left;
        int ready = poll(fds, n, wait_ms);
        tick_if_due(last_tick);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            result.own_failure = std::string("poll failed: ") + std::strerror(errno);
            break;
        }
        for (nfds_t i = 0; i < n; ++i) {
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
                std::string &sink = owners[i] == &out_r ? result.out : result.err;
                sink.append(buffer.data(), static_cast<std::size_t>(r));
                if (owners[i] == &err_r && result.err.size() > 2 * kept_stderr_bytes)
                    result.err.erase(0, result.err.size() - kept_stderr_bytes);
            } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                owners[i]->reset();
            }
        }
        if (result.out.size() > max_stdout_bytes) {
            result.own_failure = "output too large";
            break;
        }
    }

    int status = 0;
    pid_t reaped = 0;
    if (!timed_out && result.own_failure.empty()) {
        while ((reaped = wait_for(pid, &status, WNOHANG)) == 0) {
            int left = ms_until(deadline);
            if (left == 0) {
                timed_out = true;
                break;
            }
            poll(nullptr, 0, std::min(left, 20));
            tick_if_due(last_tick);
        }
    }
    if (reaped != pid) {
        kill_command(pid);
        wait_for(pid, &status, 0);
        if (timed_out)
            result.own_failure = "timed out after " + std::to_string(timeout_seconds) + " s";
        return result;
    }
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
