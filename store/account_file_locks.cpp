/*
 * Finds which other process holds the account files and waits for it to let go.
 * account_files_holder probes the shadow lock first and then the tools' lock files in a fixed
 * order, and reports the first holder it finds as text. wait_for_account_files polls
 * account_files_holder every 100 ms until nothing is held or the limit has passed, showing the
 * holder and the seconds left in the progress window on each round. wait_limit is shared state
 * that only the two accessors at the end read and change.
 */
#include "store/account_file_locks.h"

#include "conf/i18n.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <thread>

#include "conf/conf.h"

namespace {

// The total wait for one change; the accessors at the end of the file read and change it.
std::chrono::milliseconds wait_limit{30000};
constexpr std::chrono::milliseconds poll_interval{100};

// The lock lckpwdf takes: a write lock on the whole file.
constexpr const char *shadow_lock = "/etc/.pwd.lock";
// The lock files the tools make beside each file they change, holding the
// pid of their maker.
constexpr std::array<const char *, 6> lock_files = {
    "/etc/passwd.lock", "/etc/shadow.lock", "/etc/group.lock",
    "/etc/gshadow.lock", "/etc/subuid.lock", "/etc/subgid.lock",
};

std::string process_text(pid_t pid)
{
    std::string name;
    // A comm file that cannot be read leaves name empty, and the text is then just "process 1234".
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::getline(comm, name);
    std::string text = "process " + std::to_string(pid);
    if (!name.empty()) text += " (" + name + ")";
    return text;
}

std::optional<pid_t> shadow_lock_holder()
{
    // A missing or unopenable lock file counts as no holder.
    int fd = open(shadow_lock, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    // Value-initialised, so l_start and l_len are zero and the probe covers the whole file.
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    // F_GETLK reports a conflicting lock held by another process, with that process's pid, or sets
    // l_type to F_UNLCK when nothing would block the write lock.
    bool held = fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    close(fd);
    if (!held) return std::nullopt;
    return probe.l_pid;
}

// The live process a lock file names; a file naming no live process is
// stale, and the tools remove it themselves.
std::optional<pid_t> lock_file_holder(const char *path)
{
    std::ifstream in(path);
    long pid = 0;
    if (!(in >> pid) || pid <= 0) return std::nullopt;
    // Signal 0 only tests whether the pid exists; EPERM means it exists under another user, so it
    // still counts as live.
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return std::nullopt;
    return static_cast<pid_t>(pid);
}

}  // namespace

std::optional<std::string> account_files_holder()
{
    if (auto pid = shadow_lock_holder()) return process_text(*pid) + ", which holds " + shadow_lock;
    for (const char *path : lock_files)
        if (auto pid = lock_file_holder(path)) return process_text(*pid) + ", which holds " + path;
    return std::nullopt;
}

std::optional<std::string> wait_for_account_files(std::chrono::milliseconds limit)
{
    std::optional<std::string> holder = account_files_holder();
    // Free at once: returns without touching the progress window.
    if (!holder) return std::nullopt;
    const auto start = std::chrono::steady_clock::now();
    while (holder) {
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (waited >= limit) break;
        // Rounds up, so 200 ms left shows as 1 second rather than 0.
        const auto left = std::chrono::ceil<std::chrono::seconds>(limit - waited);
        const std::string message =
            text_format(_("Waiting for %s, to release the account files (at most %lld seconds more) ..."),
                        holder->c_str(), static_cast<long long>(left.count()));
        conf_progress_message(message.c_str());
        std::this_thread::sleep_for(poll_interval);
        holder = account_files_holder();
    }
    // Clears the message whether the holder let go or the limit passed; a limit already spent on
    // the first round clears a message that was never shown.
    conf_progress_message(nullptr);
    return holder;
}

std::chrono::milliseconds account_files_wait_limit() { return wait_limit; }

void set_account_files_wait_limit(std::chrono::milliseconds limit) { wait_limit = limit; }
