/*
 * Keeps the change journal as one file of NUL-terminated fields in a directory only the effective
 * user may use. write_change_journal encodes the plan and its done count, writes them to a ".new"
 * file beside the journal, syncs it, renames it over the journal and syncs the directory, so a
 * reader sees either the old journal or the new one whole. read_change_journal checks the
 * directory, and the file's owner, type and size, before reading. decode rebuilds the plan only if
 * every field parses and no bytes trail. journal_dir is shared state that the setter redirects.
 */
#include "store/change_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

std::string journal_dir = "/var/lib/user_applet";
constexpr const char *journal_name = "journal";
// Must be the first field; a file that starts otherwise is rejected.
constexpr std::string_view journal_magic = "user_applet change journal 1";
// A journal larger than this is not one of ours.
constexpr off_t journal_max_size = 256 << 20;

std::string journal_path() { return journal_dir + "/" + journal_name; }

std::string system_error(const std::string &what)
{
    // Reads errno, so it must be called before anything else can change it.
    return what + ": " + std::strerror(errno);
}

// The journal directory, made when missing; it must be a directory of this
// user's that no one else may enter, since the journal holds password hashes.
bool usable_dir(bool create, std::string *error)
{
    struct stat st {};
    if (lstat(journal_dir.c_str(), &st) != 0) {
        // A missing directory when create is false, or any other lstat failure, is an error.
        if (errno != ENOENT || !create) {
            *error = system_error(journal_dir);
            return false;
        }
        // EEXIST means the directory appeared between the lstat and the mkdir; the next lstat
        // checks whatever is there.
        if (mkdir(journal_dir.c_str(), 0700) != 0 && errno != EEXIST) {
            *error = system_error("cannot make " + journal_dir);
            return false;
        }
        if (lstat(journal_dir.c_str(), &st) != 0) {
            *error = system_error(journal_dir);
            return false;
        }
    }
    // lstat does not follow links, so a symlink here fails S_ISDIR; any group or other permission
    // bit fails the 077 test.
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        *error = journal_dir + " is not a directory that only this user can use";
        return false;
    }
    return true;
}

// Fields are NUL-terminated: every byte a table value can hold goes through.
void put(std::string &out, std::string_view field)
{
    out.append(field);
    out.push_back('\0');
}

// Field order: magic, what, done, step count, then for each step its command, flag and entry count
// followed by key and value fields. For example one step "update-users" with flag 1 and uid set to
// 5 adds "update-users", "1", "1", "uid", "=5", each followed by a NUL.
std::string encode(const change_plan &plan, std::size_t done)
{
    std::string out;
    put(out, journal_magic);
    put(out, plan.what);
    put(out, std::to_string(done));
    put(out, std::to_string(plan.steps.size()));
    for (const plan_step &step : plan.steps) {
        put(out, step.command);
        put(out, std::to_string(step.flag));
        put(out, std::to_string(step.entries.size()));
        // The "=" prefix keeps a value set to empty apart from an unset key, and decode rejects an
        // empty value field.
        for (const auto &[key, value] : step.entries) {
            put(out, key);
            // "=" and the value, or "-" for a key that was never set.
            put(out, value ? "=" + *value : std::string("-"));
        }
    }
    return out;
}

class field_reader {
public:
    explicit field_reader(std::string_view data) : rest_(data) {}

    std::optional<std::string> text()
    {
        std::size_t end = rest_.find('\0');
        if (end == std::string_view::npos) return std::nullopt;
        std::string field(rest_.substr(0, end));
        rest_.remove_prefix(end + 1);
        return field;
    }

