// The user editor's handlers while the administrator edits: OK's
// sensitivity, membership clicks and their refusals, primary group, group
// type, the check buttons, and Cancel.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/gtk_test.h"
#include "tests/support/ui_accounts_fixture.h"
#include "tests/ui/user_editor_fixture.h"
#include "ui/support/editor_state.h"
#include "ui/user_editor/user_editor.h"

namespace {

using UserEditorHandlers = UserEditorWithAccounts;

// One row of the OK table: the three texts typed and whether OK should then be sensitive.
struct ok_case {
    const char *name, *password, *confirmation;
    bool ok;
};

TEST_F(UserEditorHandlers, OkNeedsANameAndEitherNoPasswordOrTwoEqualOnes)
{
    open_editor(nullptr);
    const ok_case cases[] = {
        {"carol", "", "", true},        {"carol", "secret", "", false},   {"carol", "", "secret", false},
        {"carol", "secret", "secret", true}, {"carol", "secret", "Secret", false},
        {"", "", "", false},            {"", "secret", "secret", false},
    };
    // Each case is tried three times, once with each of the three entries as the last one changed.
    for (const ok_case &c : cases) {
        // Each entry's own handler runs; the last one changed decides.
        for (const char *entry : {"user_name_entry", "user_password_entry", "confirm_user_password_entry"}) {
            // Writing other values first makes every following set_text a real change, since GTK
            // emits changed only when the text differs.
            set_text("user_name_entry", "x");
            set_text("user_password_entry", "p");
            set_text("confirm_user_password_entry", "q");
            set_text("user_name_entry", c.name);
            set_text("user_password_entry", c.password);
            set_text("confirm_user_password_entry", c.confirmation);
            // Touch the entry last so its handler has the last word.
            std::string value = text(entry);
            // Appending "~" and restoring the value fires that entry's handler twice, the second
            // time with the case's own text and after the other two entries.
            set_text(entry, (value + "~").c_str());
            set_text(entry, value.c_str());
            // E.g. {"carol", "secret", "Secret"} must leave OK insensitive whichever entry was
            // touched last.
            EXPECT_EQ(sensitive("user_edit_ok_button"), c.ok)
                << "name '" << c.name << "' password '" << c.password << "' confirmation '" << c.confirmation
                << "' last " << entry;
        }
    }
}

TEST_F(UserEditorHandlers, ChangingOneMaskedFieldBlocksOkUntilBothAgree)
{
    // alice has a password, so Modify opens with OK already sensitive and both masked fields left
    // as shown.
    open_editor(alice);
    ASSERT_TRUE(sensitive("user_edit_ok_button"));
    set_text("user_password_entry", "n3w");
    EXPECT_FALSE(sensitive("user_edit_ok_button"));
    set_text("confirm_user_password_entry", "n3w");
    EXPECT_TRUE(sensitive("user_edit_ok_button"));
}

TEST_F(UserEditorHandlers, ClickingARowMarksThenUnmarksAndLeavesItUnselected)
{
    open_editor(bob);
    GtkCList *clist = GTK_CLIST(widget("user_group_clist"));
    // An empty first column means bob is not a member of alice's group.
    ASSERT_EQ(group_rows()[row_of_group("alice")][0], "");

    click_group_row("alice");
    EXPECT_EQ(group_rows()[row_of_group("alice")][0], "yes");
    // A group marked by a click is appended after the existing memberships.
    EXPECT_EQ(working_groups(), (std::vector<std::string>{"staff", "users", "alice"}));
    // The selection is cleared again, so a second click on the same row emits select_row anew.
    EXPECT_EQ(clist->selection, nullptr);

    click_group_row("alice");
    EXPECT_EQ(group_rows()[row_of_group("alice")][0], "");
    EXPECT_EQ(working_groups(), (std::vector<std::string>{"staff", "users"}));
    EXPECT_EQ(clist->selection, nullptr);

    // Nothing reached the registry.
    EXPECT_FALSE(get_group("alice")->users.contains("bob"));
    // Only the working copy changed; the registry's group and user lists keep their earlier
    // contents.
    EXPECT_EQ(bob->groups.size(), 2u);
}

TEST_F(UserEditorHandlers, ClickingKeepsTheOtherTypedValues)
{
    open_editor(bob);
    set_text("full_user_name_entry", "Robert");
    set_active("user_enable_checkbutton", true);
    click_group_row("alice");
    EXPECT_EQ(text("full_user_name_entry"), "Robert");
    EXPECT_TRUE(active("user_enable_checkbutton"));
    EXPECT_EQ(current_editor_user->user->full_name, "Robert");
    // The check button's state reached the working copy as account_lock 1 before the click
    // re-showed the account.
    EXPECT_EQ(current_editor_user->user->account_lock, 1);
}

TEST_F(UserEditorHandlers, PrimaryGroupCannotBeUnmarkedAndTheRefusalNamesGroupThenUser)
{
    gtk_test::conf_window_answerer answerer;
    open_editor(bob);  // primary group staff
    // bob's primary group is staff, so this click asks to unmark it and is refused.
    click_group_row("staff");
    ASSERT_EQ(answerer.windows().size(), 1u);
    EXPECT_EQ(answerer.windows()[0].title, "Cannot remove group");
    // The message names the group in parentheses first, then the user.
    EXPECT_EQ(answerer.windows()[0].message, "Cannot remove the primary group(staff) of user bob");
    EXPECT_EQ(answerer.windows()[0].mode, 0);
    EXPECT_EQ(group_rows()[row_of_group("staff")][0], "yes");
    EXPECT_EQ(working_groups(), (std::vector<std::string>{"staff", "users"}));
}

TEST_F(UserEditorHandlers, ClickingWithoutANameAsksForOneAndChangesNothing)
{
    gtk_test::conf_window_answerer answerer;
    open_editor(nullptr);
    // Snapshot taken so the refused click can be shown to have left every row as it was.
    auto rows_before = group_rows();
    click_group_row("users");
    ASSERT_EQ(answerer.windows().size(), 1u);
    EXPECT_EQ(answerer.windows()[0].title, "selected group");
    EXPECT_EQ(answerer.windows()[0].message, "Please input user account name first");
    EXPECT_EQ(group_rows(), rows_before);
    EXPECT_TRUE(working_groups().empty());

    // Once named, the same click is taken.
    set_text("user_name_entry", "carol");
    // Recorded windows and the selection are cleared, so select_row fires again even if the
    // refused click left the row selected.
    answerer.clear();
    gtk_clist_unselect_all(GTK_CLIST(widget("user_group_clist")));
    click_group_row("users");
    EXPECT_TRUE(answerer.windows().empty());
    EXPECT_EQ(working_groups(), (std::vector<std::string>{"users"}));
}

// A click re-shows the account.  For an existing one the private-group box
// toggles on the way; a new one, once its primary group is settled, has no
// other handler run that would look at the passwords again.
TEST_F(UserEditorHandlers, AMistypedConfirmationSurvivesAMembershipClick)
{
    // Run once for an existing account and once for a new one, closing the editor between passes.
    for (const bool new_account : {false, true}) {
        SCOPED_TRACE(new_account ? "new account" : "bob");
        open_editor(new_account ? nullptr : bob);
        if (new_account) {
            set_text("user_name_entry", "carol");
            // The new account needs a name before any click is accepted, and this first click
            // settles its membership before the passwords are typed.
            click_group_row("users");
        }
        set_text("user_password_entry", "secret1");
        set_text("confirm_user_password_entry", "secret2");
        ASSERT_FALSE(sensitive("user_edit_ok_button"));
        // Each click re-shows the account; the mismatched passwords must survive it and keep OK
        // insensitive.
        for (const char *group : {"alice", "users"}) {
            click_group_row(group);
            EXPECT_EQ(text("user_password_entry"), "secret1");
            EXPECT_EQ(text("confirm_user_password_entry"), "secret2");
            EXPECT_FALSE(sensitive("user_edit_ok_button")) << "after " << group;
        }
        // A password with an empty confirmation still counts as a mismatch.
        set_text("confirm_user_password_entry", "");
        click_group_row("alice");
        EXPECT_FALSE(sensitive("user_edit_ok_button")) << "confirmation left empty";
        // Once the confirmation matches, the next click's re-evaluation makes OK sensitive.
        set_text("confirm_user_password_entry", "secret1");
        click_group_row("alice");
        EXPECT_TRUE(sensitive("user_edit_ok_button"));
        // Cancel destroys the dialog so the next pass opens a fresh one.
        click("user_edit_cancel_button");
    }
}

// A click brings only the marks in line while the list still shows the
// registry's groups, so the list keeps its place; whatever changed in the
// registry meanwhile, the rows end as a list filled afresh shows them.
TEST_F(UserEditorHandlers, ClicksKeepTheListsPlaceAndEndAsAFreshFill)
{
    // Builds a throwaway clist, fills it from the working copy with the same fill function the
    // editor uses, and reads its rows as the reference.
    const auto fresh_rows = [] {
        GtkWidget *fresh = gtk_clist_new(3);
        // Sinking the floating reference lets the widget be destroyed and released without ever
        // having a parent.
        g_object_ref_sink(fresh);
        update_user_group_clist(fresh, current_editor_user.get(), 1);
        std::vector<std::array<std::string, 3>> rows;
        for (int row = 0; row < GTK_CLIST(fresh)->rows; ++row) {
            std::array<std::string, 3> cells;
            for (int column = 0; column < 3; ++column) {
                gchar *cell = nullptr;
                gtk_clist_get_text(GTK_CLIST(fresh), row, column, &cell);
                cells[column] = cell ? cell : "";
            }
            rows.push_back(cells);
        }
        gtk_widget_destroy(fresh);
        g_object_unref(fresh);
        return rows;
    };
    const struct {
        const char *what;
        std::function<void()> change;
    } cases[] = {
        {"nothing", [] {}},
        {"a group added", [this] { add_group("band", 3000); }},
        {"a group taken", [] { groups_list.take(get_group("staff")); }},
        {"a group renamed", [] { groups_list.set_name(get_group("staff"), std::string("crew")); }},
        {"a group given a system id", [] { groups_list.set_id(get_group("staff"), 5); }},
    };
    // TearDown and SetUp rebuild the registry for each case, since a case that takes or renames
    // staff would otherwise carry over.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        open_editor(bob);
        GtkCList *clist = GTK_CLIST(widget("user_group_clist"));
        // The first click happens while the list still matches the registry; the second comes
        // after the change and must still end with correct rows.
        click_group_row("alice");
        c.change();
        click_group_row("alice");
        EXPECT_EQ(group_rows(), fresh_rows());
        EXPECT_EQ(clist->selection, nullptr);
    }

