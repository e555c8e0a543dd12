#include "ui/support/clist_selection.h"

GList *get_clist_selection_texts(GtkWidget *clist, int column)
{
    GList *texts = nullptr;
    // Prepend and reverse: appending walks the result each time, which is
    // quadratic when every row of a long list is selected.
    for (GList *row = GTK_CLIST(clist)->selection; row; row = row->next) {
        gchar *text = nullptr;
        gtk_clist_get_text(GTK_CLIST(clist), GPOINTER_TO_INT(row->data), column, &text);
        texts = g_list_prepend(texts, text);
    }
    return g_list_reverse(texts);
}
