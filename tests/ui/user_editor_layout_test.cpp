// The "User Properties" dialog as built: names, kinds, places, texts,
// ranges, what is hidden, what is insensitive, and the handler wiring.
#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>

#include <set>
#include <string>

#include "tests/support/gtk_test.h"
#include "tests/ui/user_editor_fixture.h"
#include "ui/support/editor_state.h"
#include "ui/support/widget_lookup.h"
#include "ui/user_editor/user_editor.h"

namespace {

// Pairs a widget name with its type getter, called only when checked.
struct named_kind {
    const char *name;
    GType (*type)();
};

// Every name the dialog registers for lookup, each with the type its widget must have.
const named_kind all_names[] = {
    {"user_editor_dialog", gtk_dialog_get_type},
    {"dialog_vbox2", gtk_vbox_get_type},
    {"dialog_action_area2", gtk_hbutton_box_get_type},
    {"user_notebook", gtk_notebook_get_type},
    {"table1", gtk_table_get_type},
    {"label12", gtk_label_get_type},
    {"vbox3", gtk_vbox_get_type},
    {"label13", gtk_label_get_type},
    {"label14", gtk_label_get_type},
    {"user_name_entry", gtk_entry_get_type},
    {"label15", gtk_label_get_type},
    {"full_user_name_entry", gtk_entry_get_type},
    {"label20", gtk_label_get_type},
    {"vbox10", gtk_vbox_get_type},
    {"uid_manually_checkbutton", gtk_check_button_get_type},
    {"hbox6", gtk_hbox_get_type},
    {"label29", gtk_label_get_type},
    {"uid_spinbutton", gtk_spin_button_get_type},
    {"label19", gtk_label_get_type},
    {"label21", gtk_label_get_type},
    {"user_enable_checkbutton", gtk_check_button_get_type},
    {"label57", gtk_label_get_type},
    {"vbox11", gtk_vbox_get_type},
    {"user_account_expire_checkbutton", gtk_check_button_get_type},
    {"hbox13", gtk_hbox_get_type},
    {"label61", gtk_label_get_type},
    {"user_account_expire_day_spinbutton", gtk_spin_button_get_type},
    {"label59", gtk_label_get_type},
    {"user_account_expire_month_spinbutton", gtk_spin_button_get_type},
    {"label60", gtk_label_get_type},
    {"label58", gtk_label_get_type},
    {"user_account_expire_year_spinbutton", gtk_spin_button_get_type},
    {"hseparator1", gtk_hseparator_get_type},
    {"hseparator2", gtk_hseparator_get_type},
    {"label16", gtk_label_get_type},
    {"user_password_entry", gtk_entry_get_type},
    {"label17", gtk_label_get_type},
    {"confirm_user_password_entry", gtk_entry_get_type},
    {"label62", gtk_label_get_type},
    {"password_last_update_label", gtk_label_get_type},
    {"label64", gtk_label_get_type},
    {"vbox12", gtk_vbox_get_type},
    {"password_expire_checkbutton", gtk_check_button_get_type},
    {"table3", gtk_table_get_type},
    {"label65", gtk_label_get_type},
    {"label66", gtk_label_get_type},
    {"label67", gtk_label_get_type},
    {"label68", gtk_label_get_type},
    {"label69", gtk_label_get_type},
    {"label70", gtk_label_get_type},
    {"label71", gtk_label_get_type},
    {"label72", gtk_label_get_type},
    {"days_before_spinbutton", gtk_spin_button_get_type},
    {"days_after_spinbutton", gtk_spin_button_get_type},
    {"days_warning_spinbutton", gtk_spin_button_get_type},
    {"days_disable_spinbutton", gtk_spin_button_get_type},
    {"hseparator3", gtk_hseparator_get_type},
    {"hseparator4", gtk_hseparator_get_type},
    {"label18", gtk_label_get_type},
    {"primary_group_combo", gtk_combo_get_type},
    {"primary_group_entry", gtk_entry_get_type},
    {"label23", gtk_label_get_type},
    {"create_user_group_checkbutton", gtk_check_button_get_type},
    {"user_root_checkbutton", gtk_check_button_get_type},
    {"frame1", gtk_frame_get_type},
    {"vbox4", gtk_vbox_get_type},
    {"hbox7", gtk_hbox_get_type},
    {"label24", gtk_label_get_type},
    {"user_group_type_combo", gtk_combo_get_type},
    {"user_group_type_entry", gtk_entry_get_type},
    {"scrolledwindow3", gtk_scrolled_window_get_type},
    {"user_group_clist", gtk_clist_get_type},
    {"label26", gtk_label_get_type},
    {"label27", gtk_label_get_type},
    {"label28", gtk_label_get_type},
    {"hbox5", gtk_hbox_get_type},
    {"user_edit_cancel_button", gtk_button_get_type},
    {"user_edit_ok_button", gtk_button_get_type},
};

// Widgets created invisible; hiding vbox12 also keeps its own children from showing.
const std::set<std::string> hidden_names = {
    "user_account_expire_checkbutton", "user_account_expire_year_spinbutton",
    "user_account_expire_month_spinbutton", "user_account_expire_day_spinbutton",
    "label58", "label59", "label60", "vbox12"};

// Every spin button of the dialog; all start insensitive.
const std::set<std::string> spin_names = {
    "uid_spinbutton", "user_account_expire_year_spinbutton", "user_account_expire_month_spinbutton",
    "user_account_expire_day_spinbutton", "days_before_spinbutton", "days_after_spinbutton",
    "days_warning_spinbutton", "days_disable_spinbutton"};

// Builds only the dialog, with no working copy, no open_editor sensitivity changes and no showing,
// so tests see the state create_user_editor_dialog returns.
class UserEditorLayout : public UserEditorTest {
protected:
    void SetUp() override
    {
        UserEditorTest::SetUp();
        dialog = create_user_editor_dialog();
        // Same weak pointer as open_editor, so close tests see destruction and TearDown skips a
        // destroyed dialog.
        g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer *>(&dialog));
    }
};

