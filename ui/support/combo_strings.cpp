/*
 * Refills a combo's drop-down by making every list item first and adding them all in one call.
 */
#include "ui/support/combo_strings.h"

void set_combo_strings(GtkCombo *combo, GList *names)
{
    GtkList *list = GTK_LIST(combo->list);
    gtk_list_clear_items(list, 0, -1);
    GList *items = nullptr;
    for (GList *name = names; name; name = name->next) {
        GtkWidget *item = gtk_list_item_new_with_label(static_cast<const char *>(name->data));
        gtk_widget_show(item);
        // Prepending, then reversing once, keeps the items in the order of names.
        items = g_list_prepend(items, item);
    }
    gtk_list_append_items(list, g_list_reverse(items));  // takes the GList
}
