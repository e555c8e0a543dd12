// Named-widget tables: registration, lookup from anywhere in a dialog (popup
// menus included), misses, and mnemonic buttons with their accelerators.
#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>

#include "tests/support/gtk_test.h"
#include "ui/support/widget_lookup.h"

namespace {

class WidgetLookup : public testing::Test {
protected:
    void SetUp() override { gtk_test::init(); }
};

TEST_F(WidgetLookup, FindsRegisteredNamesFromAnyWidgetOfTheWindow)
{
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The window registers itself without a reference. A referenced entry would keep the window
    // alive through its own table, which is released only when the window is finalized.
    user_register_widget_noref(window, "the_window", window);
    GtkWidget *box = gtk_vbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    user_register_widget(window, "the_box", box);
    GtkWidget *frame = gtk_frame_new(nullptr);
    gtk_box_pack_start(GTK_BOX(box), frame, TRUE, TRUE, 0);
    GtkWidget *entry = gtk_entry_new();
    gtk_container_add(GTK_CONTAINER(frame), entry);
    user_register_widget(window, "the_entry", entry);

    // A lookup succeeds from the window itself and from any widget nested inside it.
    for (GtkWidget *from : {window, box, frame, entry}) {
        EXPECT_EQ(user_lookup_widget(from, "the_window"), window);
        EXPECT_EQ(user_lookup_widget(from, "the_box"), box);
        EXPECT_EQ(user_lookup_widget(from, "the_entry"), entry);
    }
    // Registration also sets the widget's name to the registered name.
    EXPECT_STREQ(gtk_widget_get_name(entry), "the_entry");
    EXPECT_STREQ(gtk_widget_get_name(box), "the_box");
    gtk_widget_destroy(window);
}

TEST_F(WidgetLookup, RegisteredWidgetIsKeptAliveUntilTheWindowGoes)
{
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // This extra reference keeps the window object alive after gtk_widget_destroy, so the test can
    // watch the moment its table is released.
    g_object_ref(window);  // keep the window object to watch its table go
    GtkWidget *label = gtk_label_new("x");
    gtk_container_add(GTK_CONTAINER(window), label);
    user_register_widget(window, "label", label);
    bool label_finalized = false;
    // The weak reference sets the flag when the label is finalized.
    g_object_weak_ref(G_OBJECT(label), [](gpointer flag, GObject *) { *static_cast<bool *>(flag) = true; },
                      &label_finalized);

    // Removed from its container, the label lives on through the table.
    gtk_container_remove(GTK_CONTAINER(window), label);
    EXPECT_FALSE(label_finalized);
    EXPECT_EQ(user_lookup_widget(window, "label"), label);

    gtk_widget_destroy(window);
    // Destroying the window is not enough to free the label. Only dropping the last reference
    // finalizes the window, which releases the table and with it the label.
    g_object_unref(window);  // last reference: the table is released
    EXPECT_TRUE(label_finalized);
}

TEST_F(WidgetLookup, LookupFromAPopupMenuItemReachesTheOwningDialog)
{
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget *button = gtk_button_new_with_label("menu");
    gtk_container_add(GTK_CONTAINER(window), button);
    user_register_widget(window, "menu_button", button);

    GtkWidget *menu = gtk_menu_new();
    GtkWidget *item = gtk_menu_item_new_with_label("item");
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    // A menu is a toplevel of its own. The attachment links it back to the button, and through the
    // button to the window whose table is searched.
    gtk_menu_attach_to_widget(GTK_MENU(menu), button, nullptr);

    gtk_test::log_capture log;
    EXPECT_EQ(user_lookup_widget(item, "menu_button"), button);
    EXPECT_EQ(user_lookup_widget(menu, "menu_button"), button);
    // Following the attachment produces no warnings.
    EXPECT_EQ(log.count(G_LOG_LEVEL_WARNING), 0u);
    gtk_widget_destroy(window);
}

TEST_F(WidgetLookup, MissReturnsNullWithOneWarningNamingIt)
{
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget *label = gtk_label_new("x");
    gtk_container_add(GTK_CONTAINER(window), label);
    user_register_widget(window, "label", label);

    gtk_test::log_capture log;
    EXPECT_EQ(user_lookup_widget(label, "no_such_widget"), nullptr);
    // A miss logs exactly one record, and that record is the warning.
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.count(G_LOG_LEVEL_WARNING, "Widget not found: no_such_widget"), 1u);

