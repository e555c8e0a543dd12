/*
 * Sets up the account databases around each writing test and records the commands sent to the
 * account script. Every write is checked by require_sandbox, which aborts unless
 * USER_APPLET_SANDBOX is "1" and /etc has the expected filesystem type. account_files_test saves
 * the four databases in SetUp, writes fixture lines through install_accounts and append_accounts,
 * and restores the files and frees the registry in TearDown. A command_recorder hooks record_hook
 * in with itself as user data while it lives, so each command is recorded instead of run and
 * chosen ones fail. registry_view turns the registry into sorted text for before-and-after
 * comparisons.
 */
#include "tests/store/writing_fixture.h"

#include <sys/stat.h>
#include <sys/statfs.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "conf/conf.h"
#include "model/registry.h"
#include "store/loading.h"

namespace writing_fixture {

namespace {

// The filesystem type statfs must report for /etc before require_sandbox lets a test go on.
constexpr long overlay_magic = 0x794c7630;
const char *const account_databases[] = {"/etc/passwd", "/etc/group", "/etc/shadow", "/etc/gshadow"};

// Reads a whole file as bytes; a file that cannot be opened reads as an empty string.
std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::string &path, const std::string &text)
{
    require_sandbox();
    mode_t mode = (path == "/etc/shadow" || path == "/etc/gshadow") ? 0640 : 0644;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing before the check makes a failed flush show in the stream state; a failed write or
    // chmod aborts the run.
    out.close();
    if (!out || chmod(path.c_str(), mode) != 0) {
        std::fprintf(stderr, "writing_fixture: cannot write %s\n", path.c_str());
        std::abort();
    }
}

// Returns the field at index by skipping that many colons: for "staff:x:100:bob" and index 3,
// start lands at 12, and with no colon after it the rest, "bob", is returned.
std::string field(const std::string &line, int index)
{
    std::size_t start = 0;
    for (int i = 0; i < index; ++i) start = line.find(':', start) + 1;
    return line.substr(start, line.find(':', start) - start);
}

// Write hook set by command_recorder. It copies the command line, the flag and the table up to the
// entry with a null key, keeping null values as nullopt, and then decides from the recorder's
// settings whether the command fails.
int record_hook(const char *command_line, const conf_pair *table, int flag, const char **reason,
                void *user_data)
{
    auto *recorder = static_cast<command_recorder *>(user_data);
    recorded_command c;
    c.command_line = command_line;
    c.flag = flag;
    for (const conf_pair *p = table; p->key; ++p)
        c.table.emplace_back(p->key, p->value ? std::optional<std::string>(p->value) : std::nullopt);
    const std::string &word = recorder->fail_command_word;
    // A word matches only a longer line that ends with it, and it is cleared on a match, so only
    // the first match fails.
    bool word_matches = !word.empty() && c.command_line.size() > word.size() &&
                        c.command_line.compare(c.command_line.size() - word.size(), word.size(), word) == 0;
    if (word_matches) recorder->fail_command_word.clear();
    // on_command runs before the command is stored, so inside the callback commands does not yet
    // hold it.
    if (recorder->on_command) recorder->on_command(c);
    recorder->commands.push_back(std::move(c));
    const int number = static_cast<int>(recorder->commands.size());
    // Numbers start at 1: with fail_at 2 and fail_times 2, commands 2 and 3 fail, and fail_at 0
    // fails none. The reason points into fail_reason, which lives as long as the recorder does.
    if (word_matches || (recorder->fail_at > 0 && number >= recorder->fail_at &&
                         number < recorder->fail_at + recorder->fail_times)) {
        *reason = recorder->fail_reason.c_str();
        return recorder->fail_status;
    }
    return 0;
}

// Sorted, de-duplicated and comma-joined, so member order does not change the view: {team, audio}
// gives "audio,team".
template <class Names>
std::string sorted_set(const Names &names)
{
    std::set<std::string> sorted(names.begin(), names.end());
    std::string text;
    for (const std::string &n : sorted) text += (text.empty() ? "" : ",") + n;
    return text;
}

}  // namespace

