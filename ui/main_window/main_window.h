// The "User Management" window.
#pragma once

#include <gtk/gtk.h>

extern GtkWidget *user_main_dialog;

GtkWidget *create_user_settings_dialog();
void update_users_display(GtkWidget *widget);
void update_users_buttons(GtkWidget *widget);
void update_groups_buttons(GtkWidget *widget);
// When the registry was re-read since the lists were last filled (a change
// was refused or failed): refills both lists, keeps selected every row whose
// account still exists, and sets the buttons of both pages.  Returns whether
// it refilled; the lists are left alone while they are true.
bool show_reread_registry(GtkWidget *widget);

void cb_user_clist_select_row(GtkCList *clist, gint row, gint column, GdkEvent *event, gpointer dialog);
void cb_user_clist_unselect_row(GtkCList *clist, gint row, gint column, GdkEvent *event, gpointer dialog);
void cb_group_clist_select_row(GtkCList *clist, gint row, gint column, GdkEvent *event, gpointer dialog);
void cb_group_clist_unselect_row(GtkCList *clist, gint row, gint column, GdkEvent *event, gpointer dialog);

// Actions
void cb_user_delete_button_clicked(GtkButton *button, gpointer dialog);
void cb_user_modify_button_clicked(GtkButton *button, gpointer dialog);
void cb_user_add_button_clicked(GtkButton *button, gpointer dialog);
void cb_group_delete_button_clicked(GtkButton *button, gpointer dialog);
void cb_group_modify_button_clicked(GtkButton *button, gpointer dialog);
void cb_group_add_button_clicked(GtkButton *button, gpointer dialog);
void cb_um_cancel_button_clicked(GtkButton *button, gpointer dialog);
void cb_um_ok_button_clicked(GtkButton *button, gpointer dialog);

// "response" of the main window: -11 logs "HELP: TBD", anything else shuts down.
void cb_user_settings_dialog_response(GtkDialog *dialog, gint response_id, gpointer user_data);
// Closes the main window, releases the registry and leaves the main loop.
void user_main_dialog_shutdown(GtkWidget *dialog);
