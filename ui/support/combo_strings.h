// Drop-down lists of combo boxes.  gtk_combo_set_popdown_strings adds its
// items one at a time, and every addition counts the items already there:
// the names of 100,000 groups took over a minute to fill in.
#pragma once

#include <gtk/gtk.h>

// Replaces the drop-down list of combo by one item for each string of names
// (a GList of char *), in order; the strings are copied.  The same items as
// gtk_combo_set_popdown_strings makes, added in one step.
void set_combo_strings(GtkCombo *combo, GList *names);
