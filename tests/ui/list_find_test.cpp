// Finding an account by typing its first letters into a focused list, and
// selecting every row at once, driven with key events on the real windows.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/registry.h"
#include "tests/support/gtk_test.h"
#include "tests/support/ui_accounts_fixture.h"
#include "ui/group_editor/group_editor.h"
#include "ui/main_window/main_window.h"
#include "ui/support/clist_find.h"
#include "ui/support/clist_selection.h"
#include "ui/support/editor_state.h"
#include "ui/support/widget_lookup.h"
#include "ui/user_editor/user_editor.h"

namespace {

using ui_fixture::clist_rows;
using ui_fixture::select_clist_rows;

GtkWidget *w(GtkWidget *dialog, const char *name) { return user_lookup_widget(dialog, name); }

std::vector<std::string> selected(GtkWidget *clist)
{
    std::vector<std::string> names;
    GList *texts = get_clist_selection_texts(clist, 0);
    for (GList *t = texts; t; t = t->next) names.emplace_back(static_cast<const char *>(t->data));
    g_list_free(texts);
    return names;
}

// Key presses as the keyboard sends them, to the list with the focus.
void type(GtkWidget *clist, const std::string &text)
{
    for (char c : text)
        ASSERT_TRUE(gtk_test_widget_send_key(clist, gdk_unicode_to_keyval(static_cast<guchar>(c)),
                                             GdkModifierType(0)));
    gtk_test::pump();
}

void key(GtkWidget *clist, guint keyval, GdkModifierType modifiers = GdkModifierType(0))
{
    ASSERT_TRUE(gtk_test_widget_send_key(clist, keyval, modifiers));
    gtk_test::pump();
}

void pause_typing() { gtk_test::pump_for(int(clist_find_pause_ms) + 200); }

bool sensitive(GtkWidget *dialog, const char *name) { return gtk_widget_is_sensitive(w(dialog, name)); }

// "u0000" .. : users beyond the first screen of a list.
std::vector<ui_fixture::user_row> many_users(int n)
{
    std::vector<ui_fixture::user_row> users = {
        {"alice", 1001, 600}, {"bob", 1002, 601}, {"build", 1003, 601}, {"carol", 1004, 601}};
    for (int i = 0; i < n; ++i) {
        char name[16];
        g_snprintf(name, sizeof name, "u%04d", i);
        users.push_back({name, account_id(2000 + i), 601});
    }
    return users;
}

class ListFind : public testing::Test {
protected:
    void SetUp() override
    {
        gtk_test::init();
        ui_fixture::fill_registry(many_users(300),
                                  {{"wheel", 10, {"bob"}},
                                   {"staff", 600, {"carol"}},
                                   {"users", 601, {}},
                                   {"sudo", 27, {}}});
        main_window = create_user_settings_dialog();
        user_main_dialog = main_window;
        update_users_display(main_window);
        gtk_widget_show(main_window);
        gtk_test::pump_for(200);
    }

    void TearDown() override
    {
        for (const char *name : {"group_edit_dialog", "user_editor_dialog"})
            if (GtkWidget *d = open_window(name)) {
                gtk_grab_remove(d);
                gtk_widget_destroy(d);
            }
        current_editor_group.reset();
        current_editor_user.reset();
        gtk_widget_destroy(main_window);
        user_main_dialog = nullptr;
        user_free_resource();
        gtk_test::pump();
    }

    static GtkWidget *open_window(const char *name)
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

    // The page of the list shown, the list focused.
    GtkWidget *focused_list(const char *name, int page)
    {
        gtk_notebook_set_current_page(GTK_NOTEBOOK(w(main_window, "user_group_notebook")), page);
        GtkWidget *clist = w(main_window, name);
        gtk_widget_grab_focus(clist);
        gtk_test::pump_for(100);
        return clist;
    }

