// The "Group Properties" dialog under Xvfb: built, opened through the main
// window's Add and Modify handlers, and driven through its named widgets.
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

using ui_fixture::clist_rows;
using ui_fixture::group_row;
using ui_fixture::select_clist_rows;
using ui_fixture::user_row;

GtkWidget *w(GtkWidget *dialog, const char *name) { return user_lookup_widget(dialog, name); }

int row_of(GtkWidget *clist, const std::string &name)
{
    auto all = clist_rows(clist);
    for (size_t r = 0; r < all.size(); ++r)
        if (all[r] == name) return int(r);
    return -1;
}

std::vector<std::string> combo_strings(GtkWidget *combo)
{
    std::vector<std::string> items;
    GList *children = gtk_container_get_children(GTK_CONTAINER(GTK_COMBO(combo)->list));
    for (GList *c = children; c; c = c->next) {
        GtkWidget *label = gtk_bin_get_child(GTK_BIN(c->data));
        items.emplace_back(gtk_label_get_text(GTK_LABEL(label)));
    }
    g_list_free(children);
    return items;
}

std::string entry_text(GtkWidget *dialog)
{
    return gtk_entry_get_text(GTK_ENTRY(w(dialog, "edit_group_name_entry")));
}

bool sensitive(GtkWidget *widget) { return gtk_widget_is_sensitive(widget); }

std::vector<std::string> members(const group_type *g)
{
    return {g->users.begin(), g->users.end()};
}

// The open group editor window, found the way a person sees it.
GtkWidget *open_group_editor()
{
    GtkWidget *found = nullptr;
    GList *toplevels = gtk_window_list_toplevels();
    for (GList *t = toplevels; t; t = t->next)
        if (gtk_widget_get_visible(GTK_WIDGET(t->data)) &&
            std::string(gtk_widget_get_name(GTK_WIDGET(t->data))) == "group_edit_dialog")
            found = GTK_WIDGET(t->data);
    g_list_free(toplevels);
    return found;
}

class GroupEditor : public testing::Test {
protected:
    void SetUp() override
    {
        gtk_test::init();
        // alice's primary group is staff; carol is a listed member of staff;
        // dave and bob are members of wheel; tmp is empty.
        ui_fixture::fill_registry(
            {{"alice", 1001, 600}, {"bob", 1002, 601}, {"carol", 1003, 601}, {"dave", 1004, 601}},
            {{"wheel", 10, {"dave", "bob"}},
             {"staff", 600, {"carol"}},
             {"users", 601, {}},
             {"tmp", 700, {}}});
        main_window = create_user_settings_dialog();
        user_main_dialog = main_window;
        update_users_display(main_window);
    }

    void TearDown() override
    {
        if (GtkWidget *d = open_group_editor()) {
            gtk_grab_remove(d);
            gtk_widget_destroy(d);
        }
        current_editor_group.reset();
        gtk_widget_destroy(main_window);
        user_main_dialog = nullptr;
        user_free_resource();
        gtk_test::pump();
    }

    // Selects the group in the main window and presses Modify.
    GtkWidget *modify(const std::string &group)
    {
        GtkWidget *list = w(main_window, "group_clist");
        gtk_clist_unselect_all(GTK_CLIST(list));
        gtk_clist_select_row(GTK_CLIST(list), row_of(list, group), 0);
        cb_group_modify_button_clicked(GTK_BUTTON(w(main_window, "group_modify_button")),
                                       main_window);
        return open_group_editor();
    }

    // A group beyond the fixture's, listed in the main window.
    void add_group(const char *name, account_id gid)
    {
        group_ptr group = group_type_new();
        group->name = name;
        group->gid = gid;
        groups_list.append(std::move(group));
        update_users_display(main_window);
    }

    GtkWidget *add()
    {
        cb_group_add_button_clicked(GTK_BUTTON(w(main_window, "group_add_button")), main_window);
        return open_group_editor();
    }

    GtkWidget *main_window = nullptr;
    gtk_test::conf_window_answerer windows;
    ui_fixture::command_recorder commands;
};

