// The main window's buttons under Xvfb: deletions with their real question
// and refusal dialogs answered by the test, the editors opened for Add and
// Modify, and Exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/registry.h"
#include "tests/support/gtk_test.h"
#include "tests/support/message_dialog_answerer.h"
#include "tests/support/ui_accounts_fixture.h"
#include "ui/main_window/main_window.h"
#include "ui/support/editor_state.h"
#include "ui/support/widget_lookup.h"

namespace {

using gtk_test::dialog_answer;
using ui_fixture::clist_rows;
using ui_fixture::select_clist_rows;

// Every widget lookup in these tests goes through this, by widget name inside the given dialog.
GtkWidget *w(GtkWidget *dialog, const char *name) { return user_lookup_widget(dialog, name); }

// Names come in the order of the list's selection list, which follows the order rows were
// selected, not the order they are shown. A row with no text in column 0 gives an empty string, so
// the vector always has one entry per selected row.
std::vector<std::string> selected(GtkWidget *clist)
{
    std::vector<std::string> names;
    for (GList *s = GTK_CLIST(clist)->selection; s; s = s->next) {
        gchar *text = nullptr;
        gtk_clist_get_text(GTK_CLIST(clist), GPOINTER_TO_INT(s->data), 0, &text);
        names.emplace_back(text ? text : "");
    }
    return names;
}

// A row without a registry record behind it (as after another tool deleted
// the account while the list was shown).
void append_row(GtkWidget *clist, const char *name)
{
    // Only the name cell is filled and the other three are null, so the row carries no uid or
    // other column values.
    gchar *cells[4] = {const_cast<gchar *>(name), nullptr, nullptr, nullptr};
    gtk_clist_append(GTK_CLIST(clist), cells);
}

// Every toplevel is checked, so if several visible windows share the name, the last one in GTK's
// list wins. It returns null when none is visible, which lets TearDown skip editors that were
// never opened.
GtkWidget *visible_toplevel(const char *widget_name)
{
    GtkWidget *found = nullptr;
    GList *toplevels = gtk_window_list_toplevels();
    for (GList *t = toplevels; t; t = t->next)
        if (gtk_widget_get_visible(GTK_WIDGET(t->data)) &&
            std::string(gtk_widget_get_name(GTK_WIDGET(t->data))) == widget_name)
            found = GTK_WIDGET(t->data);
    g_list_free(toplevels);
    return found;
}

class MainWindowActions : public testing::Test {
protected:
    // Four users and four groups. toor has uid 0, which the refusal test relies on. alice is the
    // only user whose primary group is staff, and bob, toor and carol all have users as theirs.
    // tmp and old have no users at all, so only those two can be deleted.
    void SetUp() override
    {
        gtk_test::init();
        ui_fixture::fill_registry(
            {{"alice", 1001, 600}, {"bob", 1002, 601}, {"toor", 0, 601}, {"carol", 1003, 601}},
            {{"staff", 600, {}}, {"users", 601, {}}, {"tmp", 700, {}}, {"old", 701, {}}});
        main_window = create_user_settings_dialog();
        user_main_dialog = main_window;
        update_users_display(main_window);
        user_list = w(main_window, "user_clist");
        group_list = w(main_window, "group_clist");
    }

    void TearDown() override
    {
        // The grab is removed before each open editor is destroyed, so the next test's main window
        // gets input again.
        for (const char *name : {"group_edit_dialog", "user_editor_dialog"})
            if (GtkWidget *d = visible_toplevel(name)) {
                gtk_grab_remove(d);
                gtk_widget_destroy(d);
            }
        current_editor_group.reset();
        current_editor_user.reset();
        // The Exit tests null this pointer themselves, so the window is destroyed only if it is
        // still set.
        if (user_main_dialog) gtk_widget_destroy(user_main_dialog);
        user_main_dialog = nullptr;
        user_free_resource();
        gtk_test::pump();
    }

    void press(const char *button)
    {
        gtk_button_clicked(GTK_BUTTON(w(main_window, button)));
    }

    // The deletion tests expect the progress window to be recorded with mode 1. Refusal and
    // failure windows are recorded with mode 0, so they are left out here.
    std::vector<gtk_test::shown_window> progress_windows() const
    {
        std::vector<gtk_test::shown_window> found;
        for (const auto &win : windows.windows())
            if (win.mode == 1) found.push_back(win);
        return found;
    }

