#pragma once

#include <gtk/gtk.h>

// The texts of column `column` of the selected rows, in the list's selection
// order.  The strings are the list's own; the caller frees only the GList.
GList *get_clist_selection_texts(GtkWidget *clist, int column);

// Selecting or unselecting every row of a GTK_SELECTION_MULTIPLE list the
// way GtkCList does it emits "select_row" once per row, and GtkCList's own
// handler of it first walks the row list up to that row: 100,000 rows took
// a hundred seconds.  These set every row's state in one walk instead, then
// emit the signal once, for the last row changed, so that handlers which
// look at the selection as a whole (Modify and Delete following it) run as
// after GtkCList's own.  Lists whose handlers act on each row (a click that
// toggles something) must not use them.
void select_all_clist_rows(GtkCList *clist);
void unselect_all_clist_rows(GtkCList *clist);

// Leaves no row selected without a signal, as gtk_clist_clear does: for a
// refill whose caller brings the window in line afterwards.
void drop_clist_selection(GtkCList *clist);

// Selects, besides those selected already, every row whose text in column
// passes keep, in the same one walk, signalling once.
void select_clist_rows_where(GtkCList *clist, int column, bool (*keep)(const char *text, void *data),
                             void *data);

// Makes the list's select-all and unselect-all keys (Ctrl+/ and Ctrl+\)
// use the two functions above.
void enable_fast_select_all(GtkCList *clist);
