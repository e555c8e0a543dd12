// Filling the main window's lists from the registry, and Modify / Delete
// following the selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/gtk_test.h"
#include "tests/ui/main_window_fixture.h"
#include "ui/main_window/main_window.h"
#include "ui/support/widget_lookup.h"

namespace {

using main_window_fixture::fill_registry;

std::vector<std::vector<std::string>> rows(GtkWidget *clist)
{
    std::vector<std::vector<std::string>> out;
    GtkCList *list = GTK_CLIST(clist);
    for (int r = 0; r < list->rows; ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < list->columns; ++c) {
            gchar *text = nullptr;
            EXPECT_TRUE(gtk_clist_get_text(list, r, c, &text)) << "row " << r << " column " << c;
            row.push_back(text ? text : "<none>");
        }
        out.push_back(row);
    }
    return out;
}

// Each test gets a newly built main window on an initialised GTK. TearDown destroys the window and
// then calls user_free_resource, so the registry a test filled does not reach the next test.
class MainWindowDisplay : public testing::Test {
protected:
    void SetUp() override
    {
        gtk_test::init();
        dialog = create_user_settings_dialog();
    }
    void TearDown() override
    {
        gtk_widget_destroy(dialog);
        user_free_resource();
    }
    // w finds a widget of this window by its registered name; notebook and sensitive are
    // shorthands built on it.
    GtkWidget *w(const char *name) { return user_lookup_widget(dialog, name); }
    GtkNotebook *notebook() { return GTK_NOTEBOOK(w("user_group_notebook")); }
    bool sensitive(const char *name) { return gtk_widget_get_sensitive(w(name)); }

    GtkWidget *dialog = nullptr;
};

// Checks that rows keep the registry's order, not a sorted one, and that ids are shown as their
// decimal value. This includes -1 and ids above 2^31, which must not wrap to negative numbers.
TEST_F(MainWindowDisplay, RowsFollowTheRegistryInOrderWithEmptyCellsForMissingFields)
{
    // Users are given as (uid, name, full name, primary group) and groups as (gid, name); null
    // marks a field that is not set.
    fill_registry({{1000, "alice", "Alice Martin,,,", "alice"},
                   {-1, "pending", "New One", "users"},
                   {1003, "build", nullptr, nullptr},
                   {0, "toor", "", "root"},
                   {4294967294, "top", "", "huge"}},
                  {{100, "users"}, {-1, "fresh"}, {0, "root"}, {3000000000, "huge"}});
    // The window reads the registry only here; the expectations below read the cells back out.
    update_users_display(dialog);

    using R = std::vector<std::string>;
    EXPECT_EQ(rows(w("user_clist")), (std::vector<R>{{"alice", "1000", "Alice Martin,,,", "alice"},
                                                     {"pending", "-1", "New One", "users"},
                                                     {"build", "1003", "", ""},
                                                     {"toor", "0", "", "root"},
                                                     {"top", "4294967294", "", "huge"}}));
    // The group list has two columns, name then gid. 3000000000 is shown unsigned.
    EXPECT_EQ(rows(w("group_clist")),
              (std::vector<R>{{"users", "100"}, {"fresh", "-1"}, {"root", "0"}, {"huge", "3000000000"}}));
}