TEST_F(UserEditorLayout, EveryNameIsFoundFromAnyWidgetWithItsKindAndWidgetName)
{
    // Captures log output so warnings raised by any lookup can be counted afterwards.
    gtk_test::log_capture log;
    // Starting points lie at different depths and on both notebook pages, so lookup must succeed
    // from any widget of the dialog, not only from the top.
    const char *starting_points[] = {"user_editor_dialog", "label60", "primary_group_entry",
                                     "user_group_type_entry", "table3", "user_group_clist", "user_edit_ok_button"};
    for (const char *from_name : starting_points) {
        GtkWidget *from = widget(from_name);
        ASSERT_NE(from, nullptr) << from_name;
        for (const named_kind &n : all_names) {
            // Looks up from the starting widget itself rather than through the fixture's widget
            // helper, which always starts at the dialog.
            GtkWidget *found = user_lookup_widget(from, n.name);
            ASSERT_NE(found, nullptr) << n.name << " from " << from_name;
            EXPECT_TRUE(G_TYPE_CHECK_INSTANCE_TYPE(found, n.type())) << n.name;
            EXPECT_STREQ(gtk_widget_get_name(found), n.name);
            // Every found widget belongs to this dialog's window, not to some other window holding
            // the same name.
            EXPECT_EQ(gtk_widget_get_toplevel(found), dialog) << n.name;
        }
    }
    // The two registered entries are the combos' own entries, and the registered vbox and action
    // area are the dialog's built-in ones.
    EXPECT_EQ(widget("primary_group_entry"), GTK_COMBO(widget("primary_group_combo"))->entry);
    EXPECT_EQ(widget("user_group_type_entry"), GTK_COMBO(widget("user_group_type_combo"))->entry);
    EXPECT_EQ(widget("dialog_vbox2"), GTK_DIALOG(dialog)->vbox);
    EXPECT_EQ(widget("dialog_action_area2"), GTK_DIALOG(dialog)->action_area);
    // No warning may have been logged during any of the lookups.
    EXPECT_EQ(log.count(G_LOG_LEVEL_WARNING), 0u);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "User Properties");
    EXPECT_TRUE(GTK_WINDOW(dialog)->allow_shrink);
    EXPECT_TRUE(GTK_WINDOW(dialog)->allow_grow);
}

TEST_F(UserEditorLayout, InsensitiveAtReturnAreTheTwoCheckButtonsOkAndEverySpinButton)
{
    std::set<std::string> insensitive = spin_names;
    // Insensitive at return: every spin button, the two check buttons and OK; everything else must
    // be sensitive.
    insensitive.insert({"uid_manually_checkbutton", "create_user_group_checkbutton", "user_edit_ok_button"});
    for (const named_kind &n : all_names)
        EXPECT_EQ(sensitive(n.name), insensitive.count(n.name) == 0) << n.name;
}

