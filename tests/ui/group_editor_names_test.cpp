// The group editor's name drop-down on a machine with more groups than it
// fills at once: empty until first used, then the whole list, as a short
// one is from the start.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/registry.h"
#include "tests/support/gtk_test.h"
#include "tests/support/ui_accounts_fixture.h"
#include "ui/group_editor/group_editor.h"
#include "ui/main_window/main_window.h"
#include "ui/support/editor_state.h"
#include "ui/support/widget_lookup.h"

namespace {

using ui_fixture::select_clist_rows;

// Shorthand for looking up a named widget inside a dialog.
GtkWidget *w(GtkWidget *dialog, const char *name) { return user_lookup_widget(dialog, name); }

// Each combo item is a bin whose child is a label; the label text is the item's name.
std::string label_of(GtkWidget *item)
{
    return gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(item))));
}

// Reads the drop-down's items from the combo's list children. An empty result means the list has
// not been filled yet.
std::vector<std::string> items(GtkCombo *combo)
{
    std::vector<std::string> names;
    for (GList *c = GTK_LIST(combo->list)->children; c; c = c->next) names.push_back(label_of(GTK_WIDGET(c->data)));
    return names;
}

std::string picked(GtkCombo *combo)
{
    GList *selection = GTK_LIST(combo->list)->selection;
    return selection ? label_of(GTK_WIDGET(selection->data)) : "<none>";
}

// Ten more groups than the editor fills at once, so the registry holds extra_groups + 1 groups
// counting staff.
constexpr int extra_groups = int(group_names_filled_at_once) + 10;

class GroupEditorNames : public testing::Test {
protected:
    void SetUp() override
    {
        gtk_test::init();
        // staff (gid 600) lists bob, and alice's gid 600 makes staff her primary group, so staff's
        // member list shows alice and bob.
        std::vector<ui_fixture::group_row> groups = {{"staff", 600, {"bob"}}};
        for (int i = 0; i < extra_groups; ++i) {
            char name[16];
            // Names are zero-padded to four digits and gids start at 1000, so g0000 has gid 1000
            // and is bob's primary group.
            g_snprintf(name, sizeof name, "g%04d", i);
            groups.push_back({name, account_id(1000 + i), {}});
        }
        ui_fixture::fill_registry({{"alice", 1001, 600}, {"bob", 1002, 1000}}, groups);
        main_window = create_user_settings_dialog();
        user_main_dialog = main_window;
        update_users_display(main_window);
        gtk_widget_show(main_window);
        gtk_test::pump_for(100);
    }

    void TearDown() override
    {
        // Cancels an open editor before the main window is destroyed, so the editor state is
        // cleared the way a user would clear it.
        if (dialog) gtk_button_clicked(GTK_BUTTON(w(dialog, "group_edit_cancel_button")));
        gtk_widget_destroy(main_window);
        user_main_dialog = nullptr;
        user_free_resource();
        gtk_test::pump();
    }

    GtkCombo *modify_staff()
    {
        select_clist_rows(w(main_window, "group_clist"), {"staff"});
        gtk_button_clicked(GTK_BUTTON(w(main_window, "group_modify_button")));
        return opened();
    }

    // Uses EXPECT_NE rather than ASSERT_NE because ASSERT_* cannot be used in a function that
    // returns a pointer. A missing editor yields null for the test to assert on.
    GtkCombo *opened()
    {
        GList *toplevels = gtk_window_list_toplevels();
        for (GList *t = toplevels; t; t = t->next)
            if (gtk_widget_get_visible(GTK_WIDGET(t->data)) &&
                std::string(gtk_widget_get_name(GTK_WIDGET(t->data))) == "group_edit_dialog")
                dialog = GTK_WIDGET(t->data);
        g_list_free(toplevels);
        EXPECT_NE(dialog, nullptr);
        gtk_test::pump_for(150);
        return dialog ? GTK_COMBO(w(dialog, "group_name_combo")) : nullptr;
    }

    std::string entry_text() { return gtk_entry_get_text(GTK_ENTRY(w(dialog, "edit_group_name_entry"))); }

    GtkWidget *main_window = nullptr;
    GtkWidget *dialog = nullptr;
    // Both helpers are members, so they stay active for the whole test, including TearDown's
    // Cancel.
    gtk_test::conf_window_answerer windows;
    ui_fixture::command_recorder commands;
};