// A click on a column title sorts by that column, a second one reverses the
// order; ids sort by their value, unsigned beyond 2^31, "not set" first.
// A refill keeps the order chosen.
TEST_F(MainWindowDisplay, ClickedTitlesSortTheRowsAndIdsByValue)
{
    // The ids sit around 2^31 (2147483647 and 2147483648) and at 4294967294. Under a signed
    // comparison "half" and "top" would come before the small ids. -1 is the id that is not set.
    fill_registry({{10, "ten", "", "users"},
                   {9, "nine", "", "users"},
                   {4294967294, "top", "", "users"},
                   {-1, "pending", "", "users"},
                   {2147483648, "half", "", "users"},
                   {2147483647, "below", "", "users"}},
                  {{3000000000, "huge"}, {100, "users"}, {20, "twenty"}, {-1, "fresh"}});
    update_users_display(dialog);
    // Collects only the first column (the account's name) of each row, which is enough to see the
    // order.
    const auto names = [&](const char *list) {
        std::vector<std::string> out;
        for (const auto &row : rows(w(list))) out.push_back(row[0]);
        return out;
    };
    // Emits "clicked" on the column's title button, the same path a mouse click on the title
    // takes.
    const auto click = [&](const char *list, int column) {
        gtk_button_clicked(GTK_BUTTON(GTK_CLIST(w(list))->column[column].button));
    };
    using N = std::vector<std::string>;
    // Ascending by uid gives -1, 9, 10, 2147483647, 2147483648, 4294967294. "nine" before "ten"
    // shows a numeric comparison, since as text "10" would sort before "9".
    const N by_uid = {"pending", "nine", "ten", "below", "half", "top"};
    click("user_clist", 1);
    EXPECT_EQ(names("user_clist"), by_uid);
    // A second click on the same title gives the exact reverse.
    click("user_clist", 1);
    EXPECT_EQ(names("user_clist"), N(by_uid.rbegin(), by_uid.rend()));
    // The name column sorts by text, ascending.
    click("user_clist", 0);
    EXPECT_EQ(names("user_clist"), (N{"below", "half", "nine", "pending", "ten", "top"}));
    // Moving back to the uid title starts ascending again. The refill that follows must keep that
    // order and not return to the registry's order.
    click("user_clist", 1);
    update_users_display(dialog);
    EXPECT_EQ(names("user_clist"), by_uid);

    // Groups by gid: -1, 20, 100, 3000000000, with the last value above 2^31 sorted unsigned.
    click("group_clist", 1);
    EXPECT_EQ(names("group_clist"), (N{"fresh", "twenty", "users", "huge"}));
}

TEST_F(MainWindowDisplay, RefillReplacesRowsAndEmptyRegistryGivesEmptyLists)
{
    // Eight users and nine groups, so both lists have rows before the smaller refill.
    main_window_fixture::fill_workstation();
    update_users_display(dialog);
    EXPECT_EQ(GTK_CLIST(w("user_clist"))->rows, 8);
    EXPECT_EQ(GTK_CLIST(w("group_clist"))->rows, 9);

    // A refill with fewer accounts replaces the old rows rather than adding to them: one user row
    // and no group rows remain.
    fill_registry({{1000, "alice", "A", "alice"}}, {});
    update_users_display(dialog);
    EXPECT_EQ(rows(w("user_clist")), (std::vector<std::vector<std::string>>{{"alice", "1000", "A", "alice"}}));
    EXPECT_EQ(GTK_CLIST(w("group_clist"))->rows, 0);

    // Emptying the registry and refilling gives two empty lists, and the window can still be shown
    // and mapped with nothing in them.
    user_free_resource();
    update_users_display(dialog);
    EXPECT_EQ(GTK_CLIST(w("user_clist"))->rows, 0);
    EXPECT_EQ(GTK_CLIST(w("group_clist"))->rows, 0);
    gtk_widget_show(dialog);  // the window still opens
    gtk_test::pump_for(100);
    EXPECT_TRUE(gtk_widget_get_mapped(w("user_clist")));
}

TEST_F(MainWindowDisplay, RefillKeepsTheCurrentPageAndLeavesNothingSelected)
{
    main_window_fixture::fill_workstation();
    gtk_widget_show(dialog);
    update_users_display(dialog);
    gtk_test::pump_for(100);

    // Page 1 holds the user list and page 2 the group list. Both are tried so the current page is
    // kept whichever page it is.
    for (int page : {1, 2}) {
        gtk_notebook_set_current_page(notebook(), page);
        gtk_clist_select_row(GTK_CLIST(w("user_clist")), 0, 0);
        gtk_clist_select_row(GTK_CLIST(w("user_clist")), 3, 0);
        gtk_clist_select_row(GTK_CLIST(w("group_clist")), 1, 0);
        // The selection must exist before the refill; otherwise the null checks after it would
        // prove nothing.
        ASSERT_NE(GTK_CLIST(w("user_clist"))->selection, nullptr);

        update_users_display(dialog);
        EXPECT_EQ(gtk_notebook_get_current_page(notebook()), page);
        EXPECT_EQ(GTK_CLIST(w("user_clist"))->selection, nullptr);
        EXPECT_EQ(GTK_CLIST(w("group_clist"))->selection, nullptr);
    }
}