TEST_F(UserEditorLayout, HiddenWidgetsStayInvisibleOnceTheWindowIsShown)
{
    // Before showing, the visible flag is set exactly for names outside hidden_names; the dialog
    // itself is skipped because it has not been shown yet.
    for (const named_kind &n : all_names) {
        if (std::string(n.name) == "user_editor_dialog")
            continue;
        EXPECT_EQ(GTK_WIDGET_VISIBLE(widget(n.name)) != 0, hidden_names.count(n.name) == 0) << n.name;
    }
    // Only the dialog is shown and pumped, so mapping reflects the visibility each widget was
    // given at creation.
    gtk_widget_show(dialog);
    gtk_test::pump_for(100);
    // vbox12 hides the whole password-ageing block with it.
    for (const char *name : {"user_account_expire_checkbutton", "user_account_expire_year_spinbutton", "label58",
                             "vbox12", "password_expire_checkbutton", "table3", "days_before_spinbutton",
                             "label69"})
        EXPECT_FALSE(GTK_WIDGET_MAPPED(widget(name))) << name;
    // label61 sits in hbox13 beside hidden spin buttons and still shows; the other names are
    // ordinary visible widgets.
    for (const char *name : {"label57", "label61", "label64", "user_name_entry", "user_edit_cancel_button"})
        EXPECT_TRUE(GTK_WIDGET_MAPPED(widget(name))) << name;
}

// Expected position of one table child: its column and row and its horizontal and vertical attach
// options.
struct cell {
    const char *table;
    const char *name;
    guint column, row;
    int x_options, y_options;
};

// Shorthands for the attach option combinations used in the table below.
constexpr int EF = GTK_EXPAND | GTK_FILL;
constexpr int F = GTK_FILL;
constexpr int N = 0;

// Every child of table1 and table3 listed, each in one cell.
const cell table_cells[] = {
    {"table1", "label14", 0, 0, N, N},        {"table1", "user_name_entry", 1, 0, EF, N},
    {"table1", "label15", 0, 1, N, N},        {"table1", "full_user_name_entry", 1, 1, EF, N},
    {"table1", "label20", 0, 2, F, N},        {"table1", "vbox10", 1, 2, F, EF},
    {"table1", "label21", 0, 3, F, N},        {"table1", "user_enable_checkbutton", 1, 3, F, N},
    {"table1", "label57", 0, 4, F, N},        {"table1", "vbox11", 1, 4, F, F},
    {"table1", "hseparator1", 0, 5, F, EF},   {"table1", "hseparator2", 1, 5, F, F},
    {"table1", "label16", 0, 6, N, N},        {"table1", "user_password_entry", 1, 6, EF, N},
    {"table1", "label17", 0, 7, N, N},        {"table1", "confirm_user_password_entry", 1, 7, EF, N},
    {"table1", "label62", 0, 8, F, N},        {"table1", "password_last_update_label", 1, 8, F, N},
    {"table1", "label64", 0, 9, F, N},        {"table1", "vbox12", 1, 9, F, F},
    {"table1", "hseparator3", 0, 10, F, EF},  {"table1", "hseparator4", 1, 10, F, F},
    {"table1", "label18", 0, 11, N, N},       {"table1", "primary_group_combo", 1, 11, EF, N},
    {"table1", "label23", 0, 12, F, N},       {"table1", "create_user_group_checkbutton", 1, 12, F, N},
    {"table3", "label65", 0, 0, F, N},        {"table3", "label69", 1, 0, F, N},
    {"table3", "days_before_spinbutton", 2, 0, F, N},
    {"table3", "label66", 0, 1, F, N},        {"table3", "label70", 1, 1, F, N},
    {"table3", "days_after_spinbutton", 2, 1, F, N},
    {"table3", "label67", 0, 2, F, N},        {"table3", "label71", 1, 2, F, N},
    {"table3", "days_warning_spinbutton", 2, 2, F, N},
    {"table3", "label68", 0, 3, F, N},        {"table3", "label72", 1, 3, F, N},
    {"table3", "days_disable_spinbutton", 2, 3, F, N},
};

