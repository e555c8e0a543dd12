// The "User Management" window as built: names, kinds, packing, texts,
// columns, what is shown, accelerators and the signal connections.
#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>

#include <string>
#include <vector>

#include "tests/support/gtk_test.h"
#include "ui/main_window/main_window.h"
#include "ui/support/widget_lookup.h"

namespace {

// Each test gets a new window that is built but not filled from the registry, and it is destroyed
// afterwards.
class MainWindowLayout : public testing::Test {
protected:
    void SetUp() override
    {
        gtk_test::init();
        dialog = create_user_settings_dialog();
    }
    void TearDown() override { gtk_widget_destroy(dialog); }

    GtkWidget *w(const char *name) { return user_lookup_widget(dialog, name); }

    GtkWidget *dialog = nullptr;
};

// Every name the window registers for lookup; a handler given any one of these widgets must be
// able to find each of the others.
const std::vector<const char *> registered_names = {
    "user_settings_dialog", "dialog_vbox1", "user_group_notebook", "auto_logon_label",
    "vbox2", "scrolledwindow2", "user_clist", "label8", "label9", "label10", "label11",
    "hbox3", "user_delete_button", "user_modify_button", "user_add_button", "user_label",
    "vbox1", "scrolledwindow1", "group_clist", "group_list_nme_labe", "group_list_gid_label",
    "hbox2", "group_delete_button", "group_modify_button", "group_add_button", "group_label",
    "dialog_action_area1", "hbox4", "cancel_button", "ok_button",
};

// Looks up every name from every named widget and expects the same pointer each time, with no
// warning logged.
TEST_F(MainWindowLayout, EveryNameIsFoundFromEveryNamedWidget)
{
    gtk_test::log_capture log;
    for (const char *name : registered_names)
        ASSERT_NE(w(name), nullptr) << name;
    for (const char *from : registered_names)
        for (const char *name : registered_names)
            EXPECT_EQ(user_lookup_widget(w(from), name), w(name)) << name << " from " << from;
    // From inside the widgets too: a column title, a button's own label.
    GtkWidget *exit_label = gtk_bin_get_child(GTK_BIN(w("cancel_button")));
    EXPECT_EQ(user_lookup_widget(exit_label, "group_clist"), w("group_clist"));
    EXPECT_EQ(log.count(G_LOG_LEVEL_WARNING), 0u);

    EXPECT_EQ(w("user_settings_dialog"), dialog);
    // The dialog's built-in vbox and action area are registered under their own names, so the code
    // can reach them by name.
    EXPECT_EQ(w("dialog_vbox1"), GTK_DIALOG(dialog)->vbox);
    EXPECT_EQ(w("dialog_action_area1"), GTK_DIALOG(dialog)->action_area);
    EXPECT_STREQ(gtk_widget_get_name(dialog), "user_settings_dialog");
    for (const char *name : registered_names) {
        std::string n = name;
        // These two built-ins are skipped because their widget names are not checked; every other
        // widget's name equals its registered name.
        if (n == "dialog_vbox1" || n == "dialog_action_area1") continue;
        EXPECT_STREQ(gtk_widget_get_name(w(name)), name);
    }
}

TEST_F(MainWindowLayout, WindowTitleAndPolicy)
{
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "User Management");
    // Both allow-shrink and allow-grow are read as true, so the user may resize the window both
    // ways.
    gboolean shrink = FALSE, grow = FALSE;
    g_object_get(dialog, "allow-shrink", &shrink, "allow-grow", &grow, nullptr);
    EXPECT_TRUE(shrink);
    EXPECT_TRUE(grow);
    EXPECT_FALSE(gtk_widget_get_visible(dialog));  // returned not yet shown
}

// Expected type, parent box and pack side of one child. Expand and fill must be equal, and padding
// must be 0.
struct packing {
    const char *child;
    const char *parent;
    GType kind;
    GtkPackType pack;
    bool expand_fill;
};