    // Many groups: the list stays where the administrator scrolled to.
    std::vector<ui_fixture::group_row> groups{{"users", 100, {}}};
    for (int i = 0; i < 2000; ++i) groups.push_back({"g" + std::to_string(i), 2000 + i, {}});
    TearDown();
    ui_fixture::fill_registry({{"bob", 1001, 100}}, groups);
    open_editor(get_user("bob"));
    // Showing everything and pumping realises and sizes the clist, so its adjustment has a real
    // upper bound.
    gtk_widget_show_all(dialog);
    gtk_test::pump_for(100);
    GtkAdjustment *scroll = gtk_clist_get_vadjustment(GTK_CLIST(widget("user_group_clist")));
    ASSERT_NE(scroll, nullptr);
    // Scrolls to half the adjustment's upper bound; the click must not move it.
    gtk_adjustment_set_value(scroll, scroll->upper / 2);
    const double at = gtk_adjustment_get_value(scroll);
    ASSERT_GT(at, 0);
    click_group_row("g1000");
    EXPECT_EQ(group_rows()[row_of_group("g1000")][0], "yes");
    // Compared exactly: a refill that reset or recomputed the scroll position would fail here.
    EXPECT_EQ(gtk_adjustment_get_value(scroll), at);
}

TEST_F(UserEditorHandlers, GroupTypeChoiceRefillsTheListWithCurrentMarks)
{
    open_editor(alice);
    // The combo's drop-down list; selecting an item writes its label into the entry, which fires
    // the group-type handler.
    GtkList *types = GTK_LIST(GTK_COMBO(widget("user_group_type_combo"))->list);
    gtk_list_select_item(types, 2);  // "Applet Group", as picked from the drop-down
    EXPECT_EQ(current_editor_user->group_type_name, "Applet Group");
    // Only applet groups are listed, with alice's membership in app80 marked.
    EXPECT_EQ(group_rows(), (std::vector<std::array<std::string, 3>>{{"yes", "app80", "80"}, {"", "app99", "99"}}));
    gtk_list_select_item(types, 1);
    EXPECT_EQ(current_editor_user->group_type_name, "System Group");
    // Switching to system groups lists daemon and sys79, neither a member of alice.
    EXPECT_EQ(group_rows(), (std::vector<std::array<std::string, 3>>{{"", "daemon", "1"}, {"", "sys79", "79"}}));

    // The choice survives the refill after a membership click.
    click_group_row("sys79");
    // The chosen type stays in the entry, so the refill after the click lists the same kind of
    // groups.
    EXPECT_EQ(text("user_group_type_entry"), "System Group");
    EXPECT_EQ(group_rows(), (std::vector<std::array<std::string, 3>>{{"", "daemon", "1"}, {"yes", "sys79", "79"}}));
}

