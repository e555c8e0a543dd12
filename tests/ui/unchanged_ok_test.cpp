// OK on an editor whose widgets were not touched changes nothing: for every
// user and every group of a fixture holding what real account files hold,
// the editor is opened through the main window's Modify, OK is pressed, the
// real account script runs, and the account files stay byte for byte as
// they were.  Runs only in the sandbox, whose /etc is a throw-away overlay.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/registry.h"
#include "store/loading.h"
#include "tests/support/command_output.h"
#include "tests/support/gtk_test.h"
#include "ui/group_editor/group_editor.h"
#include "ui/main_window/main_window.h"
#include "ui/support/editor_state.h"
#include "ui/support/widget_lookup.h"

namespace {

const char *const account_files[] = {"/etc/passwd", "/etc/shadow", "/etc/group", "/etc/gshadow"};

// y: a yescrypt hash; s: a SHA-512 one (made elsewhere; never logged in with).
#define HASH_Y "$y$j9T$Zb3kBtVvUjDZ9tGmA.9Hj/$1I0cMK9c9I6dMAUNq8B4pD9nFx6XlA8rKq5W1X8Yq2B"
#define HASH_S "$6$Qx7Fh1$Y4p0ZlNn3n2o3K1yqA6bq8vB0mYc0Gm5QkX2hQy9n1y3JbqvYHcZk7o0WzKpNq8v3v4V2yQ9nqX0p1mQeGqZ1."

// What the fixture holds, user by user:
//   alice  private group, listed in audio and users; password with ageing
//   bob    primary gid 4242 (no such group); in audio and staff; expiry set
//   carol  primary group users, listed there too; locked ("!" and a hash)
//   dave   primary users, in no group; "*" for no password
//   eve    primary gid 4343 (no such group), in no group; "!" with no hash,
//          empty ageing fields
//   frank  private group; empty password field; expiry on day 0
//   grace  primary users, in staff; "!!" with no hash
//   heidi  primary users, in audio; "!!" before a hash; last change 0;
//          full name with quotes and commas
//   ivan   primary staff, listed in staff and in phantoms
//   judy   private group that lists her; in plugdev (gid 85); a full name
//          in double quotes; a DES hash with no day of change
//   root   primary root; daemon a system account
// Groups: audio lists a name that is no user; phantoms lists only such
// names (and ivan); empty has none; wheel holds root.
const char *const fixture_passwd =
    "root:x:0:0:root:/root:/bin/bash\n"
    "daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n"
    "alice:x:1000:1000:Alice Liddell,,,:/home/alice:/bin/bash\n"
    "bob:x:1001:4242:Bob:/home/bob:/bin/sh\n"
    "carol:x:1002:100:Carol:/home/carol:/bin/bash\n"
    "dave:x:1003:100::/home/dave:/bin/sh\n"
    "eve:x:1004:4343:Eve:/home/eve:/bin/sh\n"
    "frank:x:1005:1005:Frank:/home/frank:/bin/bash\n"
    "grace:x:1006:100:Grace:/home/grace:/bin/sh\n"
    "heidi:x:1007:100:Heidi \"H\" Klum, Room 4,,:/home/heidi:/bin/bash\n"
    "ivan:x:1008:50:Ivan:/home/ivan:/bin/sh\n"
    "judy:x:1009:1009:\"Judy\":/home/judy:/bin/sh\n";
const char *const fixture_shadow =
    "root:*:19000:0:99999:7:::\n"
    "daemon:*:19000:0:99999:7:::\n"
    "alice:" HASH_Y ":19500:1:90:7:14::\n"
    "bob:" HASH_S ":19501:0:99999:7::20500:\n"
    "carol:!" HASH_Y ":19502:0:99999:7:::\n"
    "dave:*:19503:0:99999:7:::\n"
    "eve:!:19504::::::\n"
    "frank::19505:0:99999:7::0:\n"
    "grace:!!:19506:0:99999:7:::\n"
    "heidi:!!" HASH_S ":0:0:99999:7:::\n"
    "ivan:" HASH_Y ":19508:0:99999:7:::\n"
    "judy:QxWcnqNkVbxgQ::0:99999:7:::\n";
const char *const fixture_group =
    "root:x:0:\n"
    "daemon:x:1:\n"
    "wheel:x:10:root\n"
    "audio:x:29:bob,alice,ghost,heidi\n"
    "staff:x:50:grace,bob,ivan\n"
    "users:x:100:carol,alice\n"
    "alice:x:1000:\n"
    "frank:x:1005:\n"
    "empty:x:3000:\n"
    "phantoms:x:3001:ghost,ivan,spook\n"
    "plugdev:x:85:judy\n"
    "judy:x:1009:judy\n";
const char *const fixture_gshadow =
    "root:*::\n"
    "daemon:*::\n"
    "wheel:*::root\n"
    "audio:*::bob,alice,ghost,heidi\n"
    "staff:*::grace,bob,ivan\n"
    "users:*::carol,alice\n"
    "alice:!::\n"
    "frank:!::\n"
    "empty:!::\n"
    "phantoms:!:ivan:ghost,ivan,spook\n"
    "plugdev:!::judy\n"
    "judy:!::judy\n";

std::string read_file(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const char *path, const std::string &text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The lines of after that differ from before, for a readable failure.
std::string changed_lines(const std::string &before, const std::string &after)
{
    std::istringstream b(before), a(after);
    std::string out, lb, la;
    for (;;) {
        const bool more_b = static_cast<bool>(std::getline(b, lb));
        const bool more_a = static_cast<bool>(std::getline(a, la));
        if (!more_b && !more_a) break;
        if (!more_b) lb = "(none)";
        if (!more_a) la = "(none)";
        if (lb != la) out += "\n    was " + lb + "\n    now " + la;
    }
    return out;
}

std::vector<std::string> clist_column0(GtkWidget *clist)
{
    std::vector<std::string> rows;
    for (int row = 0; row < GTK_CLIST(clist)->rows; ++row) {
        gchar *cell = nullptr;
        gtk_clist_get_text(GTK_CLIST(clist), row, 0, &cell);
        rows.emplace_back(cell ? cell : "");
    }
    return rows;
}

// The open editor window of this widget name.
GtkWidget *open_window(const char *name)
{
    GtkWidget *found = nullptr;
    GList *toplevels = gtk_window_list_toplevels();
    for (GList *t = toplevels; t; t = t->next)
        if (gtk_widget_get_visible(GTK_WIDGET(t->data)) && gtk_widget_get_name(GTK_WIDGET(t->data)) == std::string(name))
            found = GTK_WIDGET(t->data);
    g_list_free(toplevels);
    return found;
}

class UnchangedOk : public testing::Test {
protected:
    void SetUp() override
    {
        if (!getenv("USER_APPLET_SANDBOX")) GTEST_SKIP() << "changes accounts: runs only inside the sandbox";
        gtk_test::init();
        for (const char *file : account_files) saved_.push_back(read_file(file));
        write_file("/etc/passwd", fixture_passwd);
        write_file("/etc/shadow", fixture_shadow);
        write_file("/etc/group", fixture_group);
        write_file("/etc/gshadow", fixture_gshadow);
        checks_before_ = output_of("pwck -r; grpck -r");
        reload();
    }
    void TearDown() override
    {
        if (!main_window) return;
        gtk_widget_destroy(main_window);
        user_main_dialog = nullptr;
        current_editor_user.reset();
        current_editor_group.reset();
        user_free_resource();
        gtk_test::pump();
        for (std::size_t i = 0; i < saved_.size(); ++i) write_file(account_files[i], saved_[i]);
    }

    void reload()
    {
        if (main_window) gtk_widget_destroy(main_window);
        load_users_groups();
        main_window = create_user_settings_dialog();
        user_main_dialog = main_window;
        update_users_display(main_window);
    }

    std::string files() const
    {
        std::string all;
        for (const char *file : account_files) all += std::string("== ") + file + "\n" + read_file(file);
        return all;
    }

    // Selects name in the main window's list, presses Modify, then OK in the
    // editor that opens; whatever changed is a failure, and the files are
    // put back for the next account.
    void modify_and_ok(const char *list, void (*modify)(GtkButton *, gpointer), const char *modify_button,
                       const char *editor, const char *ok_button, const std::string &name)
    {
        SCOPED_TRACE(std::string(editor) + " of " + name);
        const std::string before = files();
        GtkWidget *clist = user_lookup_widget(main_window, list);
        const std::vector<std::string> rows = clist_column0(clist);
        int row = -1;
        for (std::size_t r = 0; r < rows.size(); ++r)
            if (rows[r] == name) row = static_cast<int>(r);
        ASSERT_GE(row, 0);
        gtk_clist_unselect_all(GTK_CLIST(clist));
        gtk_clist_select_row(GTK_CLIST(clist), row, 0);
        modify(GTK_BUTTON(user_lookup_widget(main_window, modify_button)), main_window);
        gtk_test::pump();
        GtkWidget *dialog = open_window(editor);
        ASSERT_NE(dialog, nullptr);
        gtk_test::conf_window_answerer answerer;
        gtk_button_clicked(GTK_BUTTON(user_lookup_widget(dialog, ok_button)));
        gtk_test::pump();
        for (const auto &w : answerer.messages()) ADD_FAILURE() << w.title << ": " << w.message;
        if (GtkWidget *still = open_window(editor)) {
            ADD_FAILURE() << "the editor stayed open";
            gtk_grab_remove(still);
            gtk_widget_destroy(still);
        }
        const std::string after = files();
        EXPECT_TRUE(after == before) << "changed:" << changed_lines(before, after);
        const std::string checks = output_of("pwck -r; grpck -r");
        EXPECT_TRUE(checks == checks_before_) << "pwck/grpck:" << changed_lines(checks_before_, checks);
        if (after != before) {
            write_file("/etc/passwd", fixture_passwd);
            write_file("/etc/shadow", fixture_shadow);
            write_file("/etc/group", fixture_group);
            write_file("/etc/gshadow", fixture_gshadow);
        }
        reload();
    }

    GtkWidget *main_window = nullptr;
    std::vector<std::string> saved_;
    std::string checks_before_;
};

TEST_F(UnchangedOk, EveryUserStaysAsItIs)
{
    std::vector<std::string> names;
    for (const user_type *u : users_list) names.push_back(u->name.value_or(""));
    ASSERT_EQ(names.size(), 12u);
    for (const std::string &name : names)
        modify_and_ok("user_clist", cb_user_modify_button_clicked, "user_modify_button", "user_editor_dialog",
                      "user_edit_ok_button", name);
}

TEST_F(UnchangedOk, EveryGroupStaysAsItIs)
{
    std::vector<std::string> names;
    for (const group_type *g : groups_list) names.push_back(g->name.value_or(""));
    ASSERT_EQ(names.size(), 12u);
    for (const std::string &name : names)
        modify_and_ok("group_clist", cb_group_modify_button_clicked, "group_modify_button", "group_edit_dialog",
                      "group_edit_ok_button", name);
}

}  // namespace
