// Named widgets: every dialog keeps a table of its widgets by name on its
// top-level window; handlers find their widgets from any widget of it.
#pragma once

#include <gtk/gtk.h>

// Registers widget under name on window: sets the widget name, takes one
// reference that is dropped when the window is destroyed.
void user_register_widget(GtkWidget *window, const char *name, GtkWidget *widget);
// Registers without a reference: the window itself, its content box and
// action area.
void user_register_widget_noref(GtkWidget *window, const char *name, GtkWidget *widget);

// The widget registered under name in the dialog holding widget, climbing
// through a popup menu's attach widget; null and one warning
// "Widget not found: %s" when there is none.
GtkWidget *user_lookup_widget(GtkWidget *widget, const char *name);

// Makes a button with an empty label, sets the label text with underline
// parsing (spaces kept) and binds Alt+<underlined key> in accel_group to
// "clicked".  The button is returned not yet shown.
GtkWidget *user_make_mnemonic_button(const char *label_text, GtkAccelGroup *accel_group);

// A new dialog window (not shown) named and registered under name in its own
// table, with the title and the policy every dialog here has: may shrink,
// may grow, no automatic shrinking.
GtkWidget *user_make_dialog_window(const char *name, const char *title);
