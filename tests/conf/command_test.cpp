// Commands run by create_profile and write_profile: the wire format through a
// real bash command, failures and their reasons, time limits, and what the
// command starts with.
#include "conf/conf.h"
#include "tests/conf/conf_test_dir.h"

#include <gtest/gtest.h>
#include <glib.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The test command: its word picks what it does.  "store" reads the table
// and writes it back exactly the way an account script does.
const char *const test_script = R"SH(#!/bin/bash
dir=$(dirname "$0")
case "$1" in
store)
    : > "$dir/stored"
    while IFS= read -r -d '' key && IFS= read -r -d '' value; do
        printf '%s\0%s\0' "$key" "$value" >> "$dir/stored"
    done ;;
capture) cat > "$dir/captured" ;;
load) cat "$dir/stored" ;;
raw) cat "$dir/raw" ;;
echo) cat ;;
early-exit) exit 0 ;;
argv*) printf 'argc\0%s\0word\0%s\0' "$#" "$1" ;;
fail)
    printf 'key\0value\0'
    echo "first line" >&2
    cat "$dir/reason" >&2
    printf '\n\n' >&2
    exit 3 ;;
silent-fail) exit 4 ;;
killed) kill -9 $$ ;;
hang)
    sleep 1000 &
    echo $! > "$dir/grandchild"
    wait ;;
linger)
    sleep 1000 &
    echo $! > "$dir/left"
    printf 'k\0v\0' ;;
detach | detach-quiet)
    if [ "$1" = detach ]; then out=/proc/$$/fd/1; else out=/dev/null; fi
    setsid bash -c 'echo $$ > "$0/left"; exec sleep 1000' "$dir" > "$out" 2>&1 < /dev/null &
    until [ -s "$dir/left" ]; do sleep 0.05; done
    printf 'k\0v\0' ;;
flood) exec cat /dev/zero ;;
env)
    if [ -e /proc/$$/fd/100 ]; then leaked=yes; else leaked=no; fi
    ignored=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status)
    printf 'leaked\0%s\0ignored\0%s\0' "$leaked" "$ignored" ;;
esac
)SH";

// Each test gets a fresh conf_test_dir holding cmd.sh, and the script finds its files through
// dirname "$0", so "stored", "captured", "left" and the others all land in that same directory and
// never leak between tests.
class conf_command : public testing::Test {
protected:
    // The script must be written before any test runs a command, since command() only builds the
    // path and does not create anything.
    void SetUp() override
    {
        dir.write("cmd.sh", test_script, 0755);
        conf_set_command_timeout(60);  // a deadlock fails the test instead of hanging it
    }
    // The timeout setter takes no handle, so the value outlives the fixture; resetting it here
    // keeps the 60, or the 1 set by the hang test, from reaching later tests.
    void TearDown() override { conf_set_command_timeout(0); }

    // Path and word are joined by one blank, and the library splits only at the first blank, so a
    // word such as "argv; touch x" reaches the script whole as $1.
    std::string command(const std::string &word) const { return dir.file("cmd.sh") + " " + word; }

    conf_test_dir dir;
};

// A caller's table over owned strings.
struct table {
    // keys is declared before pairs, so it is filled first and each key.data() points into a
    // string it owns; keys must not change afterwards or those pointers dangle. Every value starts
    // as nullptr, and the closing {nullptr, nullptr} entry is the terminator that get_value and
    // the key loops stop at.
    explicit table(std::vector<std::string> k) : keys(std::move(k))
    {
        for (auto &key : keys)
            pairs.push_back({key.data(), nullptr});
        pairs.push_back({nullptr, nullptr});
    }
    ~table() { destroy_profile(pairs.data()); }
    conf_pair *get() { return pairs.data(); }

    std::vector<std::string> keys;
    std::vector<conf_pair> pairs;
};

// Owns a table returned by create_profile and releases it at scope end. empty() is true when the
// terminator is the first entry, which is how a rejected or failed read shows up.
struct profile_guard {
    explicit profile_guard(conf_pair *p) : pairs(p) {}
    ~profile_guard() { destroy_profile(pairs); }
    bool empty() const { return !pairs[0].key && !pairs[0].value; }
    conf_pair *pairs;
};