    GtkWidget *main_window = nullptr;
    GtkWidget *user_list = nullptr;
    GtkWidget *group_list = nullptr;
    gtk_test::conf_window_answerer windows;
    // Every question is answered Yes unless a test queues another answer first.
    gtk_test::message_dialog_answerer dialogs{dialog_answer::yes};
    ui_fixture::command_recorder commands;
};

// A uid-0 account anywhere in the selection ends the whole deletion after one error dialog. The
// message says root, not the row's name toor. Nothing is sent, alice stays in the registry and the
// selection is left untouched.
TEST_F(MainWindowActions, AUidZeroAccountStopsTheWholeDeletion)
{
    select_clist_rows(user_list, {"alice", "toor"});
    press("user_delete_button");

    ASSERT_EQ(dialogs.asked().size(), 1u);  // the refusal only, no question
    EXPECT_EQ(dialogs.asked()[0].type, GTK_MESSAGE_ERROR);
    EXPECT_EQ(dialogs.asked()[0].text, "User root cannot be deleted.");
    EXPECT_TRUE(commands.sent().empty());
    EXPECT_NE(get_user("alice"), nullptr);
    EXPECT_EQ(selected(user_list), (std::vector<std::string>{"alice", "toor"}));
}

// Case data for one deletion: the rows to select, the exact question text and the exact progress
// message.
struct user_deletion {
    std::vector<std::string> names;
    std::string question;
    std::string progress;
};

class UserDeletion : public MainWindowActions, public testing::WithParamInterface<user_deletion> {};

TEST_P(UserDeletion, AsksThenSendsOneCommand)
{
    const user_deletion &c = GetParam();
    // A Yes answer leads to one question, one progress window, one command and a refreshed list.
    select_clist_rows(user_list, c.names);
    press("user_delete_button");

    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].type, GTK_MESSAGE_QUESTION);
    EXPECT_EQ(dialogs.asked()[0].text, c.question);
    ASSERT_EQ(progress_windows().size(), 1u);
    EXPECT_EQ(progress_windows()[0].title, "Delete User(s)");
    EXPECT_EQ(progress_windows()[0].message, c.progress);

    auto sent = commands.with_word("delete-users");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].flag, 0);
    // Each name with the uid the account had when loaded.
    EXPECT_EQ(sent[0].table.size(), 2 * c.names.size());
    for (size_t i = 0; i < c.names.size(); ++i) {
        EXPECT_EQ(sent[0].table["user_" + std::to_string(i) + "_account"], c.names[i]);
        EXPECT_EQ(sent[0].table.count("user_" + std::to_string(i) + "_uid_loaded"), 1u);
        EXPECT_EQ(get_user(c.names[i].c_str()), nullptr);
    }
    // The list is refilled: the rows are gone, nothing is selected and
    // Modify and Delete follow.
    const auto shown = clist_rows(user_list);
    for (const auto &name : c.names) EXPECT_EQ(std::count(shown.begin(), shown.end(), name), 0);
    // SetUp lists four users, so deleting one leaves three rows and deleting two leaves two.
    EXPECT_EQ(shown.size(), 4 - c.names.size());
    EXPECT_EQ(GTK_CLIST(user_list)->selection, nullptr);
    EXPECT_FALSE(gtk_widget_is_sensitive(w(main_window, "user_delete_button")));
    EXPECT_FALSE(gtk_widget_is_sensitive(w(main_window, "user_modify_button")));
}

// One name gives a question that names the user, while two give the plural question. The progress
// text joins the names with commas and no spaces.
INSTANTIATE_TEST_SUITE_P(
    OneAndTwo, UserDeletion,
    testing::Values(user_deletion{{"alice"}, "Are you sure you want to delete user alice?",
                                  "Deleting user(s): alice\nPlease Wait ..."},
                    user_deletion{{"alice", "bob"}, "Are you sure you want to delete these users?",
                                  "Deleting user(s): alice,bob\nPlease Wait ..."}));

TEST_F(MainWindowActions, NoOrNoAnswerKeepsTheUsers)
{
    // Both a No and an Escape must cancel. Each pass clears the recorded dialogs and the selection
    // at its end, so the count of one holds for every pass.
    for (dialog_answer answer : {dialog_answer::no, dialog_answer::escape}) {
        dialogs.queue(answer);
        select_clist_rows(user_list, {"alice", "bob"});
        press("user_delete_button");
        EXPECT_EQ(dialogs.asked().size(), 1u);
        EXPECT_TRUE(commands.sent().empty());
        EXPECT_TRUE(progress_windows().empty());
        EXPECT_NE(get_user("alice"), nullptr);
        // Not refreshed: the selection stays.
        EXPECT_EQ(selected(user_list), (std::vector<std::string>{"alice", "bob"}));
        gtk_clist_unselect_all(GTK_CLIST(user_list));
        dialogs.clear();
    }
}

// The question and the command both take the name from the row's text, so they still work when the
// row has no registry record.
TEST_F(MainWindowActions, QuestionForAnAccountWithoutRecordNamesTheRow)
{
    append_row(user_list, "ghost");
    select_clist_rows(user_list, {"ghost"});
    press("user_delete_button");
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].text, "Are you sure you want to delete user ghost?");
    auto sent = commands.with_word("delete-users");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].table["user_0_account"], "ghost");
}