TEST_F(GroupEditor, FreshDialogMatchesLayout)
{
    GtkWidget *dialog = create_group_edit_dialog();
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Group Properties");
    EXPECT_STREQ(gtk_widget_get_name(dialog), "group_edit_dialog");

    // Every registered name is found from a widget deep inside the dialog.
    GtkWidget *deep = w(dialog, "user_group_clist");
    ASSERT_NE(deep, nullptr);
    for (const char *name :
         {"group_edit_dialog", "vbox5", "vbox7", "hbox11", "label49", "group_name_combo",
          "edit_group_name_entry", "gid_manually_checkbutton", "hbox12", "gid_spinbutton",
          "label51", "frame2", "table2", "vbox8", "label55", "group_edit_add_button",
          "group_edit_remove_button", "label75", "scrolledwindow5", "user_system_clist",
          "label76", "scrolledwindow6", "user_group_clist", "label77", "hbox8", "hbox9",
          "group_edit_cancel_button", "group_edit_ok_button"})
        EXPECT_NE(user_lookup_widget(deep, name), nullptr) << name;
    EXPECT_EQ(w(dialog, "vbox5"), GTK_DIALOG(dialog)->vbox);
    EXPECT_EQ(w(dialog, "hbox8"), GTK_DIALOG(dialog)->action_area);
    EXPECT_EQ(w(dialog, "edit_group_name_entry"), GTK_COMBO(w(dialog, "group_name_combo"))->entry);

    EXPECT_FALSE(sensitive(w(dialog, "group_edit_ok_button")));
    EXPECT_FALSE(sensitive(w(dialog, "gid_spinbutton")));
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w(dialog, "gid_manually_checkbutton"))));
    EXPECT_EQ(GTK_CLIST(w(dialog, "user_system_clist"))->rows, 0);
    EXPECT_EQ(GTK_CLIST(w(dialog, "user_group_clist"))->rows, 0);
    EXPECT_EQ(GTK_CLIST(w(dialog, "user_system_clist"))->selection_mode, GTK_SELECTION_MULTIPLE);
    EXPECT_EQ(gtk_clist_get_column_widget(GTK_CLIST(w(dialog, "user_system_clist")), 0),
              w(dialog, "label76"));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(w(dialog, "label76"))), "other users:");
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(w(dialog, "label77"))), "users of group:");
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(w(dialog, "label51"))), "                         GID:");

    // Button texts keep their spaces; the underline marks the accelerator.
    const std::pair<const char *, const char *> labels[] = {
        {"group_edit_add_button", " Add >> "},
        {"group_edit_remove_button", " << Remove "},
        {"group_edit_cancel_button", "      Cancel      "},
        {"group_edit_ok_button", "   OK  "}};
    for (auto [name, text] : labels) {
        GtkWidget *label = gtk_bin_get_child(GTK_BIN(w(dialog, name)));
        EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), text) << name;
    }

    GtkSpinButton *spin = GTK_SPIN_BUTTON(w(dialog, "gid_spinbutton"));
    EXPECT_EQ(gtk_spin_button_get_value_as_int(spin), 500);
    // Every gid, 4294967295 ((gid_t)-1) left out.
    gtk_spin_button_set_value(spin, 4294967294.0);
    EXPECT_EQ(gtk_spin_button_get_value(spin), 4294967294.0);
    gtk_spin_button_set_value(spin, 4294967295.0);
    EXPECT_EQ(gtk_spin_button_get_value(spin), 4294967294.0);
    gtk_spin_button_set_value(spin, -3);
    EXPECT_EQ(gtk_spin_button_get_value(spin), 0);
    gint width = 0;
    gtk_widget_get_size_request(GTK_WIDGET(spin), &width, nullptr);
    EXPECT_EQ(width, 120);
    gtk_widget_destroy(dialog);
}

TEST_F(GroupEditor, AddShowsAnEmptyNewGroup)
{
    GtkWidget *dialog = add();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(current_editor_group);
    EXPECT_FALSE(current_editor_group->old_name);
    EXPECT_EQ(entry_text(dialog), "");
    EXPECT_FALSE(sensitive(w(dialog, "group_edit_ok_button")));
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w(dialog, "gid_manually_checkbutton"))));
    EXPECT_TRUE(sensitive(w(dialog, "gid_manually_checkbutton")));
    EXPECT_FALSE(sensitive(w(dialog, "gid_spinbutton")));
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w(dialog, "gid_spinbutton"))), 100);
    EXPECT_EQ(clist_rows(w(dialog, "user_system_clist")),
              (std::vector<std::string>{"alice", "bob", "carol", "dave"}));
    EXPECT_TRUE(clist_rows(w(dialog, "user_group_clist")).empty());
    EXPECT_EQ(combo_strings(w(dialog, "group_name_combo")), std::vector<std::string>{""});
    EXPECT_EQ(is_disable_group_name_changed, 0);

    // The check button governs the spin button.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w(dialog, "gid_manually_checkbutton")), TRUE);
    EXPECT_TRUE(sensitive(w(dialog, "gid_spinbutton")));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w(dialog, "gid_manually_checkbutton")), FALSE);
    EXPECT_FALSE(sensitive(w(dialog, "gid_spinbutton")));
}

