/*
 * Answers questions about users, groups, shadow entries and home directories from the system's
 * account databases through the reentrant lookups, or from the registry's records while the
 * registry switch is on. Every reentrant lookup goes through one helper. It retries with a doubled
 * buffer on ERANGE and copies out what it needs before the buffer is freed. In registry mode the
 * shadow lookups find nothing. The home-directory check builds on the default path read from
 * useradd's defaults and on the uid-to-name lookup.
 */
#include "store/writing_system_accounts.h"

#include "conf/i18n.h"

#include <grp.h>
#include <pwd.h>
#include <shadow.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <unordered_set>
#include <string_view>
#include <vector>

#include "model/registry.h"

namespace {

// Read by the public lookups below to choose between the registry and the system's databases.
bool from_registry = false;

// Runs the reentrant lookup with a buffer that grows until the entry fits,
// and hands the entry to extract while the buffer still holds its strings.
// The buffer starts at the size the last entry of its kind needed: every
// ERANGE is another scan of the database, and a group of 100,000 members
// takes a megabyte, ten doublings of the system's hint.
template <class Entry, class Lookup, class Extract>
auto lookup_entry(Lookup lookup, int size_hint, Extract extract) -> std::optional<decltype(extract(Entry{}))>
{
    static std::size_t size_needed = 0;
    long hint = sysconf(size_hint);
    std::vector<char> buffer(std::max(size_needed, hint > 0 ? static_cast<std::size_t>(hint) : std::size_t{1024}));
    for (;;) {
        Entry entry{};
        Entry *found = nullptr;
        int rc = lookup(&entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the buffer was too small. Doubling it and remembering the size makes later
        // calls start there: hint 1024 and three ERANGEs end at 8192. size_needed is a separate
        // static for each instantiation, and each caller passes its own lambda types, so the
        // remembered size is kept per call site.
        if (rc == ERANGE) {
            buffer.resize(buffer.size() * 2);
            size_needed = buffer.size();
            continue;
        }
        // A nonzero code other than ERANGE, and a zero code with found null (no such entry), both
        // give nothing, so callers cannot tell a read error from a missing entry.
        if (rc != 0 || !found) return std::nullopt;
        // extract runs here, while buffer still holds the strings that entry points into.
        // Returning entry itself would leave those pointers dangling.
        return extract(entry);
    }
}

}  // namespace

void set_system_accounts_from_registry(bool on)
{
    from_registry = on;
}

std::optional<system_user_ids> system_user_by_name(const std::string &name)
{
    if (from_registry) {
        const user_type *u = get_user(name.c_str());
        if (!u) return std::nullopt;
        return system_user_ids{u->uid, u->gid};
    }
    auto by_name = [&](passwd *e, char *b, std::size_t n, passwd **r) {
        return getpwnam_r(name.c_str(), e, b, n, r);
    };
    return lookup_entry<passwd>(by_name, _SC_GETPW_R_SIZE_MAX, [](const passwd &pw) {
        return system_user_ids{pw.pw_uid, pw.pw_gid};
    });
}

std::optional<std::string> system_user_name_of_uid(account_id uid)
{
    // Any id that is_valid_account_id refuses gives nothing, before either the registry or the
    // system is asked.
    if (!is_valid_account_id(uid)) return std::nullopt;
    if (from_registry) {
        const user_type *u = get_user_by_uid(uid);
        // A registry record without a name counts as no user.
        return u && u->name ? u->name : std::nullopt;
    }
    auto by_uid = [&](passwd *e, char *b, std::size_t n, passwd **r) {
        return getpwuid_r(static_cast<uid_t>(uid), e, b, n, r);
    };
    return lookup_entry<passwd>(by_uid, _SC_GETPW_R_SIZE_MAX,
                                [](const passwd &pw) { return std::string(pw.pw_name); });
}

namespace {

// The system's shadow entry of this name, through extract.
template <class Extract>
auto shadow_entry(const std::string &name, Extract extract)
    -> std::optional<decltype(extract(spwd{}))>
{
    if (from_registry) return std::nullopt;
    auto by_name = [&](spwd *e, char *b, std::size_t n, spwd **r) {
        return getspnam_r(name.c_str(), e, b, n, r);
    };
    // shadow entries have no size hint of their own; a passwd entry's is the
    // same order of size, and the buffer grows when it is too small.
    return lookup_entry<spwd>(by_name, _SC_GETPW_R_SIZE_MAX, extract);
}

}  // namespace

std::optional<password_flags> system_password_flags(const std::string &name)
{
    return shadow_entry(name, [](const spwd &sp) { return password_rule(sp.sp_pwdp); });
}

bool system_password_is_only_locks(const std::string &name)
{
    return shadow_entry(name, [](const spwd &sp) {
               // A null hash counts as empty. "!" and "!!" give true, "" gives false, and "!x"
               // gives false because something follows the marks. Without a shadow entry, or in
               // registry mode, value_or makes the answer false.
               const std::string_view p = sp.sp_pwdp ? sp.sp_pwdp : "";
               return !p.empty() && p.find_first_not_of('!') == std::string_view::npos;
           }).value_or(false);
}

namespace {

// The system's group of this name, through extract.
template <class Extract>
auto group_entry(const std::string &name, Extract extract)
{
    auto by_name = [&](group *e, char *b, std::size_t n, group **r) {
        return getgrnam_r(name.c_str(), e, b, n, r);
    };
    return lookup_entry<group>(by_name, _SC_GETGR_R_SIZE_MAX, extract);
}

}  // namespace

bool system_has_group(const std::string &name)
{
    return system_group_gid(name).has_value();
}

std::optional<account_id> system_group_gid(const std::string &name)
{
    if (from_registry) {
        const group_type *g = get_group(name.c_str());
        return g ? std::optional<account_id>(g->gid) : std::nullopt;
    }
    return group_entry(name, [](const group &gr) { return static_cast<account_id>(gr.gr_gid); });
}

std::unordered_map<std::string, account_id> system_group_gids(const std::vector<std::string> &names)
{
    std::unordered_map<std::string, account_id> gids;
    // Duplicate names collapse in the set, so the walk below can stop once each distinct name has
    // a gid.
    const std::unordered_set<std::string> wanted(names.begin(), names.end());
    // Up to two searches cost less than a walk.
    if (from_registry || wanted.size() <= 2) {
        for (const std::string &name : wanted)
            if (auto gid = system_group_gid(name)) gids.emplace(name, *gid);
        return gids;
    }
    // The first group of a name counts, as a search by name finds it.
    setgrent();
    // The walk stops early only when every wanted name has been found. A name without a group
    // keeps it running to the end of the database.
    while (gids.size() < wanted.size()) {
        const group *gr = getgrent();
        if (!gr) break;
        // emplace leaves an existing key untouched, so a later entry with the same name does not
        // replace the first.
        if (gr->gr_name && wanted.count(gr->gr_name)) gids.emplace(gr->gr_name, static_cast<account_id>(gr->gr_gid));
    }
    // Closes the enumeration that setgrent opened, on both ways out of the loop.
    endgrent();
    return gids;
}

std::optional<std::vector<std::string>> system_group_members(const std::string &name)
{
    if (from_registry) {
        const group_type *g = get_group(name.c_str());
        if (!g) return std::nullopt;
        return std::vector<std::string>(g->users.begin(), g->users.end());
    }
    return group_entry(name, [](const group &gr) {
        std::vector<std::string> members;
        // gr_mem is a null-terminated array. A null array gives an empty list.
        for (char **m = gr.gr_mem; m && *m; ++m) members.emplace_back(*m);
        return members;
    });
}

std::optional<std::string> system_group_name_of_gid(account_id gid)
{
    if (!is_valid_account_id(gid)) return std::nullopt;
    if (from_registry) {
        const group_type *g = get_group_by_gid(gid);
        return g && g->name ? g->name : std::nullopt;
    }
    auto by_gid = [&](group *e, char *b, std::size_t n, group **r) {
        return getgrgid_r(static_cast<gid_t>(gid), e, b, n, r);
    };
    return lookup_entry<group>(by_gid, _SC_GETGR_R_SIZE_MAX,
                               [](const group &gr) { return std::string(gr.gr_name); });
}

std::string default_home_directory(const std::string &name)
{
    // The last HOME= line counts, as useradd reads the file.
    std::string base = "/home";
    // If the file cannot be opened, no lines are read and base stays "/home".
    std::ifstream defaults("/etc/default/useradd");
    // A bare "HOME=" line is skipped, which keeps the value from an earlier line.
    for (std::string line; std::getline(defaults, line);)
        if (line.rfind("HOME=", 0) == 0 && line.size() > 5) base = line.substr(5);
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // Trailing slashes are trimmed so the join never doubles one, but a lone "/" is kept.
    // HOME=/srv/ with alice gives /srv/alice, and HOME=/ gives /alice.
    return base == "/" ? "/" + name : base + "/" + name;
}

std::optional<std::string> home_directory_problem(const std::string &name, std::optional<account_id> uid)
{
    const std::string home = default_home_directory(name);
    struct stat link {};
    // lstat sees a symbolic link itself, even a dangling one. Any lstat failure is read as a free
    // path.
    if (lstat(home.c_str(), &link) != 0) return std::nullopt;
    const bool is_link = S_ISLNK(link.st_mode);
    // What stands at the path is the account's only when it is the uid's,
    // and for a symbolic link, what it leads to as well.
    const bool uid_known = uid && *uid >= 0;
    // Without a uid, or with a negative one, no owner matches, so anything at the path counts as
    // taken.
    const auto is_uids = [&](uid_t owner) { return uid_known && owner == static_cast<uid_t>(*uid); };
    uid_t foreign = link.st_uid;
    bool taken = !is_uids(link.st_uid);
    struct stat target {};
    // A link is followed only when the uid owns it. If its target cannot be stat'ed, as with a
    // dangling link, the link is left counted as the uid's.
    if (!taken && is_link && stat(home.c_str(), &target) == 0 && !is_uids(target.st_uid)) {
        foreign = target.st_uid;
        taken = true;
    }
    if (!taken) return std::nullopt;

    const auto user = system_user_name_of_uid(foreign);
    const std::string owner =
        user ? text_format(_("uid %lld (%s)"), static_cast<long long>(foreign), user->c_str())
             : text_format(_("uid %lld, which no user has now"), static_cast<long long>(foreign));
    // Only a real directory gets the directory wording. A file, or a link even to a directory,
    // gets the path wording.
    return text_format(S_ISDIR(link.st_mode) && !is_link
                           ? _("Cannot create user \"%s\": the home directory %s exists and belongs to %s. Move it "
                               "away first, or choose another name.")
                           : _("Cannot create user \"%s\": %s, the path of the home directory, exists and belongs "
                               "to %s. Move it away first, or choose another name."),
                       name.c_str(), home.c_str(), owner.c_str());
}

std::optional<std::vector<int64_t>> system_group_ids_of_user(const std::string &name, account_id primary_gid)
{
    if (from_registry) {
        const user_type *u = get_user(name.c_str());
        // A user missing from the registry still counts in its given primary group.
        if (!u) return std::vector<int64_t>{primary_gid};
        std::vector<int64_t> gids{primary_gid};
        for (const member_name group_name : u->groups)
            if (const group_type *g = get_group(std::string(group_name).c_str())) gids.push_back(g->gid);
        return gids;
    }
    // Starts with 64 slots. When they are too few, getgrouplist returns -1 and sets count to the
    // number it needs.
    std::vector<gid_t> gids(64);
    for (;;) {
        int count = static_cast<int>(gids.size());
        if (getgrouplist(name.c_str(), static_cast<gid_t>(primary_gid), gids.data(), &count) >= 0) {
            gids.resize(static_cast<std::size_t>(count));
            break;
        }
        // A failure that does not ask for more slots cannot be helped by growing, so it returns
        // nothing instead of looping forever.
        if (static_cast<std::size_t>(count) <= gids.size()) return std::nullopt;
        gids.resize(static_cast<std::size_t>(count));
    }
    return std::vector<int64_t>(gids.begin(), gids.end());
}
