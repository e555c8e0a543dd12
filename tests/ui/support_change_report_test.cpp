// Reporting a refused or failed change to the administrator.
#include <gtest/gtest.h>

#include "model/registry.h"
#include "store/writing_detail.h"
#include "tests/support/gtk_test.h"
#include "tests/ui/main_window_fixture.h"
#include "ui/main_window/main_window.h"
#include "ui/support/change_report.h"
#include "ui/support/widget_lookup.h"

namespace {

class ChangeReport : public testing::Test {
protected:
    void SetUp() override
    {
        gtk_test::init();
        // Fills the registry before the window is created; show_workstation fills it again because
        // the tests replace its contents.
        main_window_fixture::fill_workstation();
        user_main_dialog = create_user_settings_dialog();
        show_workstation();
    }
    // The fixture's accounts with one user and two groups selected: Modify
    // and Delete are on.
    void show_workstation()
    {
        // Refilling each time undoes a fill_registry from an earlier loop pass, so every case
        // starts with the full fixture.
        main_window_fixture::fill_workstation();
        update_users_display(user_main_dialog);
        // Row 1 of the users, plus rows 1 and 2 of the groups.
        gtk_clist_select_row(GTK_CLIST(w("user_clist")), 1, 0);
        gtk_clist_select_row(GTK_CLIST(w("group_clist")), 1, 0);
        gtk_clist_select_row(GTK_CLIST(w("group_clist")), 2, 0);
    }
    void TearDown() override
    {
        gtk_widget_destroy(user_main_dialog);
        user_main_dialog = nullptr;
        user_free_resource();
        // The recorded outcome is global state. Resetting it to applied keeps one test's failure
        // from being reported in the next test.
        record_change_outcome(outcome_applied());
    }
    GtkWidget *w(const char *name) { return user_lookup_widget(user_main_dialog, name); }
    // gtk_widget_get_sensitive reads only the widget's own flag, not its parents'.
    bool sensitive(const char *name) { return gtk_widget_get_sensitive(w(name)); }
};

TEST_F(ChangeReport, AppliedAndClashShowNothing)
{
    gtk_test::conf_window_answerer windows;
    record_change_outcome(outcome_applied());
    EXPECT_FALSE(report_change_problem("Add/Modify user"));
    record_change_outcome(outcome_clash());
    // A clash counts as nothing to report, the same as applied, and the selection is left
    // untouched.
    EXPECT_FALSE(report_change_problem("Add/Modify user"));
    EXPECT_TRUE(windows.windows().empty());
    EXPECT_TRUE(sensitive("user_modify_button"));
}

TEST_F(ChangeReport, InvalidShowsTheReasonAndLeavesTheListsAlone)
{
    gtk_test::conf_window_answerer windows;
    record_change_outcome(outcome_invalid("The account name \"Bad Name\" may hold only a-z, 0-9, _ and -"));
    EXPECT_TRUE(report_change_problem("Add/Modify user"));
    ASSERT_EQ(windows.windows().size(), 1u);
    EXPECT_EQ(windows.windows()[0].title, "Add/Modify user");
    EXPECT_EQ(windows.windows()[0].message, "The account name \"Bad Name\" may hold only a-z, 0-9, _ and -");
    // Mode 0 is what an invalid change produces; the lists and selection are left alone.
    EXPECT_EQ(windows.windows()[0].mode, 0);
    EXPECT_NE(GTK_CLIST(w("user_clist"))->selection, nullptr);
    EXPECT_TRUE(sensitive("user_modify_button"));
}

TEST_F(ChangeReport, FailedOrChangedElsewhereShowsTheReasonThenShowsTheRereadRegistry)
{
    // The store re-read the registry after a failure, or after finding what
    // another program changed; here it reads back different accounts.
    const change_outcome cases[] = {
        {change_status::failed, "useradd: group 'nosuch' does not exist"},
        {change_status::changed_elsewhere, "user bob was deleted by another program: nothing was changed."},
    };
    for (const change_outcome &c : cases) {
        show_workstation();
        ASSERT_TRUE(sensitive("user_modify_button"));
        // Replaces the registry with one user and one group before reporting, so the lists visibly
        // shrink to one row each if the report re-displays them.
        main_window_fixture::fill_registry({{1000, "alice", "Alice", "alice"}}, {{1000, "alice"}});
        record_change_outcome(c);

        // Created after show_workstation, so it records only the windows opened by the report.
        gtk_test::conf_window_answerer windows;
        EXPECT_TRUE(report_change_problem("Delete User(s)"));
        ASSERT_EQ(windows.windows().size(), 1u);
        EXPECT_EQ(windows.windows()[0].title, "Delete User(s)");
        EXPECT_EQ(windows.windows()[0].message, c.reason);

        EXPECT_EQ(GTK_CLIST(w("user_clist"))->rows, 1) << c.reason;
        EXPECT_EQ(GTK_CLIST(w("group_clist"))->rows, 1);
        // After the lists are rebuilt nothing is selected, so every button that needs a selection
        // is off.
        EXPECT_FALSE(sensitive("user_modify_button"));
        EXPECT_FALSE(sensitive("user_delete_button"));
        EXPECT_FALSE(sensitive("group_delete_button"));
    }
}

TEST_F(ChangeReport, FailureWithoutReasonStillSaysSomething)
{
    // The reason is empty, yet the window must still carry some text.
    record_change_outcome(change_outcome{change_status::failed, ""});
    gtk_test::conf_window_answerer windows;
    EXPECT_TRUE(report_change_problem("Add/Modify group"));
    ASSERT_EQ(windows.windows().size(), 1u);
    EXPECT_FALSE(windows.windows()[0].message.empty());
}

}  // namespace
