// Sorting a column list by the column whose title is clicked: names by their
// bytes, ids by their value.
#pragma once

#include <gtk/gtk.h>

// Makes the titles of clist clickable: a click sorts the rows by that column,
// ascending, and a second click on the same title reverses the order.
// id_column holds ids in decimal ("-1" for an unset one), which sort by
// value: 9 before 10, 2147483648 after 2147483647, -1 first.
void make_clist_sortable(GtkCList *clist, int id_column);

// Sorts clist again as its titles last asked, after it was refilled;
// nothing when no title was clicked yet.
void resort_clist(GtkCList *clist);

// The order of two rows of clist by the ids in its sort column, then by
// their first column, then by their row data; a GtkCListCompareFunc.
gint compare_clist_ids(GtkCList *clist, gconstpointer row1, gconstpointer row2);
