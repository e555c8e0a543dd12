// The main window's life: its global, its "response" and the shutdown that
// ends the program.
#include "ui/main_window/main_window.h"

#include "model/registry.h"

GtkWidget *user_main_dialog = nullptr;

void cb_user_settings_dialog_response(GtkDialog *dialog, gint response_id, gpointer)
{
    if (response_id == GTK_RESPONSE_HELP) {
        g_message("HELP: TBD");
        return;
    }
    user_main_dialog_shutdown(GTK_WIDGET(dialog));
}

void user_main_dialog_shutdown(GtkWidget *dialog)
{
    if (dialog) {
        gtk_grab_remove(dialog);
        gtk_widget_destroy(dialog);
    }
    user_free_resource();
    user_main_dialog = nullptr;
    gtk_main_quit();
}