TEST_F(MainWindowLayout, WidgetsArePackedAsLaidOut)
{
    // The buttons are packed at the end in the order delete, modify, add. With GTK_PACK_END the
    // first one packed sits rightmost, so on screen they read add, modify, delete.
    const std::vector<packing> table = {
        {"user_group_notebook", "dialog_vbox1", GTK_TYPE_NOTEBOOK, GTK_PACK_START, true},
        {"scrolledwindow2", "vbox2", GTK_TYPE_SCROLLED_WINDOW, GTK_PACK_START, true},
        {"hbox3", "vbox2", GTK_TYPE_HBOX, GTK_PACK_START, true},
        {"user_delete_button", "hbox3", GTK_TYPE_BUTTON, GTK_PACK_END, false},
        {"user_modify_button", "hbox3", GTK_TYPE_BUTTON, GTK_PACK_END, false},
        {"user_add_button", "hbox3", GTK_TYPE_BUTTON, GTK_PACK_END, false},
        {"scrolledwindow1", "vbox1", GTK_TYPE_SCROLLED_WINDOW, GTK_PACK_START, true},
        {"hbox2", "vbox1", GTK_TYPE_HBOX, GTK_PACK_START, true},
        {"group_delete_button", "hbox2", GTK_TYPE_BUTTON, GTK_PACK_END, false},
        {"group_modify_button", "hbox2", GTK_TYPE_BUTTON, GTK_PACK_END, false},
        {"group_add_button", "hbox2", GTK_TYPE_BUTTON, GTK_PACK_END, false},
        {"hbox4", "dialog_action_area1", GTK_TYPE_HBOX, GTK_PACK_START, true},
        {"cancel_button", "hbox4", GTK_TYPE_BUTTON, GTK_PACK_END, false},
        {"ok_button", "hbox4", GTK_TYPE_BUTTON, GTK_PACK_END, false},
    };
    for (const auto &p : table) {
        GtkWidget *child = w(p.child);
        EXPECT_TRUE(G_TYPE_CHECK_INSTANCE_TYPE(child, p.kind)) << p.child;
        ASSERT_EQ(gtk_widget_get_parent(child), w(p.parent)) << p.child;
        gboolean expand, fill;
        guint padding;
        GtkPackType pack;
        gtk_box_query_child_packing(GTK_BOX(w(p.parent)), child, &expand, &fill, &padding, &pack);
        EXPECT_EQ(pack, p.pack) << p.child;
        EXPECT_EQ(bool(expand), p.expand_fill) << p.child;
        EXPECT_EQ(bool(fill), p.expand_fill) << p.child;
        EXPECT_EQ(padding, 0u) << p.child;
    }
    // No box is homogeneous and none has spacing; sizes come from the children alone.
    for (const char *box : {"vbox1", "vbox2", "hbox2", "hbox3", "hbox4"}) {
        EXPECT_FALSE(gtk_box_get_homogeneous(GTK_BOX(w(box)))) << box;
        EXPECT_EQ(gtk_box_get_spacing(GTK_BOX(w(box))), 0) << box;
    }
    EXPECT_TRUE(GTK_IS_VBOX(w("vbox1")));
    EXPECT_TRUE(GTK_IS_VBOX(w("vbox2")));
    EXPECT_EQ(gtk_widget_get_parent(w("user_clist")), w("scrolledwindow2"));
    EXPECT_EQ(gtk_widget_get_parent(w("group_clist")), w("scrolledwindow1"));
    EXPECT_EQ(gtk_container_get_border_width(GTK_CONTAINER(w("dialog_action_area1"))), 10u);

    // Both lists sit in 500 by 300 scrolled windows with automatic scrollbars in both directions.
    for (const char *name : {"scrolledwindow1", "scrolledwindow2"}) {
        gint width, height;
        gtk_widget_get_size_request(w(name), &width, &height);
        EXPECT_EQ(width, 500);
        EXPECT_EQ(height, 300);
        GtkPolicyType h, v;
        gtk_scrolled_window_get_policy(GTK_SCROLLED_WINDOW(w(name)), &h, &v);
        EXPECT_EQ(h, GTK_POLICY_AUTOMATIC);
        EXPECT_EQ(v, GTK_POLICY_AUTOMATIC);
    }
}

