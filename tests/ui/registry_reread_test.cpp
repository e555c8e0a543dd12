// After a change is refused or fails because of what another tool stored
// meanwhile, the registry is re-read and both windows show it: the main
// window's lists (with the selection kept on the accounts still there) and
// the open editor's lists, while the editor keeps what was typed.  Real
// dialogs, the real account script and shadow-utils, in the sandbox.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "model/registry.h"
#include "store/loading.h"
#include "tests/support/gtk_test.h"
#include "tests/support/message_dialog_answerer.h"
#include "tests/support/ui_accounts_fixture.h"
#include "ui/main_window/main_window.h"
#include "ui/support/editor_state.h"
#include "ui/support/widget_lookup.h"

namespace {

using strings = std::vector<std::string>;
using ui_fixture::clist_rows;
using ui_fixture::select_clist_rows;

const char *const account_files[] = {"/etc/passwd", "/etc/group", "/etc/shadow", "/etc/gshadow"};

// Appends a redirect so the tool's output stays out of the test log; a nonzero exit status fails
// the test and reports the command. Because ASSERT_EQ sits in a void helper, a failure returns
// only from run, not from the calling test.
void run(const std::string &command)
{
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// Exact, case-sensitive match, found by a linear scan.
bool has(const strings &list, const std::string &name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Column 0 of the selected rows, top to bottom.
strings selected_rows(GtkWidget *clist)
{
    // GtkCList keeps its selection as a GList of row indices stored in the data pointers; rows.at
    // throws if an index is past the rows read here.
    strings names;
    const strings rows = clist_rows(clist);
    for (GList *s = GTK_CLIST(clist)->selection; s; s = s->next)
        names.push_back(rows.at(GPOINTER_TO_INT(s->data)));
    // Sorted by name, so comparing with strings{...} does not depend on the order the rows were
    // selected. For example, selecting rr_old2 and then rr_old1 still yields {"rr_old1",
    // "rr_old2"}.
    std::sort(names.begin(), names.end());
    return names;
}

strings combo_strings(GtkWidget *combo)
{
    strings items;
    // A GtkCombo's popup list holds list items, each wrapping one label, so the text is read from
    // the label inside each item.
    GList *children = gtk_container_get_children(GTK_CONTAINER(GTK_COMBO(combo)->list));
    for (GList *c = children; c; c = c->next)
        items.emplace_back(gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(c->data)))));
    // Frees only the list cells; the widgets still belong to the combo.
    g_list_free(children);
    return items;
}

// Rows of the user editor's group list: column 1 holds the group's name.
strings group_list_names(GtkWidget *clist)
{
    strings names;
    GtkCList *list = GTK_CLIST(clist);
    for (int row = 0; row < list->rows; ++row) {
        gchar *text = nullptr;
        // Column 0 of this list is skipped because it is not the group's name.
        gtk_clist_get_text(list, row, 1, &text);
        // A cell with no text becomes "", so the result keeps one entry per row.
        names.emplace_back(text ? text : "");
    }
    return names;
}

// Returns the visible toplevel whose widget name matches, or nullptr. If several match, the last
// one in the toplevel list wins. A dialog that has been hidden or destroyed no longer counts as
// open, which lets the tests tell whether an editor closed.
GtkWidget *open_window(const char *name)
{
    GtkWidget *found = nullptr;
    GList *toplevels = gtk_window_list_toplevels();
    for (GList *t = toplevels; t; t = t->next)
        if (gtk_widget_get_visible(GTK_WIDGET(t->data)) &&
            std::string(gtk_widget_get_name(GTK_WIDGET(t->data))) == name)
            found = GTK_WIDGET(t->data);
    g_list_free(toplevels);
    return found;
}

// Runs against the real account files, so SetUp skips every test unless USER_APPLET_SANDBOX is set
// in the environment.
class RegistryReread : public testing::Test {
protected:
    void SetUp() override
    {
        if (!getenv("USER_APPLET_SANDBOX")) GTEST_SKIP() << "changes accounts: runs only inside the sandbox";
        gtk_test::init();
    }
    void TearDown() override
    {
        // Deletes the lock files the deletion test creates, so later account commands are not
        // blocked. Where no lock exists, std::remove simply fails and nothing happens.
        for (const char *file : account_files) std::remove((std::string(file) + ".lock").c_str());
        // An editor that refused a change stays open at the end of its test. Any grab it holds is
        // dropped before it is destroyed, so the next test's windows receive input.
        for (const char *name : {"group_edit_dialog", "user_editor_dialog"})
            if (GtkWidget *d = open_window(name)) {
                gtk_grab_remove(d);
                gtk_widget_destroy(d);
            }
        // Clears the editor state first, so the next test does not start with an edit already in
        // progress.
        current_editor_group.reset();
        current_editor_user.reset();
        if (main_window) gtk_widget_destroy(main_window);
        // The global is only cleared here; the window itself was destroyed through main_window
        // just above.
        user_main_dialog = nullptr;
        user_free_resource();
        // Runs the pending main-loop work, such as queued destruction, before the next test
        // starts.
        gtk_test::pump();
    }