TEST_F(GroupEditor, ModifyShowsTheGroupWithMembersInRegistryOrder)
{
    GtkWidget *dialog = modify("staff");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(entry_text(dialog), "staff");
    EXPECT_TRUE(sensitive(w(dialog, "group_edit_ok_button")));
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w(dialog, "gid_manually_checkbutton"))));
    EXPECT_FALSE(sensitive(w(dialog, "gid_manually_checkbutton")));
    EXPECT_TRUE(sensitive(w(dialog, "gid_spinbutton")));
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w(dialog, "gid_spinbutton"))), 600);
    // staff lists carol before alice; the dialog follows the user registry.
    EXPECT_EQ(clist_rows(w(dialog, "user_group_clist")), (std::vector<std::string>{"alice", "carol"}));
    EXPECT_EQ(clist_rows(w(dialog, "user_system_clist")), (std::vector<std::string>{"bob", "dave"}));
    EXPECT_EQ(combo_strings(w(dialog, "group_name_combo")),
              (std::vector<std::string>{"wheel", "staff", "users", "tmp"}));

    // Clearing the name disables OK; one character enables it again.
    gtk_entry_set_text(GTK_ENTRY(w(dialog, "edit_group_name_entry")), "");
    EXPECT_FALSE(sensitive(w(dialog, "group_edit_ok_button")));
    gtk_entry_set_text(GTK_ENTRY(w(dialog, "edit_group_name_entry")), "x");
    EXPECT_TRUE(sensitive(w(dialog, "group_edit_ok_button")));
}

TEST_F(GroupEditor, RefillDoesNotCountAsTyping)
{
    // A working copy with an unsaved move: if the refill's own writes to the
    // name field reached the change handler, the group would be reloaded
    // from the registry and the move lost.
    GtkWidget *dialog = create_group_edit_dialog();
    current_editor_group = group_editor_type_new(get_group("staff"));
    insert_user_to_group(current_editor_group->group.get(), "bob");
    update_edit_group_display(dialog, current_editor_group.get(), 1);
    EXPECT_EQ(is_disable_group_name_changed, 0);
    EXPECT_EQ(members(current_editor_group->group.get()),
              (std::vector<std::string>{"carol", "alice", "bob"}));
    EXPECT_EQ(clist_rows(w(dialog, "user_group_clist")),
              (std::vector<std::string>{"alice", "bob", "carol"}));
    gtk_widget_destroy(dialog);
}

TEST_F(GroupEditor, NameOfAnotherGroupSwitchesTheEdit)
{
    GtkWidget *dialog = modify("staff");
    select_clist_rows(w(dialog, "user_system_clist"), {"bob"});
    cb_group_edit_add_button_clicked(nullptr, dialog);
    ASSERT_EQ(clist_rows(w(dialog, "user_group_clist")),
              (std::vector<std::string>{"alice", "bob", "carol"}));

    // Picked from the drop-down list: wheel (gid 10, members dave and bob).
    gtk_list_select_item(GTK_LIST(GTK_COMBO(w(dialog, "group_name_combo"))->list), 0);
    EXPECT_EQ(entry_text(dialog), "wheel");
    EXPECT_EQ(*current_editor_group->old_name, "wheel");
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w(dialog, "gid_spinbutton"))), 10);
    EXPECT_EQ(clist_rows(w(dialog, "user_group_clist")), (std::vector<std::string>{"bob", "dave"}));

    // Typing the first group's name only renames: wheel stays the edit.
    gtk_entry_set_text(GTK_ENTRY(w(dialog, "edit_group_name_entry")), "staff");
    EXPECT_EQ(*current_editor_group->old_name, "wheel");
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w(dialog, "gid_spinbutton"))), 10);
    EXPECT_EQ(clist_rows(w(dialog, "user_group_clist")), (std::vector<std::string>{"bob", "dave"}));

    // A name no group has only changes the name.
    gtk_entry_set_text(GTK_ENTRY(w(dialog, "edit_group_name_entry")), "team");
    EXPECT_EQ(*current_editor_group->old_name, "wheel");
    EXPECT_TRUE(windows.windows().empty());
}

// Typing a name letter by letter passes through other groups' names; none of
// them may take over the edit, nor may the edited group's own name reload it.
TEST_F(GroupEditor, TypedNamesNeverSwitchTheEdit)
{
    add_group("audio", 720);
    struct typed_case {
        std::string text;
        std::string passes;  // the group's name the typing passes through
    };
    const typed_case cases[] = {
        {"audio2", "audio"},
        {"wheel", "wheel"},
        {"staff", "staff"},  // the edited group's own name, retyped
        {"WHEEL", "WHEEL"},  // another group's name in other case is a name of its own
    };
    for (const typed_case &c : cases) {
        SCOPED_TRACE(c.text);
        GtkWidget *dialog = modify("staff");
        select_clist_rows(w(dialog, "user_system_clist"), {"bob"});
        gtk_button_clicked(GTK_BUTTON(w(dialog, "group_edit_add_button")));

        GtkWidget *entry = w(dialog, "edit_group_name_entry");
        gtk_entry_set_text(GTK_ENTRY(entry), "");
        bool passed = false;
        for (std::size_t n = 1; n <= c.text.size(); ++n) {
            gint end = gtk_entry_get_text_length(GTK_ENTRY(entry));
            gtk_editable_insert_text(GTK_EDITABLE(entry), &c.text[n - 1], 1, &end);
            passed = passed || entry_text(dialog) == c.passes;
            EXPECT_EQ(*current_editor_group->old_name, "staff");
        }
        EXPECT_TRUE(passed);
        EXPECT_EQ(entry_text(dialog), c.text);
        EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w(dialog, "gid_spinbutton"))), 600);
        EXPECT_EQ(clist_rows(w(dialog, "user_group_clist")),
                  (std::vector<std::string>{"alice", "bob", "carol"}));
        gtk_button_clicked(GTK_BUTTON(w(dialog, "group_edit_cancel_button")));
    }
    EXPECT_TRUE(commands.sent().empty());
}