// The values are written through the store word and read back through load, so they cross the
// library's encoder, a bash read/printf loop and the library's decoder.
TEST_F(conf_command, every_c_string_value_survives_the_bash_reader_and_writer_unevaluated)
{
    const std::string marker = dir.file("evaluated");
    const std::vector<std::pair<std::string, std::string>> values = {
        {"newlines", "line one\nline two\n\n"},
        {"quotes", "it's \"quoted\" \\ backslash"},
        {"command_substitution", "$(touch " + marker + ")"},
        {"backticks", "`touch " + marker + "`"},
        {"assignment", "a=b=c"},
        {"commas", "audio,video,,plugdev"},
        {"not_utf8", "caf\xe9 \xff\xfe \x80"},
        {"blanks", "  leading and trailing\t "},
        {"empty", ""},
        {"glob", "* ? [a-z] ~root"},
        {"long", std::string(1 << 20, 'x') + "end"},
    };
    std::vector<std::string> keys;
    for (const auto &[key, value] : values)
        keys.push_back(key);
    // never_set keeps a null value, so it is neither sent nor read back.
    keys.push_back("never_set");
    table t(keys);
    for (const auto &[key, value] : values)
        set_value(t.get(), key.c_str(), value.c_str());

    ASSERT_EQ(write_profile(t.get(), command("store").c_str(), 1), 0) << conf_last_failure_reason();
    // A successful run resets the failure reason to the empty string.
    EXPECT_STREQ(conf_last_failure_reason(), "");

    profile_guard read_back(create_profile(command("load").c_str()));
    for (const auto &[key, value] : values) {
        const char *got = get_value(read_back.pairs, key.c_str());
        ASSERT_NE(got, nullptr) << key;
        // Comparing as std::string checks the full 1 MiB "long" value byte for byte.
        EXPECT_EQ(std::string(got), value) << key;
    }
    EXPECT_EQ(get_value(read_back.pairs, "never_set"), nullptr);
    // The marker exists only if a $(...) or backtick value was run by bash or by the library.
    EXPECT_FALSE(dir.exists("evaluated"));
}

TEST_F(conf_command, table_is_sent_as_key_nul_value_nul_in_order_without_unset_entries)
{
    table t({"name", "unset", "gid", "empty"});
    set_value(t.get(), "name", "alice");
    set_value(t.get(), "gid", "100");
    set_value(t.get(), "empty", "");

    ASSERT_EQ(write_profile(t.get(), command("capture").c_str(), 0), 0);
    // The length must be given because the text has NULs: name\0alice\0 is 11 bytes, gid\0 4,
    // 100\0 4, empty\0 6 and the empty value's NUL 1, for 26. The literal is split after gid\0 so
    // that \0 and 100 are not read as a single octal escape. The unset entry is skipped, while the
    // empty value is still sent.
    EXPECT_EQ(dir.read("captured"), std::string("name\0alice\0gid\0" "100\0empty\0\0", 26));
}

TEST_F(conf_command, output_that_is_not_complete_entries_reads_as_an_empty_profile)
{
    // Even the case that holds one complete name/alice entry before a dangling key must read as
    // empty, so the whole output is rejected rather than its good prefix kept.
    const std::vector<std::string> garbage = {
        "",
        "name=alice\nuid=1000\n",
        std::string("name\0alice", 10),        // value not terminated
        std::string("name\0alice\0uid", 14),   // key without value
        std::string("\0alice\0", 7),           // empty key
        std::string("\xff\xfe\x00\x01", 4),
    };
    for (const auto &output : garbage) {
        // The raw word just cats this file, so each case is the command's exact output.
        dir.write("raw", output);
        profile_guard p(create_profile(command("raw").c_str()));
        EXPECT_TRUE(p.empty()) << testing::PrintToString(output);
        EXPECT_EQ(get_value(p.pairs, "name"), nullptr);
    }
}

