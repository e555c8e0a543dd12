#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <string>

// Defined when the test links the store's sending code (weak: other tests
// link no store at all).
void set_change_journal_dir(const std::string &dir) __attribute__((weak));

namespace {

std::string journal_dir;

void remove_journal_dir()
{
    unlink((journal_dir + "/journal").c_str());
    unlink((journal_dir + "/journal.new").c_str());
    rmdir(journal_dir.c_str());
}

// Changes sent by a test, through fake commands as through the real script,
// are journalled in a directory of the test's own, never in the machine's
// /var/lib.
void use_private_journal_dir()
{
    if (!set_change_journal_dir) return;
    char dir[] = "/tmp/ua-journal.XXXXXX";
    if (!mkdtemp(dir)) return;
    journal_dir = dir;
    set_change_journal_dir(journal_dir);
    std::atexit(remove_journal_dir);
}

}  // namespace

// Every test binary shares this entry point; tests that need GTK initialise
// it themselves (see support/gtk_test.h).
int main(int argc, char **argv)
{
    std::setlocale(LC_ALL, "");
    use_private_journal_dir();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