TEST_F(MainWindowDisplay, ListsAreRefreshedOnceNotOncePerRow)
{
    // An unfrozen GtkCList recomputes its scroll range and redraws after
    // every appended row, each time signalling "changed" on its adjustment.
    std::vector<main_window_fixture::user_row> users;
    std::vector<std::string> names;
    // All names are built before any c_str pointer is taken. A later push_back could reallocate
    // the vector and move the strings, and user_row only keeps a const char * to them.
    for (int i = 0; i < 300; ++i)
        names.push_back("user" + std::to_string(i));
    for (int i = 0; i < 300; ++i)
        users.push_back({1000 + i, names[i].c_str(), "Someone", "users"});
    fill_registry(users, {{100, "users"}});
    // Showing and pumping realises the list, so its vertical adjustment exists and its first
    // layout is done before counting starts.
    gtk_widget_show(dialog);
    gtk_test::pump_for(100);

    int changes = 0;
    GtkAdjustment *range = gtk_clist_get_vadjustment(GTK_CLIST(w("user_clist")));
    ASSERT_NE(range, nullptr);
    // The captureless lambda turns into a plain function pointer through the unary plus, as
    // G_CALLBACK needs; the counter is passed as user data. A refresh after every row would signal
    // about 300 times, and the limit of 5 allows a handful.
    gulong id = g_signal_connect(range, "changed",
                                 G_CALLBACK(+[](GtkAdjustment *, gpointer n) { ++*static_cast<int *>(n); }),
                                 &changes);
    update_users_display(dialog);
    // Disconnecting before the checks ensures that no later adjustment change writes through the
    // pointer to this local counter.
    g_signal_handler_disconnect(range, id);
    EXPECT_EQ(GTK_CLIST(w("user_clist"))->rows, 300);
    // A zero freeze count after the refill shows that every freeze taken during the fill was
    // matched by a thaw.
    EXPECT_EQ(GTK_CLIST(w("user_clist"))->freeze_count, 0u);
    EXPECT_LE(changes, 5);
}

// One selection to make, as row indices, and the sensitivity Modify and Delete must then have.
struct selection_case {
    std::vector<int> rows;
    bool modify;
    bool remove;
};

TEST_F(MainWindowDisplay, ModifyAndDeleteFollowTheSelectionOnBothPages)
{
    main_window_fixture::fill_workstation();
    update_users_display(dialog);
    // Modify needs exactly one selected row. Delete needs one or more rows. With nothing selected,
    // neither is sensitive.
    const std::vector<selection_case> cases = {
        {{}, false, false},
        {{2}, true, true},
        {{2, 5}, false, true},
        {{0, 1, 4}, false, true},
    };
    struct page {
        const char *list, *modify, *remove;
    };
    // The same cases run on both pages, each list checked against its own buttons.
    for (const page &p : {page{"user_clist", "user_modify_button", "user_delete_button"},
                          page{"group_clist", "group_modify_button", "group_delete_button"}}) {
        GtkCList *list = GTK_CLIST(w(p.list));
        for (const auto &c : cases) {
            // Each case starts from an empty selection, so one case cannot leave rows selected for
            // the next.
            gtk_clist_unselect_all(list);
            for (int r : c.rows)
                gtk_clist_select_row(list, r, 0);
            EXPECT_EQ(sensitive(p.modify), c.modify) << p.list << " " << c.rows.size() << " rows";
            EXPECT_EQ(sensitive(p.remove), c.remove) << p.list << " " << c.rows.size() << " rows";
        }
        // Unselecting back down to one row makes Modify sensitive again.
        gtk_clist_unselect_all(list);
        gtk_clist_select_row(list, 1, 0);
        gtk_clist_select_row(list, 3, 0);
        // Rows 1 and 3 are selected; unselecting 1 leaves exactly one row, so both buttons are on.
        // Unselecting 3 leaves none, so both turn off.
        gtk_clist_unselect_row(list, 1, 0);
        EXPECT_TRUE(sensitive(p.modify)) << p.list;
        EXPECT_TRUE(sensitive(p.remove)) << p.list;
        gtk_clist_unselect_row(list, 3, 0);
        EXPECT_FALSE(sensitive(p.modify)) << p.list;
        EXPECT_FALSE(sensitive(p.remove)) << p.list;
    }
    // One page's selection leaves the other page's buttons alone.
    gtk_clist_unselect_all(GTK_CLIST(w("group_clist")));
    gtk_clist_select_row(GTK_CLIST(w("user_clist")), 0, 0);
    EXPECT_FALSE(sensitive("group_modify_button"));
    EXPECT_FALSE(sensitive("group_delete_button"));
}

TEST_F(MainWindowDisplay, RefillLeavesButtonsUntilTheCallerUpdatesThem)
{
    main_window_fixture::fill_workstation();
    update_users_display(dialog);
    gtk_clist_select_row(GTK_CLIST(w("user_clist")), 1, 0);
    ASSERT_TRUE(sensitive("user_modify_button"));

    update_users_display(dialog);
    EXPECT_TRUE(sensitive("user_modify_button"));
    update_users_buttons(dialog);
    EXPECT_FALSE(sensitive("user_modify_button"));
    EXPECT_FALSE(sensitive("user_delete_button"));
}