TEST_F(GroupEditorNames, EmptyUntilTheArrowPopsItUpThenEveryGroupWithTheEditedOnePicked)
{
    GtkCombo *combo = modify_staff();
    ASSERT_NE(combo, nullptr);
    // Right after opening Modify the combo has no items, although the entry already shows the
    // edited group's name.
    EXPECT_TRUE(items(combo).empty());
    EXPECT_EQ(entry_text(), "staff");

    // Typing into the name field needs no list: still empty.
    gtk_widget_grab_focus(combo->entry);
    gtk_editable_set_position(GTK_EDITABLE(combo->entry), -1);
    ASSERT_TRUE(gtk_test_widget_send_key(combo->entry, GDK_x, GdkModifierType(0)));
    gtk_test::pump();
    EXPECT_EQ(entry_text(), "staffx");
    EXPECT_TRUE(items(combo).empty());
    // The entry is set to an existing group's name, so the later filling must pick that item
    // without switching the edited group.
    gtk_entry_set_text(GTK_ENTRY(combo->entry), "g0007");

    ASSERT_TRUE(gtk_test_widget_click(combo->button, 1, GdkModifierType(0)));
    gtk_test::pump_for(200);
    ASSERT_TRUE(gtk_widget_get_visible(combo->popwin));
    const std::vector<std::string> names = items(combo);
    ASSERT_EQ(names.size(), std::size_t(extra_groups + 1));
    // staff comes first because fill_registry appended it before the generated groups.
    EXPECT_EQ(names.front(), "staff");
    EXPECT_EQ(names.back(), "g" + std::to_string(extra_groups - 1));
    // The typed text stays, its item is the one picked, and nothing was
    // switched to by the filling.
    EXPECT_EQ(entry_text(), "g0007");
    EXPECT_EQ(picked(combo), "g0007");
    EXPECT_EQ(*current_editor_group->old_name, "staff");
    // The member list still shows staff's members, which shows the filling did not load g0007.
    EXPECT_EQ(ui_fixture::clist_rows(w(dialog, "user_group_clist")), (std::vector<std::string>{"alice", "bob"}));

    // A click on an item picks that group, as with a short list.
    GtkWidget *item = GTK_WIDGET(g_list_nth_data(GTK_LIST(combo->list)->children, 1));
    // Index 1 is g0000 because staff is at 0. Picking it switches the edited group, whose only
    // member is bob through his primary gid.
    ASSERT_TRUE(gtk_test_widget_click(item, 1, GdkModifierType(0)));
    gtk_test::pump_for(200);
    EXPECT_EQ(entry_text(), "g0000");
    EXPECT_EQ(*current_editor_group->old_name, "g0000");
    EXPECT_EQ(ui_fixture::clist_rows(w(dialog, "user_group_clist")), (std::vector<std::string>{"bob"}));
}

// Down in the name field steps to the next group: the list is filled first.
TEST_F(GroupEditorNames, ArrowKeyInTheFieldStepsThroughTheFilledList)
{
    GtkCombo *combo = modify_staff();
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(items(combo).empty());
    gtk_widget_grab_focus(combo->entry);
    // Down with an unfilled list fills it first, then steps from staff to the next item, g0000,
    // which becomes the edited group.
    ASSERT_TRUE(gtk_test_widget_send_key(combo->entry, GDK_Down, GdkModifierType(0)));
    gtk_test::pump_for(100);
    EXPECT_EQ(items(combo).size(), std::size_t(extra_groups + 1));
    EXPECT_EQ(entry_text(), "g0000");
    EXPECT_EQ(*current_editor_group->old_name, "g0000");
}

// Adding: the drop-down holds its one empty entry and never the groups.
TEST_F(GroupEditorNames, AddingKeepsItsOneEmptyEntry)
{
    // Add opens the editor with no selection needed; its combo starts with a single empty item.
    gtk_button_clicked(GTK_BUTTON(w(main_window, "group_add_button")));
    GtkCombo *combo = opened();
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(items(combo), std::vector<std::string>{""});
    ASSERT_TRUE(gtk_test_widget_click(combo->button, 1, GdkModifierType(0)));
    gtk_test::pump_for(200);
    EXPECT_EQ(items(combo), std::vector<std::string>{""});
    ASSERT_TRUE(gtk_test_widget_click(combo->button, 1, GdkModifierType(0)));
    gtk_test::pump_for(100);
}

}  // namespace