TEST_F(UserEditorLayout, TableCellsAreThoseOfTheLayout)
{
    for (const cell &c : table_cells) {
        GtkWidget *child = widget(c.name);
        // The child must be attached directly to the table, not to a box inside it.
        ASSERT_EQ(gtk_widget_get_parent(child), widget(c.table)) << c.name;
        guint left, right, top, bottom, xpad, ypad;
        GtkAttachOptions xopt, yopt;
        // Reads the attachment, option and padding child properties in one call.
        gtk_container_child_get(GTK_CONTAINER(widget(c.table)), child, "left-attach", &left, "right-attach", &right,
                                "top-attach", &top, "bottom-attach", &bottom, "x-options", &xopt, "y-options",
                                &yopt, "x-padding", &xpad, "y-padding", &ypad, nullptr);
        EXPECT_EQ(left, c.column) << c.name;
        // Each child spans exactly one column and one row.
        EXPECT_EQ(right, c.column + 1) << c.name;
        EXPECT_EQ(top, c.row) << c.name;
        EXPECT_EQ(bottom, c.row + 1) << c.name;
        EXPECT_EQ(int(xopt), c.x_options) << c.name;
        EXPECT_EQ(int(yopt), c.y_options) << c.name;
        // The two paddings are unsigned, so a zero sum means both are zero.
        EXPECT_EQ(xpad + ypad, 0u) << c.name;
    }
    GtkTable *table1 = GTK_TABLE(widget("table1"));
    // Thirteen rows, matching rows 0 to 12 in the list above, and two columns.
    EXPECT_EQ(table1->nrows, 13u);
    EXPECT_EQ(table1->ncols, 2u);
    EXPECT_FALSE(table1->homogeneous);
    EXPECT_EQ(gtk_container_get_border_width(GTK_CONTAINER(table1)), 9u);
    // The default row spacing of 8 separates the rows of the first page.
    EXPECT_EQ(gtk_table_get_default_row_spacing(table1), 8u);
    EXPECT_EQ(GTK_TABLE(widget("table3"))->nrows, 4u);
    EXPECT_EQ(GTK_TABLE(widget("table3"))->ncols, 3u);
}

// Expected packing of one box child: pack type, expand, fill and padding.
struct packed {
    const char *name;
    GtkPackType pack;
    bool expand, fill;
    guint padding;
};

// One box and its children in the order they were packed.
struct box_layout {
    const char *box;
    std::vector<packed> children;  // in packing order
};

TEST_F(UserEditorLayout, BoxChildrenArePackedAsTheLayoutSays)
{
    const GtkPackType S = GTK_PACK_START, E = GTK_PACK_END;
    // End-packed children are listed in packing order, the first placed rightmost: hbox6 thus
    // reads label19, the spin button, label29 from left to right, and in hbox13 label60 is the one
    // start-packed child.
    const box_layout boxes[] = {
        {"vbox10", {{"uid_manually_checkbutton", S, false, false, 0}, {"hbox6", S, true, true, 0}}},
        {"hbox6", {{"label29", E, true, true, 0}, {"uid_spinbutton", E, false, false, 0}, {"label19", E, false, false, 0}}},
        {"vbox11", {{"user_account_expire_checkbutton", S, false, false, 0}, {"hbox13", S, true, true, 0}}},
        {"hbox13",
         {{"label61", E, true, true, 0},
          {"user_account_expire_day_spinbutton", E, false, false, 0},
          {"label59", E, false, false, 0},
          {"user_account_expire_month_spinbutton", E, false, false, 0},
          {"label60", S, false, false, 0},
          {"label58", E, false, false, 0},
          {"user_account_expire_year_spinbutton", E, false, false, 0}}},
        {"vbox12", {{"password_expire_checkbutton", S, false, false, 0}, {"table3", S, true, true, 0}}},
        {"dialog_vbox2", {{"user_notebook", S, true, true, 0}}},
        {"vbox3", {{"user_root_checkbutton", S, false, false, 0}, {"frame1", S, true, true, 0}}},
        {"vbox4", {{"hbox7", S, true, true, 0}, {"scrolledwindow3", S, true, true, 0}}},
        {"hbox7", {{"label24", S, false, false, 4}, {"user_group_type_combo", S, true, true, 4}}},
        {"dialog_action_area2", {{"hbox5", E, true, true, 0}}},
        {"hbox5", {{"user_edit_cancel_button", E, false, false, 0}, {"user_edit_ok_button", E, false, false, 0}}},
    };
    for (const box_layout &b : boxes) {
        // The box's own list is in packing order (forall is not).  The
        // dialog's content box also holds its separator and action area.
        std::vector<GtkWidget *> own;
        // GtkBox keeps its children in packing order; each entry wraps the child widget.
        for (GList *l = GTK_BOX(widget(b.box))->children; l; l = l->next) {
            GtkWidget *child = static_cast<GtkBoxChild *>(l->data)->widget;
            // The filter applies to every box; none of the other listed boxes holds the action
            // area or a separator directly.
            if (child != GTK_DIALOG(dialog)->action_area && !GTK_IS_HSEPARATOR(child))
                own.push_back(child);
        }
        // The count must match exactly, so an extra or missing child fails before the per-child
        // checks.
        ASSERT_EQ(own.size(), b.children.size()) << b.box;
        for (std::size_t i = 0; i < own.size(); ++i) {
            const packed &p = b.children[i];
            EXPECT_EQ(own[i], widget(p.name)) << b.box << " child " << i;
            gboolean expand, fill;
            guint padding;
            GtkPackType pack;
            // Packing is read back from the box rather than from the stored child record.
            gtk_box_query_child_packing(GTK_BOX(widget(b.box)), own[i], &expand, &fill, &padding, &pack);
            EXPECT_EQ(bool(expand), p.expand) << p.name;
            EXPECT_EQ(bool(fill), p.fill) << p.name;
            EXPECT_EQ(padding, p.padding) << p.name;
            EXPECT_EQ(pack, p.pack) << p.name;
        }
        // No box spreads its children evenly.
        EXPECT_FALSE(GTK_BOX(widget(b.box))->homogeneous) << b.box;
    }
    // Only vbox4 has spacing between children; the border widths below give the remaining gaps.
    EXPECT_EQ(gtk_box_get_spacing(GTK_BOX(widget("vbox4"))), 7);
    EXPECT_EQ(gtk_container_get_border_width(GTK_CONTAINER(widget("vbox3"))), 5u);
    EXPECT_EQ(gtk_container_get_border_width(GTK_CONTAINER(widget("frame1"))), 7u);
    EXPECT_EQ(gtk_container_get_border_width(GTK_CONTAINER(widget("dialog_action_area2"))), 10u);
    // frame1 holds vbox4, and the scrolled window holds the clist directly without a viewport.
    EXPECT_EQ(gtk_bin_get_child(GTK_BIN(widget("frame1"))), widget("vbox4"));
    EXPECT_EQ(gtk_bin_get_child(GTK_BIN(widget("scrolledwindow3"))), widget("user_group_clist"));
    GtkNotebook *notebook = GTK_NOTEBOOK(widget("user_notebook"));
    // Page 0 is the table of account fields, page 1 the permissions box, each with its own tab
    // label.
    EXPECT_EQ(gtk_notebook_get_nth_page(notebook, 0), widget("table1"));
    EXPECT_EQ(gtk_notebook_get_nth_page(notebook, 1), widget("vbox3"));
    EXPECT_EQ(gtk_notebook_get_tab_label(notebook, widget("table1")), widget("label12"));
    EXPECT_EQ(gtk_notebook_get_tab_label(notebook, widget("vbox3")), widget("label13"));
}

