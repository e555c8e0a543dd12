// Single-instance check.  Root's instance file belongs in a directory of
// root's that no one else may enter (the program uses /run/user_applet, made
// here with mode 0700 when it is missing), so no other user can create, open
// or lock it.  The directory itself must be a real directory owned by root
// that no other user can write to, or sticky; a symbolic link or anything
// else in its place is refused and left as it is.
//
// The file is still distrusted, in case a caller names one in a shared
// directory: it is never followed as a symbolic link, and root uses it only
// as a plain file with a single name owned by root.  Anything else that
// someone planted there (a link, a FIFO, another user's file) is unlinked --
// the name only, never what it points to -- and replaced by a fresh file; a
// directory is moved aside.  "Another instance runs" means "a process of
// root's holds the lock on it": a pid written in the file is only
// informative, so a file left behind by a crashed instance blocks nobody, and
// a lock that another user's process took on root's readable file is left
// behind with that file.  So no local user can keep the administrator out.
// A process that is not root never creates the file or the directory and
// never keeps the lock; it only asks whether root's instance holds it, and
// a file it may not reach is no instance it could see.
#include "conf/conf.h"

#include <glib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Locks this process holds, by the file's identity.  Their descriptors stay
// open for the life of the process, which is what keeps the locks.  A forked
// child inherits this list but is another instance: entries carry the pid.
struct held_lock {
    pid_t owner;
    dev_t dev;
    ino_t ino;
};

std::vector<held_lock> &held_locks()
{
    static std::vector<held_lock> held;
    return held;
}

constexpr int open_flags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// Opens the existing file, or creates it when may_create (never through a
// link and never taking over a file someone else created meanwhile).  -1
// with errno set when neither works.
int open_instance_file(const char *path, bool may_create, bool &writable)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        writable = true;
        int fd = open(path, O_RDWR | open_flags);
        if (fd < 0 && errno == EACCES) {
            // Another user's instance file (a root-owned one, for a user who
            // is not root): reading is enough to take the lock.
            writable = false;
            fd = open(path, O_RDONLY | open_flags);
        }
        if (fd >= 0 || errno != ENOENT || !may_create)
            return fd;
        writable = true;
        fd = open(path, O_RDWR | O_CREAT | O_EXCL | open_flags, 0644);
        if (fd >= 0) {
            fchmod(fd, 0644);  // whatever the umask, others may read the pid
            return fd;
        }
        if (errno != EEXIST)
            return fd;
        // Someone created it between the two opens: look again.
    }
    errno = EEXIST;
    return -1;
}

