#pragma once

#include <gtk/gtk.h>

// The texts of column `column` of the selected rows, in the list's selection
// order.  The strings are the list's own; the caller frees only the GList.
GList *get_clist_selection_texts(GtkWidget *clist, int column);