    // Loads the sandbox's accounts and shows them in a new main window.
    void open_main_window()
    {
        // Reads the accounts as they are now. Commands run after this call leave the loaded
        // registry out of date, and that is the situation the tests build.
        load_users_groups();
        main_window = create_user_settings_dialog();
        // Both the fixture's pointer and the global refer to the same window; TearDown clears
        // both.
        user_main_dialog = main_window;
        update_users_display(main_window);
    }

    GtkWidget *w(GtkWidget *dialog, const char *name) { return user_lookup_widget(dialog, name); }
    // gtk_widget_is_sensitive also takes the parents into account, not just the button's own flag.
    bool sensitive(const char *name) { return gtk_widget_is_sensitive(w(main_window, name)); }

    GtkWidget *main_window = nullptr;
    // Collects the message windows that the code under test opens; the tests read them through
    // messages().
    gtk_test::conf_window_answerer windows;
};

TEST_F(RegistryReread, GroupEditorRefusedForAGidTakenMeanwhileShowsTheRereadRegistry)
{
    // The group exists before the registry is read, so the editor opens on gid 4300.
    run("groupadd -g 4300 rr_team");
    open_main_window();
    select_clist_rows(w(main_window, "user_clist"), {"root"});
    select_clist_rows(w(main_window, "group_clist"), {"rr_team"});
    cb_group_modify_button_clicked(nullptr, main_window);
    GtkWidget *dialog = open_window("group_edit_dialog");
    ASSERT_NE(dialog, nullptr);

    // Another tool, after the registry was read.
    run("groupadd -g 4301 rr_intruder");
    // Both accounts appear only on disk, after load_users_groups has run, so the applet does not
    // know about them until it re-reads.
    run("useradd -M -N rr_newbie");

    gtk_entry_set_text(GTK_ENTRY(w(dialog, "edit_group_name_entry")), "rr_crew");
    // 4301 is now held by rr_intruder, and the applet's out-of-date registry does not show that.
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(w(dialog, "gid_spinbutton")), 4301);
    gtk_button_clicked(GTK_BUTTON(w(dialog, "group_edit_ok_button")));

    // Refused, saying why.
    ASSERT_FALSE(windows.messages().empty());
    EXPECT_NE(windows.messages().back().message.find("4301"), std::string::npos)
        << windows.messages().back().message;
    // The refusal left the group unchanged on disk, still with gid 4300.
    EXPECT_EQ(getgrnam("rr_team")->gr_gid, 4300u);

    // The main window lists the newcomers and keeps its selection.
    EXPECT_TRUE(has(clist_rows(w(main_window, "group_clist")), "rr_intruder"));
    EXPECT_TRUE(has(clist_rows(w(main_window, "user_clist")), "rr_newbie"));
    // The list was rebuilt with the new rows, yet the selection is restored by name rather than by
    // row position.
    EXPECT_EQ(selected_rows(w(main_window, "group_clist")), strings{"rr_team"});
    EXPECT_EQ(selected_rows(w(main_window, "user_clist")), strings{"root"});
    EXPECT_TRUE(sensitive("group_modify_button"));
    EXPECT_TRUE(sensitive("user_modify_button"));

    // The editor lists them too and keeps what was typed.
    ASSERT_EQ(open_window("group_edit_dialog"), dialog);
    EXPECT_TRUE(has(combo_strings(w(dialog, "group_name_combo")), "rr_intruder"));
    EXPECT_TRUE(has(clist_rows(w(dialog, "user_system_clist")), "rr_newbie"));
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(w(dialog, "edit_group_name_entry"))), "rr_crew");
    ASSERT_TRUE(current_editor_group);
    // The old name survives the re-read, so the retry below still renames rr_team rather than
    // adding a new group.
    EXPECT_EQ(*current_editor_group->old_name, "rr_team");
    EXPECT_EQ(*current_editor_group->group->name, "rr_crew");
    EXPECT_EQ(current_editor_group->group->gid, 4301);

    // Corrected, the same edit goes through against the re-read registry.
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(w(dialog, "gid_spinbutton")), 4302);
    gtk_button_clicked(GTK_BUTTON(w(dialog, "group_edit_ok_button")));
    EXPECT_EQ(open_window("group_edit_dialog"), nullptr);
    EXPECT_EQ(getgrnam("rr_team"), nullptr);
    ASSERT_NE(getgrnam("rr_crew"), nullptr);
    EXPECT_EQ(getgrnam("rr_crew")->gr_gid, 4302u);
}