TEST_F(UserEditorLayout, TextsKeepTheirSpaces)
{
    // Texts are compared exactly, leading and trailing spaces included, as the spaces line the
    // labels up.
    const std::pair<const char *, const char *> labels[] = {
        {"label14", "         User Name:"},
        {"label15", "          Full Name:"},
        {"label19", "                    UID:"},
        {"label16", "          Password:"},
        {"label17", "Confirm Pawword:"},
        {"label18", "    Primary Group:"},
        {"label58", " - "},
        {"label59", " - "},
        {"label60", "               "},
        {"label65", "               "},
        {"label69", "Days before change allowed:"},
        {"label70", "Days before change required:"},
        {"label71", "Days warning before change:"},
        {"label72", "Days before account inactive:"},
        {"label12", "User"},
        {"label13", "Permissions"},
        {"label24", "Choose group type:"},
        {"label26", "Selected"},
        {"label27", "Group"},
        {"label28", "GID"},
        {"label20", ""},
        {"password_last_update_label", "User last changed password on: 2004-2-5"},
    };
    for (const auto &[name, expected] : labels)
        EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(widget(name))), expected) << name;
    // The field labels of the first page and label69 are right-justified.
    for (const char *name : {"label14", "label15", "label16", "label17", "label18", "label19", "label69"})
        EXPECT_EQ(gtk_label_get_justify(GTK_LABEL(widget(name))), GTK_JUSTIFY_RIGHT) << name;
    // These labels sit at the left edge, vertically centred.
    for (const char *name : {"label14", "label20", "label29", "password_last_update_label", "label72"}) {
        gfloat x, y;
        gtk_misc_get_alignment(GTK_MISC(widget(name)), &x, &y);
        EXPECT_EQ(x, 0.0f) << name;
        EXPECT_EQ(y, 0.5f) << name;
    }

    const std::pair<const char *, const char *> checks[] = {
        {"uid_manually_checkbutton", "Specify user ID manually"},
        {"user_enable_checkbutton", "User account is locked"},
        {"user_account_expire_checkbutton", "Enable account expiration"},
        {"password_expire_checkbutton", "Enable Password Expiration"},
        {"create_user_group_checkbutton", "Create a private group for user"},
        {"user_root_checkbutton", "User is administrator"},
    };
    for (const auto &[name, expected] : checks)
        EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(widget(name))), expected) << name;
    EXPECT_STREQ(gtk_frame_get_label(GTK_FRAME(widget("frame1"))), "Grant group permision to user");

    // Each button's label is the label widget it holds as its child.
    GtkWidget *cancel_label = gtk_bin_get_child(GTK_BIN(widget("user_edit_cancel_button")));
    GtkWidget *ok_label = gtk_bin_get_child(GTK_BIN(widget("user_edit_ok_button")));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(cancel_label)), "      Cancel      ");
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(ok_label)), "   OK  ");
    // Both buttons may become the default button.
    EXPECT_TRUE(GTK_WIDGET_CAN_DEFAULT(widget("user_edit_cancel_button")));
    EXPECT_TRUE(GTK_WIDGET_CAN_DEFAULT(widget("user_edit_ok_button")));
}