// Sixty names of 26 or 27 characters each push the message past 1024 characters. The assert checks
// that length first, so the equality below really tests that long text is kept whole.
TEST_F(MainWindowActions, LongProgressTextIsShownWhole)
{
    std::vector<ui_fixture::user_row> many;
    std::vector<std::string> names;
    std::string expected = "Deleting user(s): ";
    for (int i = 0; i < 60; ++i) {
        std::string name = "account_with_a_long_name_" + std::to_string(i);
        many.push_back({name, 2000 + i, 601});
        names.push_back(name);
        expected += (i ? "," : "") + name;
    }
    expected += "\nPlease Wait ...";
    ASSERT_GT(expected.size(), 1024u);
    ui_fixture::fill_registry(many, {{"users", 601, {}}});
    update_users_display(main_window);
    select_clist_rows(user_list, names);
    press("user_delete_button");
    ASSERT_EQ(progress_windows().size(), 1u);
    EXPECT_EQ(progress_windows()[0].message, expected);
    EXPECT_EQ(commands.with_word("delete-users").at(0).table.size(), 2 * 60u);  // names and uids
}

// With nothing selected, neither button shows a dialog or window or sends a command, and both
// registry lists keep their four entries.
TEST_F(MainWindowActions, DeleteWithoutSelectionDoesNothing)
{
    press("user_delete_button");
    press("group_delete_button");
    EXPECT_TRUE(dialogs.asked().empty());
    EXPECT_TRUE(windows.windows().empty());
    EXPECT_TRUE(commands.sent().empty());
    EXPECT_EQ(users_list.size(), 4u);
    EXPECT_EQ(groups_list.size(), 4u);
}

// staff and users still have users whose primary group they are, and gone has no record, so all
// three block the deletion. The refusal lists them space-separated in the order they were selected
// and asks no question. tmp is not deleted even though it is empty.
TEST_F(MainWindowActions, GroupsWithMembersOrUnknownBlockTheDeletion)
{
    append_row(group_list, "gone");
    select_clist_rows(group_list, {"staff", "tmp", "gone", "users"});
    press("group_delete_button");

    EXPECT_TRUE(dialogs.asked().empty());
    ASSERT_EQ(windows.windows().size(), 1u);
    EXPECT_EQ(windows.windows()[0].title, "Delete Group(s)");
    EXPECT_EQ(windows.windows()[0].mode, 0);
    EXPECT_EQ(windows.windows()[0].message, "Cannot delete group(s) with user(s): staff gone users");
    EXPECT_TRUE(commands.sent().empty());
    EXPECT_NE(get_group("tmp"), nullptr);
    EXPECT_EQ(GTK_CLIST(group_list)->selection, nullptr);  // refreshed on every path
}

// Group names in the progress text are separated by spaces, not commas as on the user page. Each
// gid is sent as the decimal string the group had when it was loaded.
TEST_F(MainWindowActions, DeletingEmptyGroupsSendsOneCommand)
{
    select_clist_rows(group_list, {"tmp", "old"});
    press("group_delete_button");
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].type, GTK_MESSAGE_QUESTION);
    EXPECT_EQ(dialogs.asked()[0].text, "Are you sure you want to delete these groups?");
    ASSERT_EQ(progress_windows().size(), 1u);
    EXPECT_EQ(progress_windows()[0].title, "Delete Group(s)");
    EXPECT_EQ(progress_windows()[0].message, "Deleting Group(s): tmp old\nPlease Wait ...");
    ASSERT_EQ(commands.sent().size(), 1u);
    auto sent = commands.with_word("delete-groups");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].table, (std::map<std::string, std::string>{{"group_0_account", "tmp"},
                                                                   {"group_0_gid_loaded", "700"},
                                                                   {"group_1_account", "old"},
                                                                   {"group_1_gid_loaded", "701"}}));
    EXPECT_EQ(get_group("tmp"), nullptr);
    EXPECT_EQ(clist_rows(group_list), (std::vector<std::string>{"staff", "users"}));
    EXPECT_FALSE(gtk_widget_is_sensitive(w(main_window, "group_delete_button")));
}

// A No answer sends nothing, but the group lists are still refreshed, so the selection is gone and
// Delete turns insensitive.
TEST_F(MainWindowActions, OneGroupQuestionAndNoRefreshes)
{
    dialogs.queue(dialog_answer::no);
    select_clist_rows(group_list, {"tmp"});
    press("group_delete_button");
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].text, "Are you sure you want to delete group tmp?");
    EXPECT_TRUE(commands.sent().empty());
    EXPECT_NE(get_group("tmp"), nullptr);
    // Unlike the user page, a No on the group page refreshes the lists.
    EXPECT_EQ(GTK_CLIST(group_list)->selection, nullptr);
    EXPECT_FALSE(gtk_widget_is_sensitive(w(main_window, "group_delete_button")));
}

