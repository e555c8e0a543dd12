// Fixtures of the writing tests: fixture account databases in the test
// sandbox (/etc is a throw-away overlay there), a recorder of the commands
// handed to the account script, and a comparable view of the registry.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace writing_fixture {

// Aborts unless /etc is the sandbox's private overlay.
void require_sandbox();

struct recorded_command {
    std::string command_line;
    int flag = -1;
    std::vector<std::pair<std::string, std::optional<std::string>>> table;  // as handed over

    std::optional<std::string> value(const std::string &key) const;
    std::vector<std::string> keys() const;
};

// While it lives, write_profile records instead of running the script.  The
// command numbered fail_at (1 for the first) reports failure with
// fail_reason; every other one succeeds.
class command_recorder {
public:
    command_recorder();
    ~command_recorder();
    command_recorder(const command_recorder &) = delete;
    command_recorder &operator=(const command_recorder &) = delete;

    std::vector<recorded_command> commands;
    int fail_at = 0;
    // Fails the first command whose line ends with this word ("" for none).
    std::string fail_command_word;
    std::string fail_reason = "usermod: cannot lock /etc/passwd; try again later.";
    // What a failing command reports: 1 is the script's refusal; 128 + a
    // signal number is a command killed by that signal.
    int fail_status = 1;
    // How many commands in a row fail, from fail_at on.
    int fail_times = 1;
    // Called with every command as it is handed over.
    std::function<void(const recorded_command &)> on_command;
};

// A comparable text of the registry: one line per user (name, uid, gid,
// full name, primary group, groups as a sorted set, day of the last password
// change, expiry day, lock and password flags) and per
// group (name, gid, members as a sorted set), each kind sorted by name.
std::string registry_view();

// Saves the account databases in SetUp and puts them back (and empties the
// registry) in TearDown.
class account_files_test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces the databases with root plus the given lines (passwd and group
    // syntax; shadow and gshadow entries are made to match) and loads them.
    void install_accounts(const std::vector<std::string> &passwd_lines,
                          const std::vector<std::string> &group_lines);
    // Appends lines to the databases (another tool at work) without loading.
    void append_accounts(const std::vector<std::string> &passwd_lines,
                         const std::vector<std::string> &group_lines);

private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

}  // namespace writing_fixture
