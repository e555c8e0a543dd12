/*
 * Sets up and tears down the user editor around each test: SetUp initialises GTK and frees the
 * registry, add_group and add_user fill groups_list and users_list, open_editor builds the dialog
 * and puts a working copy in current_editor_user, and the accessors find widgets by name inside
 * that dialog. A weak pointer on the dialog clears the dialog field when any handler destroys the
 * window, so TearDown and dialog_alive see that it is gone. TearDown destroys a dialog that is
 * still alive, drops the working copy, frees the registry and pumps events so pending destruction
 * finishes before the next test. Every accessor goes through widget, which yields nullptr while no
 * dialog exists, so open_editor (or a subclass's own dialog creation) must come first.
 */
#include "tests/ui/user_editor_fixture.h"

#include "tests/support/gtk_test.h"
#include "ui/support/editor_state.h"
#include "ui/support/widget_lookup.h"
#include "ui/user_editor/user_editor.h"

void UserEditorTest::SetUp()
{
    gtk_test::init();
    // user_free_resource is called here and again in TearDown, so whatever a previous test left in
    // the registry is released before this test starts.
    user_free_resource();
}

void UserEditorTest::TearDown()
{
    // The field is already null when Cancel, Escape or a close destroyed the window, because the
    // weak pointer cleared it; destroying again would act on a freed object.
    if (dialog)
        gtk_widget_destroy(dialog);
    // Dropped after the dialog is gone, so no handler still running can reach a released working
    // copy.
    current_editor_user.reset();
    user_free_resource();
    // Lets queued destruction and idle work finish now rather than inside the next test.
    gtk_test::pump();
}

group_type *UserEditorTest::add_group(const char *name, account_id gid)
{
    group_ptr group = group_type_new();
    group->name = name;
    group->gid = gid;
    // append takes ownership of the group; the returned raw pointer is what tests keep and compare
    // against.
    return groups_list.append(std::move(group));
}

user_type *UserEditorTest::add_user(const char *name, account_id uid, const char *primary_group,
                                    std::initializer_list<const char *> groups, bool has_password)
{
    user_ptr user = user_type_new();
    user->name = name;
    user->uid = uid;
    // The full name is derived from the login name, e.g. "alice" gives "alice full".
    user->full_name = std::string(name) + " full";
    if (primary_group) {
        user->primary_group = primary_group;
        // The gid is copied only when the named group is already registered, so groups must be
        // added before the users that name them.
        if (group_type *group = get_group(primary_group))
            user->gid = group->gid;
    }
    // Membership is recorded on both sides: every name goes into the user's list, but the group's
    // user list is updated only for groups the registry holds.
    for (const char *group_name : groups) {
        insert_group_to_user(user.get(), group_name);
        if (group_type *group = get_group(group_name))
            insert_user_to_group(group, name);
    }
    user->has_passwd = has_password ? 1 : 0;
    return users_list.append(std::move(user));
}

void UserEditorTest::open_editor(const user_type *source)
{
    dialog = create_user_editor_dialog();
    // GObject writes nullptr into the dialog field when the widget is finalised; dialog_alive and
    // TearDown depend on that.
    g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer *>(&dialog));
    // The working copy is made after the dialog exists and is what update_edit_user_display fills
    // the widgets from.
    current_editor_user = user_editor_type_new(source);
    update_edit_user_display(dialog, current_editor_user.get(), 1);
    // Both check buttons are sensitive only for a new account (source null); Modify leaves them
    // insensitive.
    gtk_widget_set_sensitive(widget("create_user_group_checkbutton"), source ? FALSE : TRUE);
    gtk_widget_set_sensitive(widget("uid_manually_checkbutton"), source ? FALSE : TRUE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_widget_show(dialog);
    // The grab makes the dialog modal; the Cancel test checks that closing releases it.
    gtk_grab_add(dialog);
    // Pumping lets show and mapping complete before the test reads widget state.
    gtk_test::pump();
}

GtkWidget *UserEditorTest::widget(const char *name) const
{
    // Looks the name up from the dialog, so any named widget of the dialog is reachable; with no
    // dialog the result is nullptr.
    return dialog ? user_lookup_widget(dialog, name) : nullptr;
}

void UserEditorTest::set_text(const char *entry, const char *text)
{
    gtk_entry_set_text(GTK_ENTRY(widget(entry)), text);
}

std::string UserEditorTest::text(const char *entry) const
{
    return gtk_entry_get_text(GTK_ENTRY(widget(entry)));
}

bool UserEditorTest::sensitive(const char *name) const
{
    // The macro combines the widget's own flag with its parent's, so a widget inside an
    // insensitive container reads as insensitive.
    return GTK_WIDGET_SENSITIVE(widget(name));
}

bool UserEditorTest::active(const char *toggle) const
{
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget(toggle)));
}

void UserEditorTest::set_active(const char *toggle, bool on)
{
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget(toggle)), on);
}

void UserEditorTest::click(const char *button)
{
    gtk_button_clicked(GTK_BUTTON(widget(button)));
    // Pumped after the click so work the handlers queued has run before the test checks the
    // result.
    gtk_test::pump();
}

std::vector<std::array<std::string, 3>> UserEditorTest::group_rows() const
{
    std::vector<std::array<std::string, 3>> rows;
    GtkCList *clist = GTK_CLIST(widget("user_group_clist"));
    // The row count is read from the clist itself, so it reflects whatever the last refill left.
    for (int row = 0; row < clist->rows; ++row) {
        std::array<std::string, 3> cells;
        for (int column = 0; column < 3; ++column) {
            gchar *cell = nullptr;
            gtk_clist_get_text(clist, row, column, &cell);
            // A cell with no text is stored as an empty string, which is how an unmarked row's
            // first column compares.
            cells[column] = cell ? cell : "";
        }
        rows.push_back(cells);
    }
    return rows;
}

int UserEditorTest::row_of_group(const std::string &name) const
{
    auto rows = group_rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i][1] == name)
            return static_cast<int>(i);
    return -1;
}

void UserEditorTest::click_group_row(const std::string &name)
{
    int row = row_of_group(name);
    // In a void helper ASSERT only returns from the helper; the calling test continues but is
    // already marked failed.
    ASSERT_GE(row, 0) << name << " is not listed";
    // Selecting a row emits select_row, so the editor's own row handler runs exactly as for a
    // mouse click on the name column.
    gtk_clist_select_row(GTK_CLIST(widget("user_group_clist")), row, 1);
    gtk_test::pump();
}

std::vector<std::string> UserEditorTest::working_groups() const
{
    const membership_list &groups = current_editor_user->user->groups;
    // Copies the working copy's membership names in list order, so tests can compare the order in
    // which groups were added.
    return {groups.begin(), groups.end()};
}

void UserEditorWithAccounts::SetUp()
{
    UserEditorTest::SetUp();
    const std::pair<const char *, int> groups[] = {{"root", 0},   {"daemon", 1}, {"sys79", 79},  {"app80", 80},
                                                   {"app99", 99}, {"users", 100}, {"alice", 500}, {"staff", 600}};
    for (const auto &[name, gid] : groups)
        add_group(name, gid);
    // Users are added after all groups, so alice's primary gid resolves to 500 and each listed
    // group records the user as a member; bob takes the default of no password.
    alice = add_user("alice", 500, "alice", {"alice", "users", "app80"}, true);
    bob = add_user("bob", 501, "staff", {"staff", "users"});
}