// Names that differ only in case are different groups, shown as they are.
TEST_F(GroupEditor, AGroupNamedLikeAnotherInOtherCaseIsEditedAsItself)
{
    add_group("Staff", 730);
    GtkWidget *dialog = modify("Staff");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(entry_text(dialog), "Staff");
    ASSERT_TRUE(current_editor_group);
    EXPECT_EQ(*current_editor_group->old_name, "Staff");
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w(dialog, "gid_spinbutton"))), 730);
    gtk_button_clicked(GTK_BUTTON(w(dialog, "group_edit_cancel_button")));
}

// The same with key presses into the shown dialog, as a person types.
TEST_F(GroupEditor, KeysTypedIntoTheNameFieldNeverSwitchTheEdit)
{
    GtkWidget *dialog = modify("staff");
    gtk_test::pump_for(200);
    GtkWidget *entry = w(dialog, "edit_group_name_entry");
    gtk_widget_grab_focus(entry);
    gtk_editable_delete_text(GTK_EDITABLE(entry), 0, -1);
    for (guint key : {GDK_w, GDK_h, GDK_e, GDK_e, GDK_l}) {
        ASSERT_TRUE(gtk_test_widget_send_key(entry, key, GdkModifierType(0)));
        gtk_test::pump();
    }
    ASSERT_EQ(entry_text(dialog), "wheel");
    EXPECT_EQ(*current_editor_group->old_name, "staff");
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w(dialog, "gid_spinbutton"))), 600);
    EXPECT_EQ(clist_rows(w(dialog, "user_group_clist")), (std::vector<std::string>{"alice", "carol"}));
}

// Typing audio2 over staff renames staff and leaves audio as it was; the
// typed name of another group is refused on OK.
TEST_F(GroupEditor, OkOnATypedNameRenamesTheEditedGroupOrIsRefused)
{
    add_group("audio", 720);
    GtkWidget *dialog = modify("staff");
    GtkWidget *entry = w(dialog, "edit_group_name_entry");
    for (const char *text : {"a", "au", "aud", "audi", "audio"}) gtk_entry_set_text(GTK_ENTRY(entry), text);
    gtk_button_clicked(GTK_BUTTON(w(dialog, "group_edit_ok_button")));
    ASSERT_FALSE(windows.messages().empty());
    EXPECT_EQ(windows.messages().back().title, "Add/Modify user");
    EXPECT_EQ(windows.messages().back().message, "Cannot add/modify group, Name or ID already exists");
    EXPECT_EQ(open_group_editor(), dialog);
    EXPECT_TRUE(commands.sent().empty());
    EXPECT_EQ(get_group("audio")->gid, 720);
    EXPECT_EQ(get_group("staff")->gid, 600);

    gtk_entry_set_text(GTK_ENTRY(entry), "audio2");
    gtk_button_clicked(GTK_BUTTON(w(dialog, "group_edit_ok_button")));
    EXPECT_EQ(open_group_editor(), nullptr);
    EXPECT_EQ(get_group("staff"), nullptr);
    ASSERT_NE(get_group("audio2"), nullptr);
    EXPECT_EQ(get_group("audio2")->gid, 600);
    ASSERT_NE(get_group("audio"), nullptr);
    EXPECT_EQ(get_group("audio")->gid, 720);
    auto sent = commands.with_word("update-groups");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].table["group_0_account"], "staff");
    EXPECT_EQ(sent[0].table["group_0_new_account"], "audio2");
}