    // A name registered in another window is not found from this one.
    GtkWidget *other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // Tables belong to each toplevel, so a name registered in another window is not found from
    // this one.
    user_register_widget_noref(other, "other_window", other);
    log.clear();
    EXPECT_EQ(user_lookup_widget(label, "other_window"), nullptr);
    EXPECT_EQ(log.count(G_LOG_LEVEL_WARNING, "Widget not found: other_window"), 1u);

    // No widget at all (a handler given no window): a miss, not a crash.
    log.clear();
    // A null widget is treated as a miss with the same warning, so a handler given no window does
    // not crash.
    EXPECT_EQ(user_lookup_widget(nullptr, "label"), nullptr);
    EXPECT_EQ(log.count(G_LOG_LEVEL_WARNING, "Widget not found: label"), 1u);
    gtk_widget_destroy(other);
    gtk_widget_destroy(window);
}

struct click_counter {
    int clicks = 0;
    // The user data carries the counter, and each click increments it.
    static void on_clicked(GtkButton *, gpointer self) { ++static_cast<click_counter *>(self)->clicks; }
};

TEST_F(WidgetLookup, MnemonicButtonKeepsItsSpacesAndBindsAltKeyToClicked)
{
    GtkAccelGroup *accel = gtk_accel_group_new();
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget *box = gtk_hbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    // The underline marks M as the mnemonic and is removed from the label text, while the
    // surrounding spaces stay.
    GtkWidget *modify = user_make_mnemonic_button("   _Modify ...  ", accel);
    GtkWidget *plain = user_make_mnemonic_button("Plain", accel);
    // The button is returned hidden; gtk_widget_show_all below shows it.
    EXPECT_FALSE(gtk_widget_get_visible(modify));
    gtk_box_pack_start(GTK_BOX(box), modify, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), plain, FALSE, FALSE, 0);
    // The group must be attached to the window before Alt+M can fire through it.
    gtk_window_add_accel_group(GTK_WINDOW(window), accel);

    GtkWidget *label = gtk_bin_get_child(GTK_BIN(modify));
    ASSERT_TRUE(GTK_IS_LABEL(label));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "   Modify ...  ");
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(plain)))), "Plain");

    guint n = 0;
    // Exactly one entry for Alt+m, owned by accel. The button without an underline adds none.
    GtkAccelGroupEntry *entries = gtk_accel_group_query(accel, GDK_m, GDK_MOD1_MASK, &n);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(gtk_accel_group_from_accel_closure(entries[0].closure), accel);
    GList *closures = gtk_widget_list_accel_closures(modify);
    EXPECT_EQ(g_list_length(closures), 1u);
    EXPECT_EQ(closures->data, entries[0].closure);
    g_list_free(closures);
    closures = gtk_widget_list_accel_closures(plain);
    EXPECT_EQ(closures, nullptr);  // no underline, no accelerator

    gtk_widget_show_all(window);
    // The window is shown and the main loop pumped, so the button is on screen before the
    // accelerator is tried.
    gtk_test::pump_for(100);
    click_counter counter;
    g_signal_connect(modify, "clicked", G_CALLBACK(click_counter::on_clicked), &counter);
    // Returns TRUE once the accelerator was handled, and the button's clicked handler runs once.
    EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(window), GDK_m, GDK_MOD1_MASK));
    EXPECT_EQ(counter.clicks, 1);
    gtk_widget_destroy(window);
    g_object_unref(accel);
}

}  // namespace
