// Shows the main window filled from the test fixture, one user selected,
// until it is closed: for looking at the layout.
#include <gtk/gtk.h>

#include "tests/ui/main_window_fixture.h"
#include "ui/main_window/main_window.h"
#include "ui/support/widget_lookup.h"

int main(int argc, char **argv)
{
    gtk_init(&argc, &argv);
    main_window_fixture::fill_workstation();
    user_main_dialog = create_user_settings_dialog();
    update_users_display(user_main_dialog);
    g_signal_connect(user_main_dialog, "response", G_CALLBACK(cb_user_settings_dialog_response), nullptr);
    gtk_clist_select_row(GTK_CLIST(user_lookup_widget(user_main_dialog, "user_clist")), 3, 0);
    gtk_window_set_position(GTK_WINDOW(user_main_dialog), GTK_WIN_POS_CENTER);
    gtk_widget_show(user_main_dialog);
    gtk_grab_add(user_main_dialog);
    gtk_main();
    return 0;
}