// A failing command with status 3 and its output shows one last window with mode 0 that contains
// that output. After it the list shows the machine's real accounts: bob is gone and root is there.
TEST_F(MainWindowActions, FailedDeletionShowsTheReasonAndTheReReadRegistry)
{
    commands.fail_with(3, "userdel: user alice is currently used by process 4242");
    select_clist_rows(user_list, {"alice"});
    press("user_delete_button");

    ASSERT_FALSE(windows.windows().empty());
    const auto &last = windows.windows().back();
    EXPECT_EQ(last.mode, 0);
    EXPECT_EQ(last.title, "Delete User(s)");
    EXPECT_NE(last.message.find("userdel: user alice is currently used by process 4242"),
              std::string::npos);
    // The registry was re-read from this machine's databases and shown.
    const auto shown = clist_rows(user_list);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "bob"), 0);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "root"), 1);
}

// Add starts an editor with auto_group set to 1, no old name and both checkbuttons sensitive.
// Modify on bob carries bob's old name and uid 1002, and both checkbuttons are insensitive.
TEST_F(MainWindowActions, OpeningTheUserEditor)
{
    press("user_add_button");
    GtkWidget *editor = visible_toplevel("user_editor_dialog");
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(current_editor_user);
    EXPECT_EQ(current_editor_user->auto_group, 1);
    EXPECT_FALSE(current_editor_user->old_name);
    EXPECT_TRUE(gtk_widget_is_sensitive(w(editor, "create_user_group_checkbutton")));
    EXPECT_TRUE(gtk_widget_is_sensitive(w(editor, "uid_manually_checkbutton")));
    gtk_button_clicked(GTK_BUTTON(w(editor, "user_edit_cancel_button")));

    select_clist_rows(user_list, {"bob"});
    press("user_modify_button");
    editor = visible_toplevel("user_editor_dialog");
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(current_editor_user);
    EXPECT_EQ(current_editor_user->old_name, std::optional<std::string>("bob"));
    EXPECT_EQ(current_editor_user->user->uid, 1002);
    EXPECT_FALSE(gtk_widget_is_sensitive(w(editor, "create_user_group_checkbutton")));
    EXPECT_FALSE(gtk_widget_is_sensitive(w(editor, "uid_manually_checkbutton")));
}

// Add offers a combo with a single empty item and gid choice enabled. Modify on users fills the
// name entry with users, keeps users as the old name and disables manual gid.
TEST_F(MainWindowActions, OpeningTheGroupEditor)
{
    press("group_add_button");
    GtkWidget *editor = visible_toplevel("group_edit_dialog");
    ASSERT_NE(editor, nullptr);
    GList *items = gtk_container_get_children(
        GTK_CONTAINER(GTK_COMBO(w(editor, "group_name_combo"))->list));
    ASSERT_EQ(g_list_length(items), 1u);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(items->data)))), "");
    g_list_free(items);
    EXPECT_TRUE(gtk_widget_is_sensitive(w(editor, "gid_manually_checkbutton")));
    gtk_button_clicked(GTK_BUTTON(w(editor, "group_edit_cancel_button")));

    select_clist_rows(group_list, {"users"});
    press("group_modify_button");
    editor = visible_toplevel("group_edit_dialog");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(current_editor_group->old_name, std::optional<std::string>("users"));
    EXPECT_FALSE(gtk_widget_is_sensitive(w(editor, "gid_manually_checkbutton")));
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(w(editor, "edit_group_name_entry"))), "users");
}

class ExitButtons : public MainWindowActions, public testing::WithParamInterface<const char *> {};

// The idle callback clicks the button only once gtk_main is running. Returning FALSE removes the
// callback, so it fires a single time. The test then checks that the handler destroyed the window,
// cleared both registry lists and reset user_main_dialog.
TEST_P(ExitButtons, CloseTheWindowReleaseTheRegistryAndEndTheLoop)
{
    g_idle_add(
        [](gpointer b) -> gboolean {
            gtk_button_clicked(GTK_BUTTON(b));
            return FALSE;
        },
        w(main_window, GetParam()));
    gtk_main();  // returns only when the handler leaves the main loop
    EXPECT_EQ(user_main_dialog, nullptr);
    EXPECT_TRUE(users_list.empty());
    EXPECT_TRUE(groups_list.empty());
    EXPECT_EQ(visible_toplevel("user_settings_dialog"), nullptr);
}

// Both the Cancel and the OK button must close everything and end the loop the same way.
INSTANTIATE_TEST_SUITE_P(ExitAndHiddenOk, ExitButtons,
                         testing::Values("cancel_button", "ok_button"));

}  // namespace
