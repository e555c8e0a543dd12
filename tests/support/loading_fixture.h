// Fixture account databases and account-script stand-ins for loading tests.
// Everything here writes below /etc and refuses to run outside the test
// sandbox (tests/sandbox/run-in-sandbox.sh), where /etc is a throw-away
// overlay.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace loading_fixture {

// Aborts the process unless /etc is the sandbox's private overlay.
void require_sandbox();

// The four account databases, in their file syntax (one entry per line).
struct account_files {
    std::string passwd;
    std::string group;
    std::string shadow;
    std::string gshadow;
};

// Replaces /etc/passwd, /etc/group, /etc/shadow and /etc/gshadow.
void install_account_files(const account_files &files);

using wire_entries = std::vector<std::pair<std::string, std::string>>;

// Installs, at the account script's fixed path, a script that prints the
// given entries for each command word ("read-users", ...) in the wire format
// and fails (no output, exit 1) for any other command word.
void install_script_printing(const std::map<std::string, wire_entries> &outputs);

// Installs the account script of the source tree at its fixed path.  False
// when the source tree has none.
bool install_real_account_script();

// The read commands' output for the given databases, built here from the
// file text (field by field, as the read commands define the keys), so that
// the script path can be fed exactly the accounts of the files.
std::map<std::string, wire_entries> read_command_outputs(const account_files &files);

// The registry in a form that compares and prints well: one line per record,
// every field, null strings shown as (null).
std::string registry_dump();

// Empty when each user names a group in its groups exactly when that group
// lists the user; otherwise the disagreements, one per line.
std::string link_disagreements();

// Names of the registry's records, in list order.
std::vector<std::string> user_names();
std::vector<std::string> group_names();

// A loading test in the sandbox with "now" fixed; the registry is emptied
// and the clock restored after each test.
class registry_test : public testing::Test {
protected:
    explicit registry_test(std::time_t now) : now_(now) {}
    void SetUp() override;
    void TearDown() override;

private:
    std::time_t now_;
};

}  // namespace loading_fixture