bool safe_to_use(int fd, const char *path, struct stat &st)
{
    if (fstat(fd, &st) != 0) {
        g_warning("instance file %s: %s", path, std::strerror(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        g_warning("instance file %s is not a regular file", path);
        return false;
    }
    if (st.st_uid != 0) {
        g_warning("instance file %s is owned by uid %u, not by root", path,
                  static_cast<unsigned>(st.st_uid));
        return false;
    }
    // A second name would let a planted hard link steer the pid write into
    // another root-owned file.
    if (st.st_nlink != 1) {
        g_warning("instance file %s has %lu names", path,
                  static_cast<unsigned long>(st.st_nlink));
        return false;
    }
    return true;
}

// Whether a process of root's holds a flock on the file st describes, as the
// kernel lists the locks.  A holder that cannot be looked at (gone since, or
// outside this process's view) counts as root's: better refuse than run twice.
bool lock_held_by_root(const struct stat &st)
{
    char file[64];
    std::snprintf(file, sizeof file, "%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long>(st.st_ino));
    std::ifstream locks("/proc/locks");
    if (!locks)
        return true;
    std::string id, kind, mode, access, where;
    long pid = 0;
    bool any = false;
    std::string rest;
    while (locks >> id >> kind) {
        if (kind == "->")  // a waiter: "N: -> FLOCK ..."
            locks >> kind;
        locks >> mode >> access >> pid >> where;
        std::getline(locks, rest);
        if (kind != "FLOCK" || where != file)
            continue;
        any = true;
        struct stat proc{};
        if (pid <= 0 || stat(("/proc/" + std::to_string(pid)).c_str(), &proc) != 0 || proc.st_uid == 0)
            return true;
    }
    return !any;  // not listed at all: nothing to go by
}

// Moves a directory found at the path into a fresh directory of root's
// beside it, out of the way; false when that cannot be done.
bool move_directory_aside(const char *path)
{
    std::string aside = std::string(path) + ".aside.XXXXXX";
    if (!mkdtemp(aside.data()))
        return false;
    return rename(path, (aside + "/planted").c_str()) == 0;
}

void write_pid(int fd)
{
    std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) < 0)
        g_debug("cannot write the pid into the instance file: %s", std::strerror(errno));
}

// Root's side of the directory that holds the file: made with mode 0700
// when missing, then required to be a real directory of root's that no other
// user can write to (or a sticky one).  False, with a warning, otherwise.
bool directory_is_roots(const char *path)
{
    std::string dir(path);
    const std::string::size_type slash = dir.rfind('/');
    if (slash == std::string::npos)
        dir = ".";
    else
        dir.resize(slash == 0 ? 1 : slash);
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        g_warning("cannot make the directory %s for the instance file: %s", dir.c_str(),
                  std::strerror(errno));
        return false;
    }
    struct stat st{};
    if (lstat(dir.c_str(), &st) != 0) {
        g_warning("directory %s of the instance file: %s", dir.c_str(), std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        g_warning("%s, meant for the instance file, is not a directory", dir.c_str());
        return false;
    }
    if (st.st_uid != 0 || ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX))) {
        g_warning("directory %s of the instance file is open to other users", dir.c_str());
        return false;
    }
    return true;
}

// replacements: how many more times root may give up a file that another
// user's process holds locked.
int check_instance(const char *path, int replacements)
{
    const bool root = geteuid() == 0;
    if (root && !directory_is_roots(path))
        return 1;
    int fd = -1;
    bool writable = false;
    struct stat st{};
    for (int attempt = 0; fd < 0 && attempt < 5; ++attempt) {
        fd = open_instance_file(path, root, writable);
        if (fd < 0) {
            if (!root && (errno == ENOENT || errno == EACCES || errno == ENOTDIR))
                return 0;  // none, or none this user could see: root's directory is closed
            if (root && errno == ELOOP && unlink(path) == 0)
                continue;  // a planted symbolic link: drop the link itself
            if (root && errno == EISDIR && move_directory_aside(path))
                continue;
            g_warning("cannot open instance file %s: %s", path, std::strerror(errno));
            return root ? 1 : 0;
        }
        if (!safe_to_use(fd, path, st)) {
            close(fd);
            fd = -1;
            if (!root)
                return 0;  // not root's file, so not root's instance
            if (S_ISDIR(st.st_mode) ? !move_directory_aside(path) : unlink(path) != 0)
                return 1;
        }
    }
    if (fd < 0)
        return 1;
    for (const held_lock &h : held_locks())
        if (h.owner == getpid() && h.dev == st.st_dev && h.ino == st.st_ino) {
            close(fd);  // already ours; the lock lives on the first descriptor
            return 0;
        }
    int locked;
    do
        locked = flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int error = errno;
        close(fd);
        if (error != EWOULDBLOCK) {
            g_warning("cannot lock instance file %s: %s", path, std::strerror(error));
            return 1;
        }
        if (!root || replacements == 0 || lock_held_by_root(st))
            return 1;
        // Another user holds the lock on root's file: give up that file, if
        // it is still the one at the path.
        g_warning("instance file %s is locked by another user's process; replacing it", path);
        struct stat now{};
        if (lstat(path, &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino && unlink(path) != 0)
            return 1;
        return check_instance(path, replacements - 1);
    }
    if (!root) {
        flock(fd, LOCK_UN);  // only asking: root's instance must find it free
        close(fd);
        return 0;
    }
    if (writable)
        write_pid(fd);
    held_locks().push_back({getpid(), st.st_dev, st.st_ino});
    return 0;  // fd stays open: the lock is held until the process ends
}

}  // namespace

extern "C" int chech_proc(const char *path)
{
    if (!path || !*path)
        return 1;
    return check_instance(path, 3);
}
