// What a screen reader needs from the dialogs: list column headers, names of
// entries and buttons, and the editors' keyboard behaviour.
#pragma once

#include <gtk/gtk.h>

#include <initializer_list>

// Sets title (a label) as the header of column of clist, as
// gtk_clist_set_column_widget does, and hands it to the accessibility layer
// as that column's header.  The accessibility layer otherwise looks for the
// header text inside a bin in the column button, and a plain label there
// makes it fail with a critical.
void user_set_column_title(GtkCList *clist, int column, GtkWidget *title);

// Ties label to the widget it stands next to: a screen reader reads the
// label's text, trimmed, as the widget's name.
void user_label_widget(GtkWidget *label, GtkWidget *widget);

// Gives widget an accessible name: text without its leading and trailing
// spaces.
void user_name_widget(GtkWidget *widget, const char *text);

// Keyboard of an editor: Escape and the window's close button click cancel,
// and Enter in any of the entries clicks ok, the default button.
void user_editor_keys(GtkWidget *dialog, GtkWidget *ok, GtkWidget *cancel,
                      std::initializer_list<GtkWidget *> entries);