void require_sandbox()
{
    const char *flag = std::getenv("USER_APPLET_SANDBOX");
    struct statfs fs {};
    if (!flag || std::string(flag) != "1" || statfs("/etc", &fs) != 0 || fs.f_type != overlay_magic) {
        std::fprintf(stderr, "writing_fixture: refusing to touch /etc outside the test sandbox\n");
        std::abort();
    }
}

std::optional<std::string> recorded_command::value(const std::string &key) const
{
    // A key that is present with a null value returns nullopt quietly; a missing key also returns
    // nullopt but records a test failure, so comparing with nullopt checks that the key was handed
    // over null.
    for (const auto &[k, v] : table)
        if (k == key) return v;
    ADD_FAILURE() << "the table of " << command_line << " has no key " << key;
    return std::nullopt;
}

std::vector<std::string> recorded_command::keys() const
{
    std::vector<std::string> names;
    for (const auto &entry : table) names.push_back(entry.first);
    return names;
}

// The hook is process-wide, and the destructor clears it whichever recorder set it, so recorders
// must not overlap.
command_recorder::command_recorder()
{
    conf_set_write_hook(record_hook, this);
}

command_recorder::~command_recorder()
{
    conf_set_write_hook(nullptr, nullptr);
}

std::string registry_view()
{
    std::vector<std::string> users, groups;
    for (const user_type *u : users_list) {
        std::ostringstream line;
        line << "user " << u->name.value_or("(null)") << " uid=" << u->uid << " gid=" << u->gid
             << " full=" << u->full_name.value_or("(null)")
             << " primary=" << u->primary_group.value_or("(null)") << " groups=" << sorted_set(u->groups)
             << " changed=" << u->last_update << " expires=" << u->account_disable_date
             << " locked=" << u->account_lock << " password=" << u->has_passwd;
        users.push_back(line.str());
    }
    for (const group_type *g : groups_list) {
        std::ostringstream line;
        line << "group " << g->name.value_or("(null)") << " gid=" << g->gid
             << " users=" << sorted_set(g->users);
        groups.push_back(line.str());
    }
    // Each kind is sorted by its whole line, which begins with the name, so load order does not
    // show.
    std::sort(users.begin(), users.end());
    std::sort(groups.begin(), groups.end());
    std::string text;
    for (const auto &l : users) text += l + "\n";
    for (const auto &l : groups) text += l + "\n";
    return text;
}

void account_files_test::SetUp()
{
    require_sandbox();
    for (const char *path : account_databases) saved_.emplace_back(path, read_file(path));
}

void account_files_test::TearDown()
{
    for (const auto &[path, text] : saved_) write_file(path, text);
    user_free_resource();
}

void account_files_test::install_accounts(const std::vector<std::string> &passwd_lines,
                                          const std::vector<std::string> &group_lines)
{
    // Each install starts from files that hold only root, and loads at the end; append_accounts
    // never loads.
    write_file("/etc/passwd", "root:x:0:0:root:/root:/bin/bash\n");
    write_file("/etc/shadow", "root:*:19000:0:99999:7:::\n");
    write_file("/etc/group", "root:x:0:\n");
    write_file("/etc/gshadow", "root:*::\n");
    append_accounts(passwd_lines, group_lines);
    load_users_groups();
}

void account_files_test::append_accounts(const std::vector<std::string> &passwd_lines,
                                         const std::vector<std::string> &group_lines)
{
    std::string passwd = read_file("/etc/passwd"), shadow = read_file("/etc/shadow");
    std::string group = read_file("/etc/group"), gshadow = read_file("/etc/gshadow");
    for (const std::string &line : passwd_lines) {
        passwd += line + "\n";
        // Each appended account gets a shadow line with a fixed hash, and each group gets a
        // gshadow line with "!" and the members from field 3: "staff:x:100:bob" becomes
        // "staff:!::bob".
        shadow += field(line, 0) + ":$6$fixture$hash:19000:0:99999:7:::\n";
    }
    for (const std::string &line : group_lines) {
        group += line + "\n";
        gshadow += field(line, 0) + ":!::" + field(line, 3) + "\n";
    }
    write_file("/etc/passwd", passwd);
    write_file("/etc/shadow", shadow);
    write_file("/etc/group", group);
    write_file("/etc/gshadow", gshadow);
}

}  // namespace writing_fixture
