#include "ui/support/widget_lookup.h"

#include <gdk/gdkkeysyms.h>

#include "ui/support/accessible.h"

void user_register_widget(GtkWidget *window, const char *name, GtkWidget *widget)
{
    gtk_widget_set_name(widget, name);
    // The window keeps the widget alive as long as its table does; the
    // reference goes when the window's data is released.
    g_object_set_data_full(G_OBJECT(window), name, g_object_ref(widget), g_object_unref);
}

void user_register_widget_noref(GtkWidget *window, const char *name, GtkWidget *widget)
{
    g_object_set_data(G_OBJECT(window), name, widget);
}

GtkWidget *user_lookup_widget(GtkWidget *widget, const char *name)
{
    // Climb to the top level; a popup menu has no parent, so go on through
    // the widget it is attached to.
    GtkWidget *top = widget;
    if (!top) {
        g_warning("Widget not found: %s", name);
        return nullptr;
    }
    for (;;) {
        GtkWidget *next = GTK_IS_MENU(top) ? gtk_menu_get_attach_widget(GTK_MENU(top))
                                           : gtk_widget_get_parent(top);
        if (!next)
            break;
        top = next;
    }

    auto *found = static_cast<GtkWidget *>(g_object_get_data(G_OBJECT(top), name));
    if (!found)
        g_warning("Widget not found: %s", name);
    return found;
}

namespace {

void keep_until_idle(GtkButton *button, gpointer)
{
    g_idle_add(
        [](gpointer object) {
            g_object_unref(object);
            return FALSE;
        },
        g_object_ref(button));
}

}  // namespace

GtkWidget *user_make_mnemonic_button(const char *label_text, GtkAccelGroup *accel_group)
{
    GtkWidget *button = gtk_button_new_with_label("");
    guint key = gtk_label_parse_uline(GTK_LABEL(gtk_bin_get_child(GTK_BIN(button))), label_text);
    if (key != GDK_VoidSymbol && accel_group)
        gtk_widget_add_accelerator(button, "clicked", accel_group, key, GDK_MOD1_MASK,
                                   static_cast<GtkAccelFlags>(0));
    // A click through the accessibility layer ends with "leave" emitted on
    // the button after its "clicked" handlers ran; those of Cancel and OK
    // destroy the window holding it, so the button outlives the click.
    g_signal_connect(button, "clicked", G_CALLBACK(keep_until_idle), nullptr);
    // The text without the spaces that pad it to its width.
    user_name_widget(button, gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(button)))));
    return button;
}

GtkWidget *user_make_dialog_window(const char *name, const char *title)
{
    GtkWidget *dialog = gtk_dialog_new();
    gtk_widget_set_name(dialog, name);
    user_register_widget_noref(dialog, name, dialog);
    gtk_window_set_title(GTK_WINDOW(dialog), title);
    gtk_window_set_policy(GTK_WINDOW(dialog), TRUE, TRUE, FALSE);
    return dialog;
}
