#include "ui/support/accessible.h"

#include <string>

namespace {

std::string trimmed(const char *text)
{
    std::string s = text ? text : "";
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// GtkDialog turns Escape into a close request; left alone it would destroy
// the editor without what Cancel does (its working copy, the grab).
gboolean cancel_instead_of_close(GtkWidget *, GdkEvent *, gpointer cancel)
{
    gtk_button_clicked(GTK_BUTTON(cancel));
    return TRUE;
}

}  // namespace

void user_set_column_title(GtkCList *clist, int column, GtkWidget *title)
{
    gtk_clist_set_column_widget(clist, column, title);
    // Without the accessibility modules the list's accessible is a plain
    // object, not a table: nothing to tell.
    AtkObject *list = gtk_widget_get_accessible(GTK_WIDGET(clist));
    if (ATK_IS_TABLE(list))
        atk_table_set_column_header(ATK_TABLE(list), column, gtk_widget_get_accessible(title));
}

void user_label_widget(GtkWidget *label, GtkWidget *widget)
{
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), widget);
    user_name_widget(widget, gtk_label_get_text(GTK_LABEL(label)));
}

void user_name_widget(GtkWidget *widget, const char *text)
{
    atk_object_set_name(gtk_widget_get_accessible(widget), trimmed(text).c_str());
}

void user_editor_keys(GtkWidget *dialog, GtkWidget *ok, GtkWidget *cancel,
                      std::initializer_list<GtkWidget *> entries)
{
    g_signal_connect(dialog, "delete-event", G_CALLBACK(cancel_instead_of_close), cancel);
    gtk_widget_grab_default(ok);
    for (GtkWidget *entry : entries)
        gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
}