TEST_F(MainWindowLayout, NotebookPagesAndTheirTabs)
{
    GtkNotebook *notebook = GTK_NOTEBOOK(w("user_group_notebook"));
    // Page 0 is an empty "auto logon" vbox, page 1 the user page (vbox2) and page 2 the group page
    // (vbox1). The window opens on the user page.
    ASSERT_EQ(gtk_notebook_get_n_pages(notebook), 3);
    GtkWidget *page0 = gtk_notebook_get_nth_page(notebook, 0);
    EXPECT_TRUE(GTK_IS_VBOX(page0));
    EXPECT_EQ(gtk_container_get_children(GTK_CONTAINER(page0)), nullptr);
    EXPECT_EQ(gtk_notebook_get_nth_page(notebook, 1), w("vbox2"));
    EXPECT_EQ(gtk_notebook_get_nth_page(notebook, 2), w("vbox1"));
    EXPECT_EQ(gtk_notebook_get_tab_label(notebook, page0), w("auto_logon_label"));
    EXPECT_EQ(gtk_notebook_get_tab_label(notebook, w("vbox2")), w("user_label"));
    EXPECT_EQ(gtk_notebook_get_tab_label(notebook, w("vbox1")), w("group_label"));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(w("auto_logon_label"))), "auto logon");
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(w("user_label"))), "User");
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(w("group_label"))), "Group");
    EXPECT_EQ(gtk_notebook_get_current_page(notebook), 1);

    // On screen: two tabs, the "auto logon" page never; only Exit in the action area.
    gtk_widget_show(dialog);
    gtk_test::pump_for(200);
    // After showing, the "auto logon" page and its tab stay hidden and so does OK. Exit is the
    // only button shown in the action area.
    EXPECT_FALSE(gtk_widget_get_visible(page0));
    EXPECT_FALSE(gtk_widget_get_mapped(w("auto_logon_label")));
    EXPECT_TRUE(gtk_widget_get_mapped(w("user_label")));
    EXPECT_TRUE(gtk_widget_get_mapped(w("group_label")));
    EXPECT_TRUE(gtk_widget_get_mapped(w("user_clist")));
    EXPECT_TRUE(gtk_widget_get_mapped(w("cancel_button")));
    EXPECT_FALSE(gtk_widget_get_visible(w("ok_button")));
    EXPECT_FALSE(gtk_widget_get_mapped(w("ok_button")));
    for (const char *name : registered_names) {
        std::string n = name;
        if (n == "auto_logon_label" || n == "ok_button") continue;
        EXPECT_TRUE(gtk_widget_get_visible(w(name))) << name;
    }
}

struct column {
    const char *title_widget;
    const char *title;
    int width;
};

// Checks the column count, multiple selection, that titles are shown, and for each column that its
// title widget is the registered label with the given text and width.
void expect_columns(GtkWidget *clist, GtkWidget *dialog, const std::vector<column> &columns)
{
    GtkCList *list = GTK_CLIST(clist);
    ASSERT_EQ(list->columns, int(columns.size()));
    EXPECT_EQ(list->selection_mode, GTK_SELECTION_MULTIPLE);
    EXPECT_TRUE(GTK_CLIST_SHOW_TITLES(list));
    for (std::size_t i = 0; i < columns.size(); ++i) {
        GtkWidget *title = user_lookup_widget(dialog, columns[i].title_widget);
        EXPECT_EQ(gtk_clist_get_column_widget(list, int(i)), title);
        EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(title)), columns[i].title);
        EXPECT_EQ(list->column[i].width, columns[i].width) << columns[i].title;
    }
}

TEST_F(MainWindowLayout, ListColumnsTitlesAndWidths)
{
    expect_columns(w("user_clist"), dialog,
                   {{"label8", "User Name", 108}, {"label9", "UID", 94},
                    {"label10", "Full Name", 156}, {"label11", "Primary Group", 80}});
    expect_columns(w("group_clist"), dialog,
                   {{"group_list_nme_labe", "Group Name", 263}, {"group_list_gid_label", "GID", 80}});
}

struct button_spec {
    const char *name;
    // The text is compared exactly, so the padding spaces belong to the expected value.
    const char *text;  // label text as shown, spaces included
    guint key;
    bool sensitive;
};

TEST_F(MainWindowLayout, ButtonsTextsSensitivityAndAccelerators)
{
    // Every button has an Alt plus letter accelerator. Delete and Modify start insensitive because
    // nothing is selected yet.
    const std::vector<button_spec> buttons = {
        {"user_delete_button", "      Delete      ", GDK_d, false},
        {"user_modify_button", "   Modify ...  ", GDK_m, false},
        {"user_add_button", "     Add ...    ", GDK_a, true},
        {"group_delete_button", "      Delete      ", GDK_d, false},
        {"group_modify_button", "   Modify ...  ", GDK_m, false},
        {"group_add_button", "     Add ...    ", GDK_a, true},
        {"cancel_button", "       Exit       ", GDK_e, true},
        {"ok_button", "      OK      ", GDK_o, true},
    };
    // The window owns exactly one accelerator group, and each button's single accelerator must
    // belong to it.
    GSList *groups = gtk_accel_groups_from_object(G_OBJECT(dialog));
    ASSERT_EQ(g_slist_length(groups), 1u);
    auto *accel_group = static_cast<GtkAccelGroup *>(groups->data);

    for (const auto &b : buttons) {
        GtkWidget *button = w(b.name);
        GtkWidget *label = gtk_bin_get_child(GTK_BIN(button));
        ASSERT_TRUE(GTK_IS_LABEL(label)) << b.name;
        EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), b.text) << b.name;
        EXPECT_EQ(bool(gtk_widget_get_sensitive(button)), b.sensitive) << b.name;
        EXPECT_TRUE(gtk_widget_get_can_default(button)) << b.name;

        GList *closures = gtk_widget_list_accel_closures(button);
        ASSERT_EQ(g_list_length(closures), 1u) << b.name;
        EXPECT_EQ(gtk_accel_group_from_accel_closure(static_cast<GClosure *>(closures->data)),
                  accel_group);
        // Walks the group's entries, and the captureless callback stops at the entry whose closure
        // is the button's own, giving that entry's key and modifiers.
        GtkAccelKey *key = gtk_accel_group_find(
            accel_group,
            [](GtkAccelKey *, GClosure *closure, gpointer wanted) -> gboolean { return closure == wanted; },
            closures->data);
        ASSERT_NE(key, nullptr) << b.name;
        EXPECT_EQ(key->accel_key, b.key) << b.name;
        EXPECT_EQ(key->accel_mods, GDK_MOD1_MASK) << b.name;
        g_list_free(closures);
    }
}