// Expected initial value and bounds of one spin button.
struct spin_range {
    const char *name;
    double value, lower, upper;
};

TEST_F(UserEditorLayout, SpinButtonsHaveTheirRangesAndReachBothEnds)
{
    // Ids start at 500, the expiry date at its initial year, month 1, day 1, and the password ages
    // at 1, 90, 7 and 0.
    const spin_range spins[] = {
        {"uid_spinbutton", 500, 0, 4294967294.0},  // every uid, 4294967295 ((uid_t)-1) left out
        {"user_account_expire_year_spinbutton", 2004, 1800, 3000},
        {"user_account_expire_month_spinbutton", 1, 1, 12},
        {"user_account_expire_day_spinbutton", 1, 1, 31},
        {"days_before_spinbutton", 1, 0, 1000},
        {"days_after_spinbutton", 90, 0, 1000},
        {"days_warning_spinbutton", 7, 0, 1000},
        {"days_disable_spinbutton", 0, 0, 1000},
    };
    for (const spin_range &s : spins) {
        GtkSpinButton *spin = GTK_SPIN_BUTTON(widget(s.name));
        GtkAdjustment *adj = gtk_spin_button_get_adjustment(spin);
        // Values are compared exactly; with zero digits every value shown is an integer.
        EXPECT_EQ(gtk_spin_button_get_value(spin), s.value) << s.name;
        EXPECT_EQ(adj->lower, s.lower) << s.name;
        EXPECT_EQ(adj->upper, s.upper) << s.name;
        // Every spin button steps by 1, pages by 10 and has no page size, so its upper bound is
        // reachable.
        EXPECT_EQ(adj->step_increment, 1) << s.name;
        EXPECT_EQ(adj->page_increment, 10) << s.name;
        EXPECT_EQ(adj->page_size, 0) << s.name;
        EXPECT_EQ(gtk_spin_button_get_digits(spin), 0u) << s.name;
        EXPECT_EQ(spin->climb_rate, 1) << s.name;
        gint width, height;
        gtk_widget_get_size_request(GTK_WIDGET(spin), &width, &height);
        // Wide enough for ten digits where the value is an id.
        EXPECT_EQ(width, std::string(s.name) == "uid_spinbutton" ? 120 : 60) << s.name;
        EXPECT_EQ(height, -1) << s.name;
        // Both ends can be shown, and values beyond them are clamped.
        gtk_spin_button_set_value(spin, s.upper);
        EXPECT_EQ(gtk_spin_button_get_value(spin), s.upper) << s.name;
        gtk_spin_button_set_value(spin, s.upper + 5);
        EXPECT_EQ(gtk_spin_button_get_value(spin), s.upper) << s.name;
        gtk_spin_button_set_value(spin, s.lower - 5);
        EXPECT_EQ(gtk_spin_button_get_value(spin), s.lower) << s.name;
    }
}