// Picking with the pointer and the keyboard, as a person does, through the
// popped-up list: the picked group is loaded; picking the edited group's own
// name keeps the unsaved moves.
TEST_F(GroupEditor, PickingFromThePoppedUpListSwitchesTheEdit)
{
    GtkWidget *dialog = modify("staff");
    gtk_test::pump_for(200);
    GtkCombo *combo = GTK_COMBO(w(dialog, "group_name_combo"));
    select_clist_rows(w(dialog, "user_system_clist"), {"bob"});
    gtk_button_clicked(GTK_BUTTON(w(dialog, "group_edit_add_button")));

    // The edited group's own name, picked after typing part of it.
    gtk_entry_set_text(GTK_ENTRY(w(dialog, "edit_group_name_entry")), "sta");
    gtk_list_select_item(GTK_LIST(combo->list), 1);
    EXPECT_EQ(entry_text(dialog), "staff");
    EXPECT_EQ(clist_rows(w(dialog, "user_group_clist")),
              (std::vector<std::string>{"alice", "bob", "carol"}));

    // Pointer: the arrow button pops the list up, a click on tmp picks it.
    ASSERT_TRUE(gtk_test_widget_click(combo->button, 1, GdkModifierType(0)));
    gtk_test::pump_for(200);
    ASSERT_TRUE(gtk_widget_get_visible(combo->popwin));
    GList *items = gtk_container_get_children(GTK_CONTAINER(combo->list));
    GtkWidget *tmp_item = GTK_WIDGET(g_list_nth_data(items, 3));
    g_list_free(items);
    ASSERT_TRUE(gtk_test_widget_click(tmp_item, 1, GdkModifierType(0)));
    gtk_test::pump_for(200);
    EXPECT_FALSE(gtk_widget_get_visible(combo->popwin));
    EXPECT_EQ(entry_text(dialog), "tmp");
    EXPECT_EQ(*current_editor_group->old_name, "tmp");
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w(dialog, "gid_spinbutton"))), 700);
    EXPECT_TRUE(clist_rows(w(dialog, "user_group_clist")).empty());

    // Keyboard: popped up, Up to users, Return picks it.
    ASSERT_TRUE(gtk_test_widget_click(combo->button, 1, GdkModifierType(0)));
    gtk_test::pump_for(200);
    ASSERT_TRUE(gtk_widget_get_visible(combo->popwin));
    ASSERT_TRUE(gtk_test_widget_send_key(combo->list, GDK_Up, GdkModifierType(0)));
    ASSERT_TRUE(gtk_test_widget_send_key(combo->list, GDK_Return, GdkModifierType(0)));
    gtk_test::pump_for(200);
    EXPECT_EQ(entry_text(dialog), "users");
    EXPECT_EQ(*current_editor_group->old_name, "users");
    EXPECT_EQ(clist_rows(w(dialog, "user_group_clist")),
              (std::vector<std::string>{"bob", "carol", "dave"}));
}

TEST_F(GroupEditor, AddAndRemoveMembersWithThePrimaryRefusal)
{
    GtkWidget *dialog = modify("staff");
    select_clist_rows(w(dialog, "user_system_clist"), {"dave", "bob"});
    gtk_button_clicked(GTK_BUTTON(w(dialog, "group_edit_add_button")));
    EXPECT_EQ(members(current_editor_group->group.get()),
              (std::vector<std::string>{"carol", "alice", "dave", "bob"}));
    EXPECT_EQ(clist_rows(w(dialog, "user_group_clist")),
              (std::vector<std::string>{"alice", "bob", "carol", "dave"}));
    EXPECT_TRUE(clist_rows(w(dialog, "user_system_clist")).empty());

    // alice (primary group staff) first, then bob and carol: one message,
    // and the two others still leave.
    select_clist_rows(w(dialog, "user_group_clist"), {"alice", "bob", "carol"});
    gtk_button_clicked(GTK_BUTTON(w(dialog, "group_edit_remove_button")));
    ASSERT_EQ(windows.windows().size(), 1u);
    EXPECT_EQ(windows.windows()[0].title, "Cannot remove user");
    EXPECT_EQ(windows.windows()[0].message,
              "Cannot remove the user(alice) from its' primary group(staff)");
    EXPECT_EQ(windows.windows()[0].mode, 0);
    EXPECT_EQ(members(current_editor_group->group.get()),
              (std::vector<std::string>{"alice", "dave"}));
    EXPECT_EQ(clist_rows(w(dialog, "user_group_clist")), (std::vector<std::string>{"alice", "dave"}));
    EXPECT_EQ(clist_rows(w(dialog, "user_system_clist")), (std::vector<std::string>{"bob", "carol"}));
    EXPECT_TRUE(commands.sent().empty());  // nothing leaves before OK
}

TEST_F(GroupEditor, AcceleratorsClickAddAndRemove)
{
    GtkWidget *dialog = modify("tmp");
    select_clist_rows(w(dialog, "user_system_clist"), {"carol"});
    EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(dialog), GDK_a, GDK_MOD1_MASK));
    EXPECT_EQ(clist_rows(w(dialog, "user_group_clist")), std::vector<std::string>{"carol"});
    select_clist_rows(w(dialog, "user_group_clist"), {"carol"});
    EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(dialog), GDK_r, GDK_MOD1_MASK));
    EXPECT_TRUE(clist_rows(w(dialog, "user_group_clist")).empty());
}