TEST_F(conf_command, profile_keeps_the_first_of_repeated_keys_and_reads_large_output)
{
    // 5 + 6 + 5 + 7 bytes make 23.
    std::string output("name\0first\0name\0second\0", 23);
    for (int i = 0; i < 200000; ++i)
        output += "key" + std::to_string(i) + '\0' + "value" + std::to_string(i) + '\0';
    dir.write("raw", output);

    profile_guard p(create_profile(command("raw").c_str()));
    // Both name entries stay in the table, as the count of 200002 (2 + 200000) shows; get_value
    // returns the first one it meets.
    EXPECT_STREQ(get_value(p.pairs, "name"), "first");
    EXPECT_STREQ(get_value(p.pairs, "key0"), "value0");
    EXPECT_STREQ(get_value(p.pairs, "key199999"), "value199999");
    EXPECT_EQ(get_value(p.pairs, "key200000"), nullptr);
    std::size_t count = 0;
    // Counts entries up to the terminator with a null key.
    while (p.pairs[count].key)
        ++count;
    EXPECT_EQ(count, 200002u);
}

TEST_F(conf_command, large_input_and_output_at_once_do_not_deadlock)
{
    // cat echoes its stdin: unless both pipes are served together, each
    // side ends up waiting for the other.
    table t({"a", "b", "c", "d", "e", "f", "g", "h"});
    // Eight values of 1 MiB each, filled with the key's own letter, so about 8 MiB goes each way.
    for (const auto &key : t.keys)
        set_value(t.get(), key.c_str(), std::string(1 << 20, key[0]).c_str());
    EXPECT_EQ(write_profile(t.get(), command("echo").c_str(), 1), 0) << conf_last_failure_reason();
}

// The 4 MiB value is much larger than a pipe holds, so the writes fail once early-exit has gone.
TEST_F(conf_command, command_that_does_not_read_its_input_does_not_break_the_caller)
{
    table t({"big"});
    set_value(t.get(), "big", std::string(4 << 20, 'x').c_str());
    // Writing to a closed pipe must come back as an error, not as SIGPIPE
    // ending this process.
    EXPECT_EQ(write_profile(t.get(), command("early-exit").c_str(), 1), 0);
}

// The word starts with "argv", which picks the argv* case; argc 1 and an unchanged word show
// nothing after the first blank was split again, expanded or given to a shell.
TEST_F(conf_command, command_line_is_split_at_the_first_blank_and_never_given_to_a_shell)
{
    std::string word = "argv; touch " + dir.file("shell-ran") + " && echo $HOME";
    profile_guard p(create_profile(command(word).c_str()));
    EXPECT_STREQ(get_value(p.pairs, "argc"), "1");
    EXPECT_EQ(get_value(p.pairs, "word"), word);
    EXPECT_FALSE(dir.exists("shell-ran"));
}

TEST_F(conf_command, command_starts_without_inherited_descriptors_and_with_sigpipe_default)
{
    // Descriptor 100 is left open across exec on purpose, and SIGPIPE is ignored below, so the
    // script can only report "no" and a clear bit if the library resets both for the command.
    int leaked = open("/dev/null", O_RDONLY);  // no O_CLOEXEC on purpose
    ASSERT_GE(leaked, 0);
    ASSERT_EQ(dup2(leaked, 100), 100);
    close(leaked);
    auto old_handler = signal(SIGPIPE, SIG_IGN);

    profile_guard p(create_profile(command("env").c_str()));

    // Both are restored before the checks, so a failing check does not leave this process ignoring
    // SIGPIPE or holding descriptor 100.
    signal(SIGPIPE, old_handler);
    close(100);
    EXPECT_STREQ(get_value(p.pairs, "leaked"), "no");
    const char *ignored = get_value(p.pairs, "ignored");
    ASSERT_NE(ignored, nullptr);
    // SigIgn is a hex mask in which signal n is bit n-1; with SIGPIPE as 13 on Linux, that is bit
    // 12, 0x1000.
    unsigned long long mask = std::stoull(ignored, nullptr, 16);
    EXPECT_EQ(mask & (1ULL << (SIGPIPE - 1)), 0u) << ignored;
}