TEST_F(UserEditorHandlers, PrivateGroupBoxOpensAndClosesThePrimaryGroupCombo)
{
    open_editor(nullptr);
    set_text("user_name_entry", "carol");
    // With the private-group box off, the primary-group combo opens and a named account may be
    // saved.
    set_active("create_user_group_checkbutton", false);
    EXPECT_TRUE(sensitive("primary_group_combo"));
    EXPECT_TRUE(sensitive("user_edit_ok_button"));
    set_active("create_user_group_checkbutton", true);
    EXPECT_FALSE(sensitive("primary_group_combo"));

    // The toggle re-evaluates OK.
    gtk_widget_set_sensitive(widget("user_edit_ok_button"), FALSE);
    set_active("create_user_group_checkbutton", false);
    EXPECT_TRUE(sensitive("user_edit_ok_button"));
}

TEST_F(UserEditorHandlers, PickingAPrimaryGroupMakesItAMemberAndKeepsTheOldOne)
{
    open_editor(alice);  // box off: the combo decides
    GtkList *list = GTK_LIST(GTK_COMBO(widget("primary_group_combo"))->list);
    // Picking from the drop-down writes the entry, which fires the primary-group handler.
    gtk_list_select_item(list, 1);  // "users"
    EXPECT_EQ(text("primary_group_entry"), "users");
    EXPECT_EQ(current_editor_user->user->primary_group, "users");
    // The new primary group is appended as a member and the previous one stays.
    EXPECT_EQ(working_groups(), (std::vector<std::string>{"alice", "app80", "users"}));
    EXPECT_EQ(group_rows()[row_of_group("alice")][0], "yes");
    EXPECT_EQ(group_rows()[row_of_group("users")][0], "yes");
    EXPECT_TRUE(sensitive("user_edit_ok_button"));

    // A group the registry does not hold blocks OK and is not stored.
    set_text("primary_group_entry", "nosuch");
    EXPECT_FALSE(sensitive("user_edit_ok_button"));
    EXPECT_EQ(current_editor_user->user->primary_group, "users");
}

