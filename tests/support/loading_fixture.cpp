/*
 * Builds the world for the account-loading tests inside the sandbox. It can overwrite the four
 * account databases under /etc. At the account script's path it installs either a shell script
 * that prints prepared per-command files or the source tree's own script. The prepared outputs are
 * derived from the same database text, so both loading paths see the same accounts. Every file
 * goes through write_file, which calls require_sandbox first. After loading, registry_dump,
 * link_disagreements and the name lists read users_list and groups_list back, and registry_test
 * pins the clock and empties the registry around each test.
 */
#include "tests/support/loading_fixture.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "model/day_number.h"
#include "model/registry.h"
#include "store/account_script.h"

namespace loading_fixture {

namespace {

// /etc is an overlay mount in the sandbox; on the machine itself it is not.
bool etc_is_overlay()
{
    // Each mountinfo line starts with mount ID, parent ID, major:minor, root and mount point, then
    // a variable number of optional fields, then " - " and the filesystem type. That is why only
    // the first five fields are parsed by position.
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    bool overlay = false;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string id, parent, dev, root, mount_point;
        fields >> id >> parent >> dev >> root >> mount_point;
        if (mount_point != "/etc") continue;
        // The filesystem type follows the " - " separator, and the trailing space in "overlay "
        // stops a longer type name starting with overlay from matching. Each /etc line overwrites
        // the result instead of adding to it, so the last one decides.
        const auto dash = line.find(" - ");
        overlay = dash != std::string::npos && line.compare(dash + 3, 8, "overlay ") == 0;
    }
    return overlay;  // the last mount on /etc is the visible one
}

// Truncates the file, writes the whole text, then sets the mode explicitly. An existing file would
// otherwise keep its old mode, and a new one would get whatever the umask allows. A failed write
// or chmod aborts the whole process.
void write_file(const std::string &path, const std::string &text, mode_t mode)
{
    require_sandbox();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out || chmod(path.c_str(), mode) != 0) {
        std::fprintf(stderr, "loading_fixture: cannot write %s\n", path.c_str());
        std::abort();
    }
}

// Keeps empty pieces, so field positions stay fixed for f.at(n). For example, "a::b" split on ':'
// gives {"a", "", "b"}, and an empty text gives one empty piece.
std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        auto at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

// Drops blank lines, including the empty piece after a trailing newline, so "root:x:0\n" yields
// one entry of three fields.
std::vector<std::vector<std::string>> entries_of(const std::string &file)
{
    std::vector<std::vector<std::string>> entries;
    for (const std::string &line : split(file, '\n'))
        if (!line.empty()) entries.push_back(split(line, ':'));
    return entries;
}

// j is always passed, and printf-style formatting ignores arguments the format does not use. For
// example, key("group_%d_user_%d", 2, 0) gives group_2_user_0.
std::string key(const char *format, int i, int j = 0)
{
    char text[96];
    std::snprintf(text, sizeof text, format, i, j);
    return text;
}

// Shows a null field as (null) so dumps tell it apart from an empty string.
const char *shown(const nullable_string &s) { return s ? s->c_str() : "(null)"; }

const char *const fixture_dir = "/etc/ua-loading-fixture";

}  // namespace

// Both the flag being exactly "1" and the overlay check must hold; failing either aborts.
void require_sandbox()
{
    const char *flag = std::getenv("USER_APPLET_SANDBOX");
    if (!flag || std::string(flag) != "1" || !etc_is_overlay()) {
        std::fprintf(stderr, "loading_fixture: refusing to touch /etc outside the test sandbox\n");
        std::abort();
    }
}

void install_account_files(const account_files &files)
{
    write_file("/etc/passwd", files.passwd, 0644);
    write_file("/etc/group", files.group, 0644);
    write_file("/etc/shadow", files.shadow, 0640);
    write_file("/etc/gshadow", files.gshadow, 0640);
}

// First removes stale outputs of all three read commands, so any command missing from outputs
// finds no file and the script exits 1. Each entry is written as key, NUL, value, NUL, and the
// script just cats the file named by its first argument.
void install_script_printing(const std::map<std::string, wire_entries> &outputs)
{
    require_sandbox();
    mkdir(fixture_dir, 0755);
    for (const char *word : {"read-users", "read-usershadow", "read-groups"})
        std::remove((std::string(fixture_dir) + "/" + word).c_str());
    for (const auto &[word, entries] : outputs) {
        std::string wire;
        for (const auto &[k, v] : entries) {
            wire += k;
            wire += '\0';
            wire += v;
            wire += '\0';
        }
        write_file(std::string(fixture_dir) + "/" + word, wire, 0644);
    }
    write_file(account_script_path,
               std::string("#!/bin/sh\n"
                           "# Test stand-in: prints prepared output for read commands.\n"
                           "case \"$1\" in\n"
                           "  read-users|read-usershadow|read-groups) ;;\n"
                           "  *) exit 1 ;;\n"
                           "esac\n"
                           "[ -f ") + fixture_dir + "/\"$1\" ] || exit 1\n"
                           "exec cat " + fixture_dir + "/\"$1\"\n",
               0755);
}