TEST_F(GroupEditor, AddingTypingAnExistingNameLoadsNothingAndOkIsRefused)
{
    GtkWidget *dialog = add();
    gtk_entry_set_text(GTK_ENTRY(w(dialog, "edit_group_name_entry")), "wheel");
    EXPECT_FALSE(current_editor_group->old_name);
    EXPECT_TRUE(clist_rows(w(dialog, "user_group_clist")).empty());
    EXPECT_TRUE(sensitive(w(dialog, "group_edit_ok_button")));

    gtk_button_clicked(GTK_BUTTON(w(dialog, "group_edit_ok_button")));
    ASSERT_FALSE(windows.windows().empty());
    const auto &last = windows.windows().back();
    EXPECT_EQ(last.title, "Add/Modify user");
    EXPECT_EQ(last.message, "Cannot add/modify group, Name or ID already exists");
    EXPECT_EQ(windows.windows().front().title, "Add/Modify group");
    EXPECT_EQ(windows.windows().front().message, "Please wait ...");
    EXPECT_EQ(windows.windows().front().mode, 1);
    EXPECT_TRUE(commands.sent().empty());
    // The dialog stays open on the values read back.
    EXPECT_EQ(open_group_editor(), dialog);
    ASSERT_TRUE(current_editor_group);
    EXPECT_EQ(*current_editor_group->group->name, "wheel");
    EXPECT_EQ(get_group("wheel")->gid, 10);
}

TEST_F(GroupEditor, OkAddsGroupWithAssignedIdAndRefreshesMainWindow)
{
    GtkWidget *dialog = add();
    gtk_entry_set_text(GTK_ENTRY(w(dialog, "edit_group_name_entry")), "team");
    // Shown but not asked for: the check button is off.
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(w(dialog, "gid_spinbutton")), 4242);
    select_clist_rows(w(dialog, "user_system_clist"), {"bob", "carol"});
    gtk_button_clicked(GTK_BUTTON(w(dialog, "group_edit_add_button")));

    // A selection on the group page that the refresh must drop.
    gtk_clist_select_row(GTK_CLIST(w(main_window, "group_clist")), 0, 0);
    gtk_button_clicked(GTK_BUTTON(w(dialog, "group_edit_ok_button")));

    EXPECT_EQ(open_group_editor(), nullptr);
    EXPECT_FALSE(current_editor_group);
    EXPECT_EQ(update_result, 1);
    const group_type *team = get_group("team");
    ASSERT_NE(team, nullptr);
    EXPECT_NE(team->gid, 4242);
    EXPECT_EQ(team->gid, 701);  // one more than the largest in 500..8190
    EXPECT_EQ(members(team), (std::vector<std::string>{"bob", "carol"}));
    auto sent = commands.with_word("update-groups");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].table["group_0_account"], "team");
    EXPECT_EQ(sent[0].table.count("group_0_new_account"), 0u);

    GtkWidget *list = w(main_window, "group_clist");
    EXPECT_EQ(clist_rows(list).back(), "team");
    EXPECT_EQ(GTK_CLIST(list)->selection, nullptr);
    EXPECT_FALSE(sensitive(w(main_window, "group_modify_button")));
    EXPECT_FALSE(sensitive(w(main_window, "group_delete_button")));
}

TEST_F(GroupEditor, OkRenamesAndRenumbersTakingATypedId)
{
    GtkWidget *dialog = modify("staff");
    gtk_entry_set_text(GTK_ENTRY(w(dialog, "edit_group_name_entry")), "team");
    // Typed into the spin button and not confirmed, as when OK is pressed by
    // Alt+O with the focus still there.
    gtk_entry_set_text(GTK_ENTRY(w(dialog, "gid_spinbutton")), "620");
    gtk_button_clicked(GTK_BUTTON(w(dialog, "group_edit_ok_button")));

    EXPECT_EQ(open_group_editor(), nullptr);
    EXPECT_EQ(get_group("staff"), nullptr);
    const group_type *team = get_group("team");
    ASSERT_NE(team, nullptr);
    EXPECT_EQ(team->gid, 620);
    EXPECT_EQ(get_user("alice")->gid, 620);
    EXPECT_EQ(*get_user("alice")->primary_group, "team");
    auto sent = commands.with_word("update-groups");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].table["group_0_account"], "staff");
    EXPECT_EQ(sent[0].table["group_0_new_account"], "team");
    EXPECT_EQ(sent[0].table["group_0_gid"], "620");
}