TEST_F(UserEditorHandlers, CheckButtonsOpenTheirSpinButtons)
{
    open_editor(nullptr);
    const std::pair<const char *, std::vector<const char *>> toggles[] = {
        {"uid_manually_checkbutton", {"uid_spinbutton"}},
        {"user_account_expire_checkbutton",
         {"user_account_expire_year_spinbutton", "user_account_expire_month_spinbutton",
          "user_account_expire_day_spinbutton"}},
        {"password_expire_checkbutton",
         {"days_before_spinbutton", "days_after_spinbutton", "days_warning_spinbutton", "days_disable_spinbutton"}},
    };
    // Each toggle is turned on and then off; its spin buttons must follow it both ways.
    for (const auto &[toggle, spins] : toggles) {
        for (bool on : {true, false}) {
            set_active(toggle, on);
            for (const char *spin : spins)
                EXPECT_EQ(sensitive(spin), on) << toggle << " " << spin;
        }
    }
}

TEST_F(UserEditorHandlers, CancelDropsTheWorkingCopyAndSendsNothing)
{
    // Records every command sent while the editor is open.
    ui_fixture::command_recorder recorder;
    open_editor(bob);
    click_group_row("alice");
    click_group_row("users");
    // Membership clicks and a rename are all pending in the working copy when Cancel is pressed.
    set_text("user_name_entry", "robert");
    click("user_edit_cancel_button");

    EXPECT_FALSE(dialog_alive());
    EXPECT_EQ(current_editor_user, nullptr);
    EXPECT_TRUE(recorder.sent().empty());
    // The same registry entry is still found under the old name.
    EXPECT_EQ(get_user("bob"), bob);
    EXPECT_EQ(std::vector<std::string>(bob->groups.begin(), bob->groups.end()),
              (std::vector<std::string>{"staff", "users"}));
    EXPECT_FALSE(get_group("alice")->users.contains("bob"));
    // No grab is left over once the dialog is gone.
    EXPECT_EQ(gtk_grab_get_current(), nullptr);
}

}  // namespace