    // Accepts 1 to 9 decimal digits only, so stoul can neither overflow nor throw: "007" gives 7,
    // while "", "-1" and "1e3" are rejected.
    std::optional<std::size_t> count(std::size_t max)
    {
        auto field = text();
        if (!field || field->empty() || field->size() > 9 ||
            field->find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        std::size_t n = std::stoul(*field);
        if (n > max) return std::nullopt;
        return n;
    }

    bool at_end() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

std::optional<journalled_change> decode(std::string_view data)
{
    field_reader in(data);
    journalled_change change;
    // A missing field is nullopt, which never equals the magic.
    if (in.text() != std::string(journal_magic)) return std::nullopt;
    auto what = in.text();
    // Counts are bounded by the data size: each counted item needs at least one NUL byte, so a
    // larger count cannot be whole.
    auto done = in.count(data.size());
    auto steps = in.count(data.size());
    if (!what || !done || !steps || *done > *steps) return std::nullopt;
    change.plan.what = *what;
    change.done = *done;
    for (std::size_t i = 0; i < *steps; ++i) {
        plan_step step;
        auto command = in.text();
        // The flag must be 0 or 1.
        auto flag = in.count(1);
        auto entries = in.count(data.size());
        if (!command || command->empty() || !flag || !entries) return std::nullopt;
        step.command = *command;
        step.flag = static_cast<int>(*flag);
        for (std::size_t k = 0; k < *entries; ++k) {
            auto key = in.text();
            auto value = in.text();
            // A value field must be exactly "-" or start with "="; anything else, including an
            // empty field, rejects the journal.
            if (!key || key->empty() || !value || value->empty()) return std::nullopt;
            if (*value == "-") step.entries.emplace_back(std::move(*key), std::nullopt);
            else if ((*value)[0] == '=') step.entries.emplace_back(std::move(*key), value->substr(1));
            else return std::nullopt;
        }
        change.plan.steps.push_back(std::move(step));
    }
    // Bytes left after the last step also mean the journal is not whole.
    if (!in.at_end()) return std::nullopt;
    return change;
}

bool write_all(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t n = write(fd, data.data(), data.size());
        // Retries on EINTR; a write of zero bytes counts as failure, so the loop cannot spin
        // forever.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Makes the rename or unlink itself durable; a failure here is ignored.
void sync_dir()
{
    int fd = open(journal_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

const std::string &change_journal_dir() { return journal_dir; }

void set_change_journal_dir(const std::string &dir) { journal_dir = dir; }

bool write_change_journal(const change_plan &plan, std::size_t done, std::string *error)
{
    if (!usable_dir(true, error)) return false;
    const std::string path = journal_path();
    const std::string aside = path + ".new";
    // Clears a ".new" left by an interrupted write so that O_EXCL can make it afresh; O_EXCL and
    // O_NOFOLLOW refuse anything put in its place meanwhile.
    unlink(aside.c_str());
    int fd = open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = system_error("cannot write " + aside);
        return false;
    }
    bool written = write_all(fd, encode(plan, done)) && fsync(fd) == 0;
    // Saved before close, which may overwrite errno.
    int saved_errno = errno;
    if (close(fd) != 0 && written) {
        written = false;
        saved_errno = errno;
    }
    if (!written || rename(aside.c_str(), path.c_str()) != 0) {
        // When writing succeeded the failure was the rename's, so its errno is taken; errno is
        // restored after unlink so the message shows the first failure.
        if (written) saved_errno = errno;
        unlink(aside.c_str());
        errno = saved_errno;
        *error = system_error("cannot write " + path);
        return false;
    }
    sync_dir();
    return true;
}

std::optional<journalled_change> read_change_journal(std::string *error)
{
    error->clear();
    struct stat st {};
    // A missing directory means no journal and no error; other lstat failures are reported by
    // usable_dir.
    if (lstat(journal_dir.c_str(), &st) != 0 && errno == ENOENT) return std::nullopt;
    if (!usable_dir(false, error)) return std::nullopt;
    const std::string path = journal_path();
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) *error = system_error(path);
        return std::nullopt;
    }
    std::string data;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_size > journal_max_size) {
        close(fd);
        *error = path + " is not a record of this program's";
        return std::nullopt;
    }
    data.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    // A file that shrank after fstat ends the loop early, and data is cut to what was read.
    while (got < data.size()) {
        ssize_t n = read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    data.resize(got);
    auto change = decode(data);
    // Unlike a missing journal, which leaves error empty, one that fails to decode sets it.
    if (!change) *error = path + " is not whole";
    return change;
}

void remove_change_journal()
{
    // Syncs only when something was removed; a missing journal is not an error.
    if (unlink(journal_path().c_str()) == 0) sync_dir();
}

bool change_journal_exists()
{
    struct stat st {};
    // lstat, so a symlink or any other entry at the path counts as present.
    return lstat(journal_path().c_str(), &st) == 0;
}