TEST_F(RegistryReread, UserEditorRefusedForAUidTakenMeanwhileShowsTheRereadRegistry)
{
    run("useradd -M -N -u 4400 rr_erin");
    open_main_window();
    select_clist_rows(w(main_window, "user_clist"), {"rr_erin"});
    // With rr_erin selected, the add button opens the user editor for a new account.
    cb_user_add_button_clicked(nullptr, main_window);
    GtkWidget *dialog = open_window("user_editor_dialog");
    ASSERT_NE(dialog, nullptr);

    run("useradd -M -N -u 4401 rr_intruder");
    // The new group must show up in the editor's group list after the re-read.
    run("groupadd -g 4402 rr_newgrp");

    gtk_entry_set_text(GTK_ENTRY(w(dialog, "user_name_entry")), "rr_frank");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w(dialog, "uid_manually_checkbutton")), TRUE);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(w(dialog, "uid_spinbutton")), 4401);
    gtk_button_clicked(GTK_BUTTON(w(dialog, "user_edit_ok_button")));

    ASSERT_FALSE(windows.messages().empty());
    EXPECT_NE(windows.messages().back().message.find("4401"), std::string::npos)
        << windows.messages().back().message;
    // The user was not created, because the uid check failed.
    EXPECT_EQ(getpwnam("rr_frank"), nullptr);

    EXPECT_TRUE(has(clist_rows(w(main_window, "user_clist")), "rr_intruder"));
    EXPECT_TRUE(has(clist_rows(w(main_window, "group_clist")), "rr_newgrp"));
    EXPECT_EQ(selected_rows(w(main_window, "user_clist")), strings{"rr_erin"});
    EXPECT_TRUE(sensitive("user_modify_button"));
    EXPECT_TRUE(sensitive("user_delete_button"));

    ASSERT_EQ(open_window("user_editor_dialog"), dialog);
    EXPECT_TRUE(has(group_list_names(w(dialog, "user_group_clist")), "rr_newgrp"));
    ASSERT_TRUE(current_editor_user);
    EXPECT_EQ(*current_editor_user->user->name, "rr_frank");
    EXPECT_EQ(current_editor_user->user->uid, 4401);
}

// A deletion the script cannot carry out (the account files are held by
// another tool): the lists show the re-read registry, and the groups that
// are still there stay selected for another try.
TEST_F(RegistryReread, FailedDeletionKeepsTheSelectionOnTheAccountsStillThere)
{
    run("groupadd rr_old1");
    run("groupadd rr_old2");
    open_main_window();
    select_clist_rows(w(main_window, "group_clist"), {"rr_old1", "rr_old2"});
    run("groupadd rr_other");
    // Writes each account file's lock, holding this process's pid, so the deletion script finds
    // the files held and fails. TearDown removes these locks.
    for (const char *file : account_files) std::ofstream(std::string(file) + ".lock") << getpid();

    // Answers yes to the delete confirmation, so the deletion is actually attempted.
    gtk_test::message_dialog_answerer answers(gtk_test::dialog_answer::yes);
    cb_group_delete_button_clicked(nullptr, main_window);

    ASSERT_FALSE(windows.messages().empty());
    EXPECT_EQ(windows.messages().back().title, "Delete Group(s)");
    EXPECT_NE(getgrnam("rr_old1"), nullptr);
    const strings groups = clist_rows(w(main_window, "group_clist"));
    EXPECT_TRUE(has(groups, "rr_old1"));
    EXPECT_TRUE(has(groups, "rr_other"));
    // Both groups are still selected after the re-read, ready for another try.
    EXPECT_EQ(selected_rows(w(main_window, "group_clist")), (strings{"rr_old1", "rr_old2"}));
    EXPECT_TRUE(sensitive("group_delete_button"));
    // With two groups selected, Delete is on and Modify is off.
    EXPECT_FALSE(sensitive("group_modify_button"));
}

}  // namespace