// Copies the source tree's script byte for byte to the fixed path with mode 0755. Returns false
// when USER_APPLET_SOURCE_DIR is unset or the script cannot be opened.
bool install_real_account_script()
{
    const char *source = std::getenv("USER_APPLET_SOURCE_DIR");
    if (!source) return false;
    std::ifstream in(std::string(source) + "/script/KestoUser.sh", std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    write_file(account_script_path, text.str(), 0755);
    return true;
}

// Records are numbered from 0 in file order, separately per database. So index i in read-users and
// read-usershadow names the same account only when passwd and shadow list accounts in the same
// order. A line with too few fields makes f.at throw std::out_of_range.
std::map<std::string, wire_entries> read_command_outputs(const account_files &files)
{
    std::map<std::string, wire_entries> out;
    int i = 0;
    for (const auto &f : entries_of(files.passwd)) {
        // name:password:uid:gid:gecos:home:shell
        wire_entries &e = out["read-users"];
        e.emplace_back(key("user_%d_account", i), f.at(0));
        e.emplace_back(key("user_%d_uid", i), f.at(2));
        e.emplace_back(key("user_%d_gid", i), f.at(3));
        // The gecos field (index 4) becomes user_N_name; the passwd password field (index 1) is
        // not emitted.
        e.emplace_back(key("user_%d_name", i), f.at(4));
        e.emplace_back(key("user_%d_home_directory", i), f.at(5));
        e.emplace_back(key("user_%d_shell", i), f.at(6));
        ++i;
    }
    i = 0;
    for (const auto &f : entries_of(files.shadow)) {
        // name:password:lastchg:min:max:warn:inact:expire:reserved
        static const char *const day_keys[] = {"user_%d_last_update", "user_%d_may_update_days",
                                               "user_%d_must_update_days", "user_%d_warning_expire_days",
                                               "user_%d_passwd_expire_days", "user_%d_account_disable_date"};
        wire_entries &e = out["read-usershadow"];
        e.emplace_back(key("user_%d_account", i), f.at(0));
        e.emplace_back(key("user_%d_password", i), f.at(1));
        // Shadow fields 2 to 7 map onto the six day keys in order, and an empty field becomes -1.
        // For example, "alice:!:19000::99999:7:::" gives 19000, -1, 99999, 7, -1, -1.
        for (int d = 0; d < 6; ++d) e.emplace_back(key(day_keys[d], i), f.at(2 + d).empty() ? "-1" : f.at(2 + d));
        ++i;
    }
    i = 0;
    for (const auto &f : entries_of(files.group)) {
        // name:password:gid:member,member
        wire_entries &e = out["read-groups"];
        e.emplace_back(key("group_%d_account", i), f.at(0));
        e.emplace_back(key("group_%d_gid", i), f.at(2));
        int j = 0;
        // j counts only non-empty names, so "bob,,carol" gives group_N_user_0 bob and
        // group_N_user_1 carol. An empty member field adds nothing.
        for (const std::string &member : split(f.at(3), ','))
            if (!member.empty()) e.emplace_back(key("group_%d_user_%d", i, j++), member);
        ++i;
    }
    return out;
}

// Writes every field, users first and then groups, in list order, so two loads give equal dumps
// only when their records match field for field.
std::string registry_dump()
{
    std::ostringstream out;
    for (const user_type *u : users_list) {
        out << "user " << shown(u->name) << " uid=" << u->uid << " gid=" << u->gid
            << " full_name=" << shown(u->full_name) << " home=" << shown(u->home_directory)
            << " shell=" << shown(u->shell) << " primary=" << shown(u->primary_group)
            << " groups=[" << u->groups.joined() << "] days=" << u->last_update << ','
            << u->may_update_days << ',' << u->must_update_days << ',' << u->warning_expire_days << ','
            << u->passwd_expire_days << ',' << u->account_disable_date << " lock=" << u->account_lock
            << " has_passwd=" << u->has_passwd << '\n';
    }
    for (const group_type *g : groups_list)
        out << "group " << shown(g->name) << " gid=" << g->gid << " users=[" << g->users.joined() << "]\n";
    return out.str();
}

// Checks both directions. Each group a user names must exist and list that user. Each member a
// group lists must be a registered user that names the group back. A null name on either side
// counts as a disagreement.
std::string link_disagreements()
{
    std::ostringstream out;
    for (const user_type *u : users_list)
        for (const member_name g : u->groups) {
            const group_type *group = get_group(g.c_str());
            if (!group || !u->name || !group->users.contains(*u->name))
                out << shown(u->name) << " names group " << g << " which does not list it\n";
        }
    for (const group_type *g : groups_list)
        for (const member_name m : g->users) {
            const user_type *user = get_user(m.c_str());
            if (!user || !g->name || !user->groups.contains(*g->name))
                out << shown(g->name) << " lists " << m << " which does not name it\n";
        }
    return out.str();
}

std::vector<std::string> user_names()
{
    std::vector<std::string> out;
    // value_or keeps one entry per record even when the name is null, so the length matches the
    // registry.
    for (const user_type *u : users_list) out.push_back(u->name.value_or("(null)"));
    return out;
}

std::vector<std::string> group_names()
{
    std::vector<std::string> out;
    for (const group_type *g : groups_list) out.push_back(g->name.value_or("(null)"));
    return out;
}

void registry_test::SetUp()
{
    require_sandbox();
    // The time is copied into the lambda, so the clock never reads the fixture object after it is
    // gone.
    const std::time_t now = now_;
    set_clock_for_tests([now] { return now; });
}

void registry_test::TearDown()
{
    // Passing nullptr removes the fixed clock before the registry is freed, so the next test
    // starts unpinned and empty.
    set_clock_for_tests(nullptr);
    user_free_resource();
}

}  // namespace loading_fixture
