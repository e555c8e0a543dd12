// The yardstick of the benchmarks: a bare GTK 2 list of the system's users,
// filled the plain way (NSS walk, one GtkCList inside freeze/thaw), with
// none of the program's records, lookups or handlers.
#pragma once

#include <gtk/gtk.h>

// A top-level window holding a scrolled GtkCList with the main window's user
// columns (name, UID, full name, primary group) and its selection mode.
// The window is not shown.
GtkWidget *create_bare_user_window(GtkCList **clist);

// Appends one row per user of the passwd database, the primary group shown
// by name as the main window shows it.
void fill_bare_user_list(GtkCList *clist);