// After a change the lists are brought in line with the registry in place
// (only what differs is touched); whatever the change, in the registry's
// order or in an order chosen by a title, they must end as a window filled
// afresh shows the same registry.
TEST_F(MainWindowDisplay, RefillAfterChangesShowsWhatAFreshFillShows)
{
    // Renames through users_list so the registry's own bookkeeping sees the change; an unknown
    // name is silently skipped.
    const auto set_name = [](const char *from, const char *to) {
        if (user_type *u = get_user(from)) users_list.set_name(u, std::string(to));
    };
    // Builds a new user with the old one's uid and name but a new full name and group, and swaps
    // it in for the old one; the user must exist, since old is dereferenced.
    const auto replaced = [](const char *name, const char *full_name, const char *group) {
        user_type *old = get_user(name);
        user_ptr copy = user_type_new();
        copy->uid = old->uid;
        copy->name = old->name;
        copy->full_name = full_name;
        copy->primary_group = group;
        users_list.replace(old, std::move(copy));
    };
    // Appends a user with no full name, which therefore shows as an empty cell.
    const auto added_user = [](account_id uid, const char *name, const char *group) {
        user_ptr u = user_type_new();
        u->uid = uid;
        u->name = name;
        u->primary_group = group;
        users_list.append(std::move(u));
    };
    // Each case makes one kind of registry change, from none at all to emptying the user list and
    // adding one user back.
    const struct {
        const char *what;
        std::function<void()> change;
    } cases[] = {
        {"nothing", [] {}},
        {"a full name", [&] { replaced("alice", "Alice Stone", "alice"); }},
        {"a primary group set in place", [] { get_user("www-data")->primary_group = std::string("users"); }},
        {"a rename", [&] { set_name("carol", "aaron"); }},
        {"a new id", [] { users_list.set_id(get_user("build"), 1); }},
        {"a deletion", [] { users_list.take(get_user("daemon")); }},
        {"an addition", [&] { added_user(999, "zed", "users"); }},
        {"a group renumbered", [] { groups_list.set_id(get_group("sudo"), 5000); }},
        {"a group taken and another added",
         [] {
             // Takes out gid 4 and adds a new group with gid 3, so one group row is removed and
             // another is inserted.
             groups_list.take(get_group("adm"));
             group_ptr g = group_type_new();
             g->gid = 3;
             g->name = std::string("sys");
             groups_list.append(std::move(g));
         }},
        {"every user deleted, then one added",
         [&] {
             while (!users_list.empty()) users_list.take(*users_list.begin());
             added_user(7, "only", "users");
         }},
    };
    // -1: the registry's order; else the title clicked (twice: descending).
    const auto choose_sort = [](GtkWidget *window, int sort) {
        // The sort code is read as column = sort % 100 and, for 100 and above, two clicks
        // (descending). The column is clamped to the list's last one. So 3 sorts the two-column
        // group list by gid, and 103 sorts users by primary group and groups by gid, both
        // descending.
        if (sort < 0) return;
        for (const char *list : {"user_clist", "group_clist"}) {
            GtkCList *clist = GTK_CLIST(user_lookup_widget(window, list));
            const int column = std::min(sort % 100, clist->columns - 1);
            for (int clicks = sort >= 100 ? 2 : 1; clicks > 0; --clicks)
                gtk_button_clicked(GTK_BUTTON(clist->column[column].button));
        }
    };
    // Registry order, then name, id and group ascending, then group descending.
    for (int sort : {-1, 0, 1, 3, 103}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", sorted by " + std::to_string(sort));
            // Every run starts from the workstation registry and a new window, so changes from
            // earlier runs never build up.
            main_window_fixture::fill_workstation();
            GtkWidget *shown = create_user_settings_dialog();
            update_users_display(shown);
            choose_sort(shown, sort);
            // A row is selected before the change, so the refill must also clear a selection the
            // change did not touch.
            gtk_clist_select_row(GTK_CLIST(user_lookup_widget(shown, "user_clist")), 0, 0);
            c.change();
            update_users_display(shown);

            // The reference window has its sort chosen before its first fill, while the shown one
            // had it chosen after. Both orders of steps must end with the same rows.
            GtkWidget *fresh = create_user_settings_dialog();
            choose_sort(fresh, sort);
            update_users_display(fresh);
            for (const char *list : {"user_clist", "group_clist"}) {
                // Every cell of both lists is compared, so an in-place update that touched the
                // wrong row or missed a move shows up here.
                EXPECT_EQ(rows(user_lookup_widget(shown, list)), rows(user_lookup_widget(fresh, list))) << list;
                EXPECT_EQ(GTK_CLIST(user_lookup_widget(shown, list))->selection, nullptr) << list;
            }
            gtk_widget_destroy(fresh);
            gtk_widget_destroy(shown);
        }
    }
}