TEST_F(conf_command, failing_command_gives_non_zero_and_the_last_line_of_its_stderr)
{
    // The fail word writes "first line", this text without a newline, then two newlines, so the
    // expected reason is the last line that is not blank.
    dir.write("reason", "useradd: user 'bob' already exists");
    table t({"name"});
    set_value(t.get(), "name", "bob");
    EXPECT_EQ(write_profile(t.get(), command("fail").c_str(), 1), 3);
    EXPECT_STREQ(conf_last_failure_reason(), "useradd: user 'bob' already exists");

    // Printed before failing: still no profile.
    profile_guard p(create_profile(command("fail").c_str()));
    // The fail word prints key\0value\0 before exit 3, so a complete table still does not count
    // once the status is non-zero.
    EXPECT_TRUE(p.empty());

    // A reason is text for a window: valid UTF-8, no control characters.
    dir.write("reason", "bad \xff byte\tand tab");
    EXPECT_NE(write_profile(t.get(), command("fail").c_str(), 1), 0);
    const char *reason = conf_last_failure_reason();
    EXPECT_TRUE(g_utf8_validate(reason, -1, nullptr)) << reason;
    EXPECT_EQ(std::strchr(reason, '\t'), nullptr);
    // Only the text around the bad byte is checked, leaving open how the byte is replaced; the tab
    // must come back as a space.
    EXPECT_NE(std::strstr(reason, "bad "), nullptr);
    EXPECT_NE(std::strstr(reason, "byte and tab"), nullptr);

    // A later success clears the earlier reason.
    EXPECT_EQ(write_profile(t.get(), command("capture").c_str(), 1), 0);
    EXPECT_STREQ(conf_last_failure_reason(), "");
}

TEST_F(conf_command, failure_without_stderr_is_explained_by_the_library)
{
    table t({"name"});
    EXPECT_EQ(write_profile(t.get(), command("silent-fail").c_str(), 1), 4);
    // The reason names the word after the blank, not the script path, and gives the status that
    // write_profile also returns.
    EXPECT_STREQ(conf_last_failure_reason(), "silent-fail failed with exit status 4");

    // kill -9 of the shell itself ends the command by a signal, which the reason names.
    EXPECT_NE(write_profile(t.get(), command("killed").c_str(), 1), 0);
    EXPECT_NE(std::strstr(conf_last_failure_reason(), "SIGKILL"), nullptr) << conf_last_failure_reason();
}

TEST_F(conf_command, command_that_cannot_start_gives_an_empty_profile_and_a_failure)
{
    dir.write("not-executable.sh", "#!/bin/bash\nprintf 'k\\0v\\0'\n", 0644);
    // Each line fails before any output: a missing file, a 0644 script, a directory, a name with
    // no slash, and lines whose part before the first blank is empty. Reading must give an empty
    // profile and writing a non-zero result with the expected text in the reason.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {dir.file("missing.sh") + " read-users", "No such file"},
        {dir.file("not-executable.sh") + " read-users", "Permission denied"},
        {dir.path() + " read-users", "Permission denied"},
        {"relative-name read-users", "No such file"},
        {"", "empty command line"},
        {" read-users", "empty command line"},
    };
    for (const auto &[line, why] : cases) {
        profile_guard p(create_profile(line.c_str()));
        EXPECT_TRUE(p.empty()) << line;
        table t({"k"});
        set_value(t.get(), "k", "v");
        EXPECT_NE(write_profile(t.get(), line.c_str(), 1), 0) << line;
        EXPECT_NE(std::strstr(conf_last_failure_reason(), why.c_str()), nullptr)
            << line << ": " << conf_last_failure_reason();
    }
    // A null command line, and a null table with a null command, fail the same way instead of
    // crashing.
    profile_guard p(create_profile(nullptr));
    EXPECT_TRUE(p.empty());
    EXPECT_NE(write_profile(nullptr, nullptr, 1), 0);
}

// The process id a test command wrote to a file.
std::string pid_in(const conf_test_dir &dir, const std::string &name)
{
    // echo ends the pid with a newline; the result is empty when the script has not written the
    // file yet or the test cleared it.
    std::string pid = dir.read(name);
    while (!pid.empty() && pid.back() == '\n')
        pid.pop_back();
    return pid;
}

