// Type-to-find in a column list: while the list has the focus, typing the
// first letters of a name goes to the first row (by name) whose name starts
// with them and scrolls it into view; typing on refines, and a pause of
// about a second starts a new search.  Names are looked up in an index of
// the list's names, built once per fill, so a keystroke costs the same at
// 100,000 rows as at ten.
#pragma once

#include <gtk/gtk.h>

enum class clist_find_action {
    // The found row becomes the only selected row, as a click makes it; for
    // lists whose handlers look at the selection as a whole.
    select,
    focus,   // the found row only gets the focus (Space then toggles it)
};

// Lets clist be searched by the names of column name_column.
void enable_clist_find(GtkCList *clist, int name_column, clist_find_action action);

// Drops the index of clist's names; the next search builds it again.  Every
// refill or reordering of a searchable list calls this.
void forget_clist_names(GtkCList *clist);

// The row type-to-find goes to for text, or -1; what a keystroke looks up.
int find_clist_row(GtkCList *clist, const char *text);

// Pause after which typing starts a new search, in milliseconds.
constexpr gint64 clist_find_pause_ms = 1000;