// After the registry was re-read (a refused or failed change), both lists
// show it and keep selected the rows whose accounts are still there; while
// the lists are true nothing is refilled.
TEST_F(MainWindowDisplay, RereadRegistryIsShownKeepingTheSelectionWhereTheAccountsRemain)
{
    main_window_fixture::fill_workstation();
    update_users_display(dialog);
    // In the workstation registry order, rows 3 and 4 are alice and bob, and group row 3 is sudo.
    gtk_clist_select_row(GTK_CLIST(w("user_clist")), 3, 0);   // alice
    gtk_clist_select_row(GTK_CLIST(w("user_clist")), 4, 0);   // bob
    gtk_clist_select_row(GTK_CLIST(w("group_clist")), 3, 0);  // sudo
    // The registry still matches the lists, so nothing is refilled, false is returned and both
    // selected users stay selected.
    EXPECT_FALSE(show_reread_registry(dialog));
    EXPECT_EQ(g_list_length(GTK_CLIST(w("user_clist"))->selection), 2u);

    // Re-read: bob has gone, dave came first.
    fill_registry({{0, "root", "root", "root"}, {1004, "dave", nullptr, "users"}, {1000, "alice", nullptr, "alice"}},
                  {{27, "sudo"}, {0, "root"}, {1004, "dave"}});
    // true: the lists were refilled from the new registry. They now hold root, dave, alice.
    EXPECT_TRUE(show_reread_registry(dialog));
    EXPECT_EQ(rows(w("user_clist")).size(), 3u);
    GList *users = GTK_CLIST(w("user_clist"))->selection;
    ASSERT_EQ(g_list_length(users), 1u);
    // The selection holds row indices. alice moved from row 3 to row 2, bob's row left the
    // selection with him, and sudo is now group row 0.
    EXPECT_EQ(GPOINTER_TO_INT(users->data), 2);  // alice
    GList *groups = GTK_CLIST(w("group_clist"))->selection;
    ASSERT_EQ(g_list_length(groups), 1u);
    EXPECT_EQ(GPOINTER_TO_INT(groups->data), 0);  // sudo
    // The buttons are recomputed after the re-read: one user and one group are selected, so Modify
    // and Delete are on.
    EXPECT_TRUE(sensitive("user_modify_button"));
    EXPECT_TRUE(sensitive("user_delete_button"));
    EXPECT_TRUE(sensitive("group_modify_button"));

    // Nothing gone: every selected row stays, and Modify wants just one.
    gtk_clist_select_row(GTK_CLIST(w("user_clist")), 0, 0);
    // Dropping dave leaves root and alice, both selected. Two rows stay selected, so Modify turns
    // off while Delete stays on.
    fill_registry({{0, "root", "root", "root"}, {1000, "alice", nullptr, "alice"}}, {{27, "sudo"}});
    EXPECT_TRUE(show_reread_registry(dialog));
    EXPECT_EQ(g_list_length(GTK_CLIST(w("user_clist"))->selection), 2u);
    EXPECT_FALSE(sensitive("user_modify_button"));
    EXPECT_TRUE(sensitive("user_delete_button"));
}

TEST_F(MainWindowDisplay, MissingWidgetsAreSkipped)
{
    // A window without the main window's names: every lookup misses, is
    // reported, and nothing else happens.
    GtkWidget *other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // Each missed name is logged as its own "Widget not found" warning. In all, user_clist is
    // missed twice over the three calls, and the notebook and group_delete_button once each.
    gtk_test::log_capture log;
    update_users_display(other);
    update_users_buttons(other);
    update_groups_buttons(other);
    EXPECT_EQ(log.count(G_LOG_LEVEL_WARNING, "Widget not found: user_group_notebook"), 1u);
    EXPECT_EQ(log.count(G_LOG_LEVEL_WARNING, "Widget not found: user_clist"), 2u);
    EXPECT_EQ(log.count(G_LOG_LEVEL_WARNING, "Widget not found: group_delete_button"), 1u);
    gtk_widget_destroy(other);
}

}  // namespace