    GtkWidget *main_window = nullptr;
    gtk_test::conf_window_answerer windows;
    ui_fixture::command_recorder commands;
};

TEST_F(ListFind, TypingSelectsTheFirstNameWithThoseLettersAndRefines)
{
    GtkWidget *users = focused_list("user_clist", 1);
    struct step {
        const char *typed;
        bool pause_before;
        const char *selected;  // null: the selection stays as it was
    };
    const step steps[] = {
        {"b", false, "bob"},
        {"u", false, "build"},  // "bu"
        {"c", true, "carol"},   // a pause starts a new search
        {"x", false, nullptr},  // "cx" names nobody: carol stays
        {"u01", true, "u0100"},
        {"5", false, "u0150"},
        {"a", true, "alice"},
        {"alice", true, "alice"},  // the name itself, typed again: still alice alone
    };
    std::string expected;
    for (const step &s : steps) {
        SCOPED_TRACE(s.typed);
        if (s.pause_before) pause_typing();
        type(users, s.typed);
        if (s.selected) expected = s.selected;
        ASSERT_EQ(selected(users), std::vector<std::string>{expected});
        // Modify and Delete follow, as after a click.
        EXPECT_TRUE(sensitive(main_window, "user_modify_button"));
        EXPECT_TRUE(sensitive(main_window, "user_delete_button"));
        const std::vector<std::string> shown = clist_rows(users);
        EXPECT_EQ(GTK_CLIST(users)->focus_row,
                  int(std::find(shown.begin(), shown.end(), expected) - shown.begin()));
    }
}

TEST_F(ListFind, TheFoundRowIsScrolledIntoView)
{
    GtkWidget *users = focused_list("user_clist", 1);
    const int last = GTK_CLIST(users)->rows - 1;
    ASSERT_NE(gtk_clist_row_is_visible(GTK_CLIST(users), last), GTK_VISIBILITY_FULL);
    type(users, "u0299");
    gtk_test::pump_for(100);
    EXPECT_EQ(selected(users), std::vector<std::string>{"u0299"});
    EXPECT_EQ(gtk_clist_row_is_visible(GTK_CLIST(users), last), GTK_VISIBILITY_FULL);
    pause_typing();
    type(users, "a");
    gtk_test::pump_for(100);
    EXPECT_EQ(gtk_clist_row_is_visible(GTK_CLIST(users), 0), GTK_VISIBILITY_FULL);
}

// A row a person selected among others is replaced by the found one; the
// groups list finds groups; keys with Control keep their list meaning.
TEST_F(ListFind, GroupsListAndOtherKeys)
{
    GtkWidget *groups = focused_list("group_clist", 2);
    select_clist_rows(groups, {"wheel", "users"});
    EXPECT_FALSE(sensitive(main_window, "group_modify_button"));
    type(groups, "s");
    EXPECT_EQ(selected(groups), std::vector<std::string>{"staff"});
    EXPECT_TRUE(sensitive(main_window, "group_modify_button"));
    type(groups, "u");
    EXPECT_EQ(selected(groups), std::vector<std::string>{"sudo"});

    // Ctrl+/ selects every row, Ctrl+\ none: not letters of a name.
    key(groups, GDK_slash, GDK_CONTROL_MASK);
    EXPECT_EQ(selected(groups), (std::vector<std::string>{"sudo", "wheel", "staff", "users"}));
    EXPECT_FALSE(sensitive(main_window, "group_modify_button"));
    EXPECT_TRUE(sensitive(main_window, "group_delete_button"));
    key(groups, GDK_backslash, GDK_CONTROL_MASK);
    EXPECT_TRUE(selected(groups).empty());
    EXPECT_FALSE(sensitive(main_window, "group_delete_button"));

    // Modify opens the group found by typing.
    pause_typing();
    type(groups, "w");
    gtk_button_clicked(GTK_BUTTON(w(main_window, "group_modify_button")));
    GtkWidget *editor = open_window("group_edit_dialog");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(std::string(gtk_entry_get_text(GTK_ENTRY(w(editor, "edit_group_name_entry")))), "wheel");
}

// Sorted by another column or refilled, the list is searched as it is now.
TEST_F(ListFind, SortedAndRefilledListsAreSearchedAsShown)
{
    GtkWidget *users = focused_list("user_clist", 1);
    type(users, "car");
    ASSERT_EQ(selected(users), std::vector<std::string>{"carol"});

    // Descending by uid: carol moves, and is found where she is.
    gtk_clist_unselect_all(GTK_CLIST(users));
    g_signal_emit_by_name(users, "click-column", 1);
    g_signal_emit_by_name(users, "click-column", 1);
    const std::vector<std::string> shown = clist_rows(users);
    ASSERT_EQ(shown.front(), "u0299");
    pause_typing();
    type(users, "car");
    ASSERT_EQ(selected(users), std::vector<std::string>{"carol"});
    const int carol = int(std::find(shown.begin(), shown.end(), "carol") - shown.begin());
    EXPECT_EQ(GTK_CLIST(users)->focus_row, carol);

    // A user the registry gained: the refill lists and finds him.
    ui_fixture::fill_registry({{"zed", 3000, 601}, {"carl", 3001, 601}}, {{"users", 601, {}}});
    update_users_display(main_window);
    pause_typing();
    type(users, "z");
    EXPECT_EQ(selected(users), std::vector<std::string>{"zed"});
    pause_typing();
    type(users, "car");
    EXPECT_EQ(selected(users), std::vector<std::string>{"carl"});
}

// Equal names: the first row holding it is found.
TEST(ListFindIndex, FirstRowOfAName)
{
    gtk_test::init();
    GtkWidget *clist = gtk_clist_new(2);
    g_object_ref_sink(clist);
    enable_clist_find(GTK_CLIST(clist), 1, clist_find_action::select);
    for (const char *name : {"mia", "al", "bo", "al", "alba", ""}) {
        const gchar *row[2] = {"x", name};
        gtk_clist_append(GTK_CLIST(clist), const_cast<gchar **>(row));
    }
    struct find_case {
        const char *text;
        int row;
    };
    for (const find_case &c : {find_case{"al", 1}, {"alb", 4}, {"a", 1}, {"m", 0}, {"b", 2},
                               {"z", -1}, {"alban", -1}, {"", 5}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(find_clist_row(GTK_CLIST(clist), c.text), c.row);
    }
    // Changed behind the index's back: a row the index found that no longer
    // holds the name, or a different number of rows, makes it look again.
    gtk_clist_set_text(GTK_CLIST(clist), 2, 1, "al2");
    EXPECT_EQ(find_clist_row(GTK_CLIST(clist), "b"), -1);
    gtk_clist_remove(GTK_CLIST(clist), 0);
    EXPECT_EQ(find_clist_row(GTK_CLIST(clist), "al"), 0);
    EXPECT_EQ(find_clist_row(GTK_CLIST(clist), "al2"), 1);
    EXPECT_EQ(find_clist_row(GTK_CLIST(clist), "m"), -1);
    g_object_unref(clist);
}

// Select-all and unselect-all of the fast path leave what GtkCList's own
// leave: the same rows, in the same order, the same row states.
TEST(FastSelectAll, SameSelectionAsGtkCList)
{
    gtk_test::init();
    auto make = [](bool fast) {
        GtkWidget *clist = gtk_clist_new(1);
        g_object_ref_sink(clist);
        gtk_clist_set_selection_mode(GTK_CLIST(clist), GTK_SELECTION_MULTIPLE);
        for (const char *name : {"a", "b", "c", "d", "e", "f"}) {
            const gchar *row[1] = {name};
            gtk_clist_append(GTK_CLIST(clist), const_cast<gchar **>(row));
        }
        gtk_clist_set_selectable(GTK_CLIST(clist), 4, FALSE);
        if (fast) enable_fast_select_all(GTK_CLIST(clist));
        return clist;
    };
    auto states = [](GtkWidget *clist) {
        std::vector<int> s;
        for (GList *r = GTK_CLIST(clist)->row_list; r; r = r->next)
            s.push_back(static_cast<GtkCListRow *>(r->data)->state);
        return s;
    };
    auto rows_selected = [](GtkWidget *clist) {
        std::vector<int> s;
        for (GList *r = GTK_CLIST(clist)->selection; r; r = r->next) s.push_back(GPOINTER_TO_INT(r->data));
        return s;
    };
    GtkWidget *own = make(false), *fast = make(true);
    for (GtkWidget *clist : {own, fast}) {
        gtk_clist_select_row(GTK_CLIST(clist), 3, 0);
        gtk_clist_select_row(GTK_CLIST(clist), 1, 0);
        g_signal_emit_by_name(clist, "select-all");
    }
    EXPECT_EQ(rows_selected(fast), rows_selected(own));
    EXPECT_EQ(states(fast), states(own));
    EXPECT_EQ(GTK_CLIST(fast)->selection_end, g_list_last(GTK_CLIST(fast)->selection));

    // Selection goes on from there as usual.
    for (GtkWidget *clist : {own, fast}) gtk_clist_unselect_row(GTK_CLIST(clist), 2, 0);
    EXPECT_EQ(rows_selected(fast), rows_selected(own));

    for (GtkWidget *clist : {own, fast}) g_signal_emit_by_name(clist, "unselect-all");
    EXPECT_TRUE(rows_selected(fast).empty());
    EXPECT_EQ(states(fast), states(own));
    EXPECT_EQ(GTK_CLIST(fast)->selection_end, nullptr);
    for (GtkWidget *clist : {own, fast}) {
        gtk_clist_select_row(GTK_CLIST(clist), 5, 0);
        g_signal_emit_by_name(clist, "select-all");
    }
    EXPECT_EQ(rows_selected(fast), rows_selected(own));
    g_object_unref(own);
    g_object_unref(fast);
}

// The editors' lists.  In the group editor a found user is selected, ready
// for Add; in the user editor a click toggles a group, so typing only moves
// the focus row and Space toggles it.
TEST_F(ListFind, EditorLists)
{
    select_clist_rows(w(main_window, "group_clist"), {"staff"});
    gtk_button_clicked(GTK_BUTTON(w(main_window, "group_modify_button")));
    GtkWidget *group_editor = open_window("group_edit_dialog");
    ASSERT_NE(group_editor, nullptr);
    gtk_test::pump_for(200);
    GtkWidget *others = w(group_editor, "user_system_clist");
    gtk_widget_grab_focus(others);
    type(others, "u0123");
    EXPECT_EQ(selected(others), std::vector<std::string>{"u0123"});
    gtk_button_clicked(GTK_BUTTON(w(group_editor, "group_edit_add_button")));
    GtkWidget *members = w(group_editor, "user_group_clist");
    EXPECT_EQ(clist_rows(members), (std::vector<std::string>{"alice", "carol", "u0123"}));
    gtk_widget_grab_focus(members);
    pause_typing();
    type(members, "c");
    EXPECT_EQ(selected(members), std::vector<std::string>{"carol"});
    gtk_button_clicked(GTK_BUTTON(w(group_editor, "group_edit_cancel_button")));

    select_clist_rows(w(main_window, "user_clist"), {"bob"});
    gtk_button_clicked(GTK_BUTTON(w(main_window, "user_modify_button")));
    GtkWidget *user_editor = open_window("user_editor_dialog");
    ASSERT_NE(user_editor, nullptr);
    gtk_notebook_set_current_page(GTK_NOTEBOOK(w(user_editor, "user_notebook")), 1);
    gtk_test::pump_for(200);
    GtkWidget *groups = w(user_editor, "user_group_clist");
    const std::vector<std::string> names = clist_rows(groups, 1);
    const int staff = int(std::find(names.begin(), names.end(), "staff") - names.begin());
    ASSERT_LT(staff, int(names.size()));
    gtk_widget_grab_focus(groups);
    type(groups, "st");
    EXPECT_EQ(GTK_CLIST(groups)->focus_row, staff);
    EXPECT_EQ(GTK_CLIST(groups)->selection, nullptr);
    EXPECT_FALSE(current_editor_user->user->groups.contains("staff"));
    key(groups, GDK_space);
    EXPECT_TRUE(current_editor_user->user->groups.contains("staff"));
    EXPECT_EQ(clist_rows(groups, 0)[staff], "yes");
}

}  // namespace