TEST_F(UserEditorLayout, StartsEmptyWithTheGroupTypeListAndLockedEntries)
{
    // Every text entry starts empty except the group-type entry.
    for (const char *name : {"user_name_entry", "full_user_name_entry", "user_password_entry",
                             "confirm_user_password_entry", "primary_group_entry"})
        EXPECT_EQ(text(name), "") << name;
    // The group-type entry shows the first item of its list.
    EXPECT_EQ(text("user_group_type_entry"), "Normal User Group");
    for (const char *name : {"uid_manually_checkbutton", "user_enable_checkbutton", "user_account_expire_checkbutton",
                             "password_expire_checkbutton", "create_user_group_checkbutton", "user_root_checkbutton"})
        EXPECT_FALSE(active(name)) << name;
    // The group list stays empty until a working copy fills it, and has three columns: mark, name,
    // gid.
    EXPECT_EQ(GTK_CLIST(widget("user_group_clist"))->rows, 0);
    EXPECT_EQ(GTK_CLIST(widget("user_group_clist"))->columns, 3);
    // The primary-group drop-down has no items until an account is shown.
    EXPECT_EQ(GTK_LIST(GTK_COMBO(widget("primary_group_combo"))->list)->children, nullptr);

    GtkCList *clist = GTK_CLIST(widget("user_group_clist"));
    // The name column is the widest; the mark and gid columns are equal.
    EXPECT_EQ(clist->column[0].width, 80);
    EXPECT_EQ(clist->column[1].width, 183);
    EXPECT_EQ(clist->column[2].width, 80);
    // The first column's header is the label26 widget rather than a plain title.
    EXPECT_EQ(gtk_clist_get_column_widget(clist, 0), widget("label26"));
    EXPECT_TRUE(GTK_CLIST_SHOW_TITLES(clist));
    EXPECT_EQ(gtk_container_get_border_width(GTK_CONTAINER(clist)), 6u);

    // The group-type list offers exactly the three types, in this order.
    std::vector<std::string> types;
    // Each combo item is a list item whose child is the label holding the text.
    for (GList *l = GTK_LIST(GTK_COMBO(widget("user_group_type_combo"))->list)->children; l; l = l->next) {
        GtkWidget *label = gtk_bin_get_child(GTK_BIN(l->data));
        types.emplace_back(gtk_label_get_text(GTK_LABEL(label)));
    }
    EXPECT_EQ(types, (std::vector<std::string>{"Normal User Group", "System Group", "Applet Group"}));

    // Both combo entries are read-only, both password entries masked, the name entry shown in
    // clear.
    EXPECT_FALSE(gtk_editable_get_editable(GTK_EDITABLE(widget("primary_group_entry"))));
    EXPECT_FALSE(gtk_editable_get_editable(GTK_EDITABLE(widget("user_group_type_entry"))));
    EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(widget("user_password_entry"))));
    EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(widget("confirm_user_password_entry"))));
    EXPECT_TRUE(gtk_entry_get_visibility(GTK_ENTRY(widget("user_name_entry"))));
}

// One expected connection: widget, signal and handler, with the dialog as data.
struct connection {
    const char *widget;
    const char *signal;
    GCallback handler;
};

TEST_F(UserEditorLayout, ThirteenHandlersAreConnectedInTheirOrderWithTheDialogAsData)
{
    // The two password handlers are connected confirmation first, then password.
    const connection connections[] = {
        {"user_name_entry", "changed", G_CALLBACK(cb_user_name_entry_changed)},
        {"uid_manually_checkbutton", "toggled", G_CALLBACK(cb_uid_manually_checkbutton_toggled)},
        {"confirm_user_password_entry", "changed", G_CALLBACK(cb_confirm_user_password_entry_changed)},
        {"user_password_entry", "changed", G_CALLBACK(cb_user_password_entry_changed)},
        {"primary_group_entry", "changed", G_CALLBACK(cb_user_primary_group_entry_changed)},
        {"user_account_expire_checkbutton", "toggled", G_CALLBACK(cb_user_account_expire_checkbutton_toggled)},
        {"create_user_group_checkbutton", "toggled", G_CALLBACK(cb_create_user_group_checkbutton_toggled)},
        {"password_expire_checkbutton", "toggled", G_CALLBACK(cb_password_expire_checkbutton_toggled)},
        {"user_group_type_entry", "changed", G_CALLBACK(cb_user_group_type_entry_changed)},
        {"user_group_clist", "select_row", G_CALLBACK(cb_user_group_clist_select_row)},
        {"user_group_clist", "unselect_row", G_CALLBACK(cb_user_group_clist_unselect_row)},
        {"user_edit_cancel_button", "clicked", G_CALLBACK(cb_user_edit_cancel_button_clicked)},
        {"user_edit_ok_button", "clicked", G_CALLBACK(cb_user_edit_ok_button_clicked)},
    };
    // Handler ids grow with every connection, so increasing ids mean the
    // connections were made in this order.
    gulong previous = 0;
    for (const connection &c : connections) {
        GObject *instance = G_OBJECT(widget(c.widget));
        // The signal id is resolved for the instance's own type, since the same name can belong to
        // different classes.
        guint signal_id = g_signal_lookup(c.signal, G_OBJECT_TYPE(instance));
        // Matches on signal, function and data together; 0 means no such handler, and a match with
        // other data does not count.
        gulong id = g_signal_handler_find(
            instance, GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_FUNC | G_SIGNAL_MATCH_DATA), signal_id, 0,
            nullptr, reinterpret_cast<gpointer>(c.handler), dialog);
        ASSERT_NE(id, 0u) << c.widget << " " << c.signal;
        // Ids must strictly increase along the list.
        EXPECT_GT(id, previous) << c.widget << " " << c.signal;
        previous = id;
    }
    // And nothing else of ours is connected anywhere in the dialog.
    guint total = 0;
    for (const named_kind &n : all_names) {
        GObject *instance = G_OBJECT(widget(n.name));
        // Blocking reports how many handlers matched the dialog as data; they are unblocked at
        // once so the dialog behaves as before.
        total += g_signal_handlers_block_matched(instance, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, dialog);
        g_signal_handlers_unblock_matched(instance, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, dialog);
    }
    // Thirteen in total, one per listed connection, so no handler other than these carries the
    // dialog as data.
    EXPECT_EQ(total, 13u);
}