// Every gid up to 4294967294 shows as itself and is kept when OK is pressed
// without touching the spin button, whether the group was opened by Modify
// or reached by picking its name; 4294967295, which no group may hold, shows
// as the spin button's end but is refused rather than turned into it.
TEST_F(GroupEditor, GidsOf32BitsAreShownAndKeptUnlessChanged)
{
    for (account_id gid : {account_id{2147483648}, account_id{3000000000}, account_id{4294967294}}) {
        SCOPED_TRACE(gid);
        add_group("big", gid);
        GtkWidget *dialog = modify("tmp");
        gtk_list_select_item(GTK_LIST(GTK_COMBO(w(dialog, "group_name_combo"))->list), 4);
        ASSERT_EQ(entry_text(dialog), "big");
        EXPECT_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(w(dialog, "gid_spinbutton"))), double(gid));
        gtk_entry_set_text(GTK_ENTRY(w(dialog, "edit_group_name_entry")), "bigger");
        commands.clear();
        gtk_button_clicked(GTK_BUTTON(w(dialog, "group_edit_ok_button")));
        ASSERT_EQ(open_group_editor(), nullptr);
        ASSERT_NE(get_group("bigger"), nullptr);
        EXPECT_EQ(get_group("bigger")->gid, gid);
        auto sent = commands.with_word("update-groups");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].table["group_0_gid"], std::to_string(gid));
        EXPECT_EQ(clist_rows(w(main_window, "group_clist"), 1).back(), std::to_string(gid));

        // A gid typed in its place is taken.
        dialog = modify("bigger");
        gtk_entry_set_text(GTK_ENTRY(w(dialog, "gid_spinbutton")), "640");
        gtk_button_clicked(GTK_BUTTON(w(dialog, "group_edit_ok_button")));
        ASSERT_EQ(open_group_editor(), nullptr);
        EXPECT_EQ(get_group("bigger")->gid, 640);
        groups_list.take(get_group("bigger"));
        update_users_display(main_window);
    }

    add_group("broken", 4294967295);
    GtkWidget *dialog = modify("broken");
    EXPECT_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(w(dialog, "gid_spinbutton"))), 4294967294.0);
    commands.clear();
    gtk_button_clicked(GTK_BUTTON(w(dialog, "group_edit_ok_button")));
    EXPECT_EQ(open_group_editor(), dialog);
    EXPECT_TRUE(commands.with_word("update-groups").empty());
    EXPECT_EQ(windows.windows().back().message,
              "Group ID 4294967295 is not valid: it must be a number from 0 to 4294967294.");
    EXPECT_EQ(get_group("broken")->gid, 4294967295);
}

// A gid typed over the spin button's end is taken as typed; one beyond the
// end, or text that is no whole number, is refused with a message and the
// dialog stays open with it.
TEST_F(GroupEditor, TypedGidIsTakenAsTypedOrRefusedWithAMessage)
{
    add_group("broken", 4294967295);
    GtkWidget *dialog = modify("broken");
    GtkWidget *spin = w(dialog, "gid_spinbutton");
    const std::pair<const char *, const char *> refused[] = {
        {"4294967295", "GID 4294967295 is out of range: give a number from 0 to 4294967294."},
        {"-5", "GID -5 is out of range: give a number from 0 to 4294967294."},
        {"9x", "GID \"9x\" is not a whole number: give one from 0 to 4294967294."},
        {"99999999999", "GID 99999999999 is out of range: give a number from 0 to 4294967294."},
        {"abc", "GID \"abc\" is not a whole number: give one from 0 to 4294967294."},
    };
    // Leaving the field (a click on OK does) makes the spin button commit
    // its text, clamped to its range: what was typed must still be refused.
    for (const bool left_field : {false, true}) {
        for (const auto &[typed, message] : refused) {
            SCOPED_TRACE(left_field ? "the field was left" : "the focus stayed in the field");
            gtk_editable_delete_text(GTK_EDITABLE(spin), 0, -1);
            gint at = 0;
            gtk_editable_insert_text(GTK_EDITABLE(spin), typed, -1, &at);
            if (left_field) gtk_spin_button_update(GTK_SPIN_BUTTON(spin));
            gtk_button_clicked(GTK_BUTTON(w(dialog, "group_edit_ok_button")));
            ASSERT_EQ(open_group_editor(), dialog) << typed;
            EXPECT_EQ(windows.windows().back().message, message);
            EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(spin)), typed);
        }
    }
    EXPECT_TRUE(commands.with_word("update-groups").empty());

    // The end itself, typed over the same digits shown there.
    gtk_editable_delete_text(GTK_EDITABLE(spin), 0, -1);
    gint at = 0;
    gtk_editable_insert_text(GTK_EDITABLE(spin), "4294967294", -1, &at);
    gtk_button_clicked(GTK_BUTTON(w(dialog, "group_edit_ok_button")));
    EXPECT_EQ(open_group_editor(), nullptr);
    auto sent = commands.with_word("update-groups");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].table["group_0_gid"], "4294967294");
    EXPECT_EQ(get_group("broken")->gid, 4294967294);
}

// A gid stepped with the arrows is a gid chosen, as much as one typed.
TEST_F(GroupEditor, GidSteppedWithTheArrowsIsSent)
{
    GtkWidget *dialog = modify("users");  // 601; 602 is free
    gtk_spin_button_spin(GTK_SPIN_BUTTON(w(dialog, "gid_spinbutton")), GTK_SPIN_STEP_FORWARD, 1);
    gtk_button_clicked(GTK_BUTTON(w(dialog, "group_edit_ok_button")));
    EXPECT_EQ(open_group_editor(), nullptr);
    auto sent = commands.with_word("update-groups");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].table["group_0_gid"], "602");
}