// Whether pid is gone (or a zombie nobody reaped yet).
bool process_ended(const std::string &pid)
{
    // A missing /proc entry reads as empty and counts as ended.
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    if (content.empty())
        return true;
    // The state field follows the last ')', since the command name inside the parentheses may hold
    // ')' or blanks: in "42 (sleep) Z ...", close_paren + 2 is the 'Z'.
    auto close_paren = content.rfind(')');
    return close_paren != std::string::npos && content.size() > close_paren + 2 &&
           content[close_paren + 2] == 'Z';
}

TEST_F(conf_command, hanging_command_is_killed_with_its_children_after_the_time_limit)
{
    // With a 1 s limit, both the write and the read must give up on hang, which waits on a sleep
    // 1000 forever.
    conf_set_command_timeout(1);
    table t({"name"});
    set_value(t.get(), "name", "bob");

    auto start = std::chrono::steady_clock::now();
    EXPECT_NE(write_profile(t.get(), command("hang").c_str(), 1), 0);
    EXPECT_STREQ(conf_last_failure_reason(), "timed out after 1 s");
    profile_guard p(create_profile(command("hang").c_str()));
    EXPECT_TRUE(p.empty());
    // The 20 s bound lets a slow machine through but catches waiting for the sleep itself.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

    std::string grandchild = pid_in(dir, "grandchild");
    ASSERT_FALSE(grandchild.empty());
    // Killing may take a moment to reach the grandchild, so it is polled for up to 100 × 20 ms,
    // two seconds.
    for (int i = 0; i < 100 && !process_ended(grandchild); ++i)
        usleep(20000);
    EXPECT_TRUE(process_ended(grandchild)) << "the command's own child outlived the time limit";
}

// For each word, reading and writing must both return soon without waiting for the leftover sleep
// to close the pipe, and the sleep must already be gone when they return.
TEST_F(conf_command, what_a_command_leaves_running_ends_with_it_and_is_not_waited_for)
{
    // Children that outlive the command: holding its stdout, in a session of
    // their own holding stdout, in a session of their own holding nothing.
    for (const char *word : {"linger", "detach", "detach-quiet"}) {
        for (bool writing : {false, true}) {
            auto start = std::chrono::steady_clock::now();
            if (writing) {
                table t({"name"});
                set_value(t.get(), "name", "bob");
                EXPECT_EQ(write_profile(t.get(), command(word).c_str(), 1), 0)
                    << word << ": " << conf_last_failure_reason();
            } else {
                profile_guard p(create_profile(command(word).c_str()));
                EXPECT_STREQ(get_value(p.pairs, "k"), "v") << word;
            }
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << word;
            std::string left = pid_in(dir, "left");
            ASSERT_FALSE(left.empty()) << word;
            EXPECT_TRUE(process_ended(left)) << word << ": the command's child outlived it";
            // The kill only cleans up when the check above failed; clearing "left" stops the next
            // round from seeing this pid if its own script never writes the file.
            kill(std::stoi(left), SIGKILL);
            dir.write("left", "");
        }
    }
}

long peak_memory_kib()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

TEST_F(conf_command, endless_output_stops_at_64_mib_with_a_reason_and_bounded_memory)
{
    std::ofstream("/proc/self/clear_refs") << "5";  // restarts the peak below
    long before = peak_memory_kib();
    ASSERT_GT(before, 0);

    table t({"name"});
    // flood sends zeros without end, so only the output cap can stop it.
    EXPECT_NE(write_profile(t.get(), command("flood").c_str(), 1), 0);
    EXPECT_STREQ(conf_last_failure_reason(), "output larger than 64 MiB");
    // The peak may grow by less than 160 MiB even though 64 MiB of output is allowed in.
    EXPECT_LT(peak_memory_kib() - before, 160L * 1024);

    profile_guard p(create_profile(command("flood").c_str()));
    EXPECT_TRUE(p.empty());
}

struct recorded_write {
    std::string command_line;
    std::vector<std::pair<std::string, std::string>> entries;  // "(null)" marks a NULL value
    // Stays -1 when the hook was never called.
    int flag = -1;
};