TEST_F(UserEditorLayout, AltCCancelsAndAltOWaitsForOkToBeSensitive)
{
    // Exactly one accelerator group is attached to the dialog.
    GSList *groups = gtk_accel_groups_from_object(G_OBJECT(dialog));
    ASSERT_EQ(g_slist_length(groups), 1u);

    // A working copy is made here because the Cancel handler releases it, which is checked at the
    // end.
    current_editor_user = user_editor_type_new(nullptr);
    gtk_widget_show(dialog);
    gtk_test::pump();
    // OK is insensitive: Alt+O does nothing (no progress window, no refusal).
    gtk_test::conf_window_answerer answerer;
    // With OK insensitive, Alt+O must neither open a window nor close the dialog.
    gtk_accel_groups_activate(G_OBJECT(dialog), GDK_o, GDK_MOD1_MASK);
    EXPECT_TRUE(answerer.windows().empty());
    ASSERT_TRUE(dialog_alive());

    // Alt+C is handled, and the cancel path destroys the dialog and releases the working copy.
    EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(dialog), GDK_c, GDK_MOD1_MASK));
    gtk_test::pump();
    EXPECT_FALSE(dialog_alive());
    EXPECT_EQ(current_editor_user, nullptr);
}

// Escape reaches a dialog as its "close" signal, the window manager's close
// button as a delete event: both are Cancel, working copy released.
TEST_F(UserEditorLayout, EscapeAndClosingTheWindowCancel)
{
    for (bool escape : {true, false}) {
        // The first pass uses the dialog built in SetUp; the second reopens because the first
        // destroyed it.
        if (!dialog_alive()) open_editor(nullptr);
        // A fresh working copy is put in place so its release by the close path can be checked.
        current_editor_user = user_editor_type_new(nullptr);
        gtk_widget_show(dialog);
        gtk_test::pump();
        if (escape) {
            // Emits close directly, as the Escape key binding of a dialog does.
            g_signal_emit_by_name(dialog, "close");
        } else {
            // A delete event built by hand for the dialog's GdkWindow; the window is referenced
            // because freeing the event releases it.
            GdkEvent *event = gdk_event_new(GDK_DELETE);
            event->any.window = GDK_WINDOW(g_object_ref(dialog->window));
            gtk_main_do_event(event);
            gdk_event_free(event);
        }
        // Pumped so the destruction the close path queued has finished before the checks.
        gtk_test::pump();
        EXPECT_FALSE(dialog_alive()) << (escape ? "Escape" : "close button");
        EXPECT_EQ(current_editor_user, nullptr) << (escape ? "Escape" : "close button");
    }
}

TEST_F(UserEditorLayout, DestroyingTheDialogReleasesItsWidgetsAndAcceleratorGroup)
{
    // Watches the dialog, widgets from several depths, a spin button's adjustment and the
    // accelerator group.
    std::vector<GObject *> watched = {G_OBJECT(dialog)};
    for (const char *name : {"label60", "vbox12", "user_group_type_entry", "primary_group_combo", "user_group_clist",
                             "user_edit_ok_button"})
        watched.push_back(G_OBJECT(widget(name)));
    watched.push_back(G_OBJECT(gtk_spin_button_get_adjustment(GTK_SPIN_BUTTON(widget("uid_spinbutton")))));
    watched.push_back(G_OBJECT(gtk_accel_groups_from_object(G_OBJECT(dialog))->data));
    // Each weak reference decrements the counter when its object is finalised, so zero means all
    // were released.
    int alive = static_cast<int>(watched.size());
    for (GObject *object : watched)
        g_object_weak_ref(object, [](gpointer count, GObject *) { --*static_cast<int *>(count); }, &alive);

    // After destroy and a pump every watched object must be gone; the dialog's weak pointer also
    // clears the field, so TearDown destroys nothing again.
    gtk_widget_destroy(dialog);
    gtk_test::pump();
    EXPECT_EQ(alive, 0);
}

}  // namespace