TEST_F(MainWindowLayout, ButtonRowsReadAddModifyDeleteFromLeftToRight)
{
    gtk_widget_show(dialog);
    gtk_test::pump_for(200);
    // Positions come from the allocations GTK gives after the window is shown and the events are
    // pumped.
    auto x = [&](const char *name) { return w(name)->allocation.x; };
    EXPECT_LT(x("user_add_button"), x("user_modify_button"));
    EXPECT_LT(x("user_modify_button"), x("user_delete_button"));
    // At the right edge of the row.
    GtkAllocation row = w("hbox3")->allocation, del = w("user_delete_button")->allocation;
    // The delete button's right edge meets the row's right edge.
    EXPECT_EQ(del.x + del.width, row.x + row.width);

    // The group page is made current so its buttons are mapped and allocated before their
    // positions are read.
    gtk_notebook_set_current_page(GTK_NOTEBOOK(w("user_group_notebook")), 2);
    gtk_test::pump_for(200);
    EXPECT_LT(x("group_add_button"), x("group_modify_button"));
    EXPECT_LT(x("group_modify_button"), x("group_delete_button"));
}

struct connection {
    const char *widget;
    const char *signal;
    GCallback handler;
};

// Each handler must be connected with the dialog as its user data. The handler ids must grow down
// the table, which holds because each connection gets a larger id than the one before.
TEST_F(MainWindowLayout, SignalsAreConnectedWithTheWindowInTableOrder)
{
    const std::vector<connection> table = {
        {"user_clist", "select_row", G_CALLBACK(cb_user_clist_select_row)},
        {"user_clist", "unselect_row", G_CALLBACK(cb_user_clist_unselect_row)},
        {"user_delete_button", "clicked", G_CALLBACK(cb_user_delete_button_clicked)},
        {"user_modify_button", "clicked", G_CALLBACK(cb_user_modify_button_clicked)},
        {"user_add_button", "clicked", G_CALLBACK(cb_user_add_button_clicked)},
        {"group_clist", "select_row", G_CALLBACK(cb_group_clist_select_row)},
        {"group_clist", "unselect_row", G_CALLBACK(cb_group_clist_unselect_row)},
        {"group_delete_button", "clicked", G_CALLBACK(cb_group_delete_button_clicked)},
        {"group_modify_button", "clicked", G_CALLBACK(cb_group_modify_button_clicked)},
        {"group_add_button", "clicked", G_CALLBACK(cb_group_add_button_clicked)},
        {"cancel_button", "clicked", G_CALLBACK(cb_um_cancel_button_clicked)},
        {"ok_button", "clicked", G_CALLBACK(cb_um_ok_button_clicked)},
    };
    gulong previous = 0;
    for (const auto &c : table) {
        GtkWidget *widget = w(c.widget);
        guint signal_id = g_signal_lookup(c.signal, G_OBJECT_TYPE(widget));
        // The match is by signal, function and user data together, so a handler connected with
        // other data does not count.
        gulong id = g_signal_handler_find(
            widget, GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_FUNC | G_SIGNAL_MATCH_DATA),
            signal_id, 0, nullptr, reinterpret_cast<gpointer>(c.handler), dialog);
        ASSERT_NE(id, 0u) << c.widget << " " << c.signal;
        EXPECT_GT(id, previous) << c.widget << " " << c.signal;
        previous = id;
    }
}

}  // namespace