// Records everything it is given and refuses. The reason is a string literal, so its pointer stays
// valid after the hook returns, and write_profile hands back the 7 as its result.
int record_write(const char *command_line, const conf_pair *table, int flag, const char **reason,
                 void *data)
{
    auto *rec = static_cast<recorded_write *>(data);
    rec->command_line = command_line;
    rec->flag = flag;
    for (const conf_pair *p = table; p->key; ++p)
        rec->entries.emplace_back(p->key, p->value ? p->value : "(null)");
    *reason = "refused by the hook";
    return 7;
}

// The hook receives the whole table, unset entries included as null values, along with the command
// line and flag, and the command itself never runs.
TEST_F(conf_command, write_hook_sees_the_table_instead_of_running_the_command)
{
    recorded_write rec;
    conf_set_write_hook(record_write, &rec);
    table t({"name", "gid"});
    set_value(t.get(), "name", "carol");
    EXPECT_EQ(write_profile(t.get(), command("capture").c_str(), 0), 7);
    // The hook is removed before the write near the end, which must run the real command.
    conf_set_write_hook(nullptr, nullptr);

    EXPECT_STREQ(conf_last_failure_reason(), "refused by the hook");
    EXPECT_EQ(rec.command_line, command("capture"));
    EXPECT_EQ(rec.flag, 0);
    using entry = std::pair<std::string, std::string>;
    EXPECT_EQ(rec.entries, (std::vector<entry>{{"name", "carol"}, {"gid", "(null)"}}));
    EXPECT_FALSE(dir.exists("captured"));

    // Without the hook the command runs again.
    EXPECT_EQ(write_profile(t.get(), command("capture").c_str(), 0), 0);
    EXPECT_TRUE(dir.exists("captured"));
}

struct canned_output {
    std::string command_line;
    std::string bytes;
    int status = 0;
};

// The output points into canned->bytes, which stays valid until the test changes it.
int answer_read(const char *command_line, const char **output, size_t *length, void *data)
{
    auto *canned = static_cast<canned_output *>(data);
    canned->command_line = command_line;
    *output = canned->bytes.data();
    *length = canned->bytes.size();
    return canned->status;
}

TEST_F(conf_command, read_hook_gives_the_profile_instead_of_running_the_command)
{
    canned_output canned;
    const char table_bytes[] = "uid\0" "7\0" "name\0" "caf\xe9\0" "uid\0" "8\0";
    // Dropping the literal's own closing NUL leaves "8\0" as the last bytes; the literal is split
    // after each \0 so that it does not join the next digit into an octal escape.
    canned.bytes.assign(table_bytes, sizeof table_bytes - 1);
    conf_set_read_hook(answer_read, &canned);
    {
        profile_guard p(create_profile(command("load").c_str()));
        EXPECT_EQ(canned.command_line, command("load"));
        EXPECT_STREQ(get_value(p.pairs, "uid"), "7");  // the first of equal keys
        EXPECT_STREQ(get_value(p.pairs, "name"), "caf\xe9");
        // Same length, different bytes: if the profile pointed into this buffer, uid would change.
        canned.bytes.assign(canned.bytes.size(), 'x');  // the profile holds its own copy
        EXPECT_STREQ(get_value(p.pairs, "uid"), "7");
    }
    // A failed command and output cut inside an entry both read as empty.
    canned.bytes = std::string("uid\0" "7\0", 6);
    // A complete entry with a non-zero status still reads as empty, and so does output whose last
    // value has no NUL.
    canned.status = 3;
    EXPECT_TRUE(profile_guard(create_profile(command("load").c_str())).empty());
    canned.bytes = std::string("uid\0" "7", 5);
    canned.status = 0;
    EXPECT_TRUE(profile_guard(create_profile(command("load").c_str())).empty());
    conf_set_read_hook(nullptr, nullptr);

    // Without the hook the command runs again.
    dir.write("printer", "#!/bin/sh\nprintf 'uid\\0009\\000'\n", 0755);
    // The printer script writes one entry, uid with value 9, so finding it shows the read hook is
    // gone and the command runs again.
    profile_guard p(create_profile((dir.file("printer") + " x").c_str()));
    EXPECT_STREQ(get_value(p.pairs, "uid"), "9");
}

}  // namespace