// A group name that is not UTF-8 is shown with its bad bytes replaced; OK
// without editing it must not rename the group to what the entry shows.
TEST_F(GroupEditor, NameThatIsNotUtf8IsKeptUnlessEdited)
{
    add_group("gr\xfcn", 710);

    GtkWidget *dialog = modify("gr\xfcn");
    EXPECT_EQ(entry_text(dialog), "gr\uFFFDn");
    update_edit_group_display(dialog, current_editor_group.get(), 0);
    EXPECT_EQ(current_editor_group->group->name, "gr\xfcn");
    EXPECT_EQ(*current_editor_group->old_name, "gr\xfcn");
}

TEST_F(GroupEditor, CancelClosesAndDropsTheWorkingCopy)
{
    GtkWidget *dialog = modify("staff");
    select_clist_rows(w(dialog, "user_system_clist"), {"bob"});
    gtk_button_clicked(GTK_BUTTON(w(dialog, "group_edit_add_button")));
    gtk_button_clicked(GTK_BUTTON(w(dialog, "group_edit_cancel_button")));
    EXPECT_EQ(open_group_editor(), nullptr);
    EXPECT_FALSE(current_editor_group);
    EXPECT_EQ(members(get_group("staff")), (std::vector<std::string>{"carol", "alice"}));
    EXPECT_TRUE(commands.sent().empty());
}

// Escape reaches the dialog as "close", the window manager's close button as
// a delete event: each is Cancel.
TEST_F(GroupEditor, EscapeAndTheCloseButtonCancelToo)
{
    for (bool escape : {true, false}) {
        GtkWidget *dialog = modify("staff");
        select_clist_rows(w(dialog, "user_system_clist"), {"bob"});
        gtk_button_clicked(GTK_BUTTON(w(dialog, "group_edit_add_button")));
        if (escape) {
            g_signal_emit_by_name(dialog, "close");
        } else {
            GdkEvent *event = gdk_event_new(GDK_DELETE);
            event->any.window = GDK_WINDOW(g_object_ref(dialog->window));
            gtk_main_do_event(event);
            gdk_event_free(event);
        }
        const char *how = escape ? "Escape" : "close button";
        EXPECT_EQ(open_group_editor(), nullptr) << how;
        EXPECT_FALSE(current_editor_group) << how;
        EXPECT_EQ(members(get_group("staff")), (std::vector<std::string>{"carol", "alice"})) << how;
    }
    EXPECT_TRUE(commands.sent().empty());
}

TEST_F(GroupEditor, InvalidNameIsRefusedWithItsReasonBeforeSending)
{
    GtkWidget *dialog = add();
    gtk_entry_set_text(GTK_ENTRY(w(dialog, "edit_group_name_entry")), "Bad Name");
    gtk_button_clicked(GTK_BUTTON(w(dialog, "group_edit_ok_button")));

    EXPECT_TRUE(commands.sent().empty());
    ASSERT_FALSE(windows.windows().empty());
    const auto &last = windows.windows().back();
    EXPECT_EQ(last.mode, 0);
    EXPECT_EQ(last.title, "Add/Modify group");
    EXPECT_FALSE(last.message.empty());
    EXPECT_NE(last.message, "Cannot add/modify group, Name or ID already exists");
    EXPECT_EQ(open_group_editor(), dialog);
    EXPECT_EQ(get_group("Bad Name"), nullptr);
}

TEST_F(GroupEditor, ScriptFailureShowsItsReasonAndKeepsTheDialog)
{
    commands.fail_with(1, "gshadow is locked by another process");
    GtkWidget *dialog = modify("tmp");
    select_clist_rows(w(dialog, "user_system_clist"), {"bob"});
    gtk_button_clicked(GTK_BUTTON(w(dialog, "group_edit_add_button")));
    gtk_button_clicked(GTK_BUTTON(w(dialog, "group_edit_ok_button")));

    EXPECT_EQ(update_result, 0);
    bool reason_shown = false, clash_shown = false;
    for (const auto &win : windows.windows()) {
        if (win.mode == 0 && win.message.find("gshadow is locked by another process") !=
                                 std::string::npos)
            reason_shown = true;
        if (win.message == "Cannot add/modify group, Name or ID already exists") clash_shown = true;
    }
    EXPECT_TRUE(reason_shown);
    EXPECT_FALSE(clash_shown);
    EXPECT_EQ(open_group_editor(), dialog);
    ASSERT_TRUE(current_editor_group);
    // The registry was re-read from this machine's account databases: the
    // main window lists them, no longer the fixture.
    GtkWidget *users = w(main_window, "user_clist");
    EXPECT_EQ(row_of(users, "alice"), -1);
    EXPECT_GE(row_of(users, "root"), 0);
}

}  // namespace
