// Times loading against reading the same databases with getent:
//
//   load_bench N [REPEAT]
//
// Run inside the sandbox with the databases of generate_accounts N installed
// in /etc (bench/run.sh does both).  Prints one line of figures; every figure
// is the wall-clock median of REPEAT runs (default 11), loads and getent runs
// taking turns so that a busy moment of the machine weighs on both alike.
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/display_timing.h"
#include "model/registry.h"
#include "store/loading.h"

namespace {

// What the databases of generate_accounts N must give; a bench that measured
// anything else would be meaningless.
bool registry_is_complete(int users)
{
    const group_type *everyone = get_group("everyone");
    return users_list.size() == static_cast<std::size_t>(users) &&
           groups_list.size() == static_cast<std::size_t>(users + users / 5) && everyone &&
           everyone->users.size() == static_cast<std::size_t>(users);
}

double elapsed_ms(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Loading happens once, at start-up, into a fresh heap: each run loads in a
// child process of its own, which reports its time through a pipe.
double load_in_fresh_process(int users)
{
    int fds[2];
    if (pipe(fds) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (pid == 0) {
        close(fds[0]);
        double ms = elapsed_ms(load_users_groups);
        if (!registry_is_complete(users)) ms = -1;
        _exit(write(fds[1], &ms, sizeof ms) == sizeof ms ? 0 : 1);
    }
    close(fds[1]);
    double ms = -1;
    const bool got = read(fds[0], &ms, sizeof ms) == sizeof ms;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!got || ms < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "load_bench: the registry does not hold the generated accounts\n");
        std::exit(1);
    }
    return ms;
}

// Runs getent DATABASE with its output thrown away.
void run_getent(const char *database)
{
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, STDOUT_FILENO) < 0) _exit(127);
        execlp("getent", "getent", database, static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "load_bench: getent %s failed\n", database);
        std::exit(1);
    }
}

struct figures {
    int users = 0;
    double load_ms = 0;
    double getent_ms = 0;
    double display_ms = 0;
};

// The one place that prints the figures.
void print_figures(const figures &f)
{
    std::printf("N=%d load_ms=%.1f getent_ms=%.1f ratio=%.2f display_ms=%.1f\n", f.users, f.load_ms,
                f.getent_ms, f.getent_ms > 0 ? f.load_ms / f.getent_ms : 0.0, f.display_ms);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s N [REPEAT]\n", argv[0]);
        return 2;
    }
    figures f;
    f.users = std::atoi(argv[1]);
    const int repeat = argc == 3 ? std::max(1, std::atoi(argv[2])) : 11;

    std::vector<double> load, getent;
    for (int r = 0; r < repeat; ++r) {
        load.push_back(load_in_fresh_process(f.users));
        getent.push_back(elapsed_ms([] {
            run_getent("passwd");
            run_getent("group");
            run_getent("shadow");
        }));
    }
    f.load_ms = median(load);
    f.getent_ms = median(getent);

    // The main window is built and filled from the loaded registry.
    load_users_groups();
    if (!registry_is_complete(f.users)) {
        std::fprintf(stderr, "load_bench: the registry does not hold the generated accounts\n");
        return 1;
    }
    f.display_ms = median_display_ms(repeat);
    print_figures(f);
    return 0;
}
