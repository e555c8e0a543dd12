// The "User Properties" dialog.
#pragma once

#include <gtk/gtk.h>

#include "model/editor_types.h"

GtkWidget *create_user_editor_dialog();
// A nonzero direction shows the working copy in the widgets; zero reads the widgets back into it.
void update_edit_user_display(GtkWidget *widget, user_editor_type *editor, int direction);
// Does nothing when direction is zero; otherwise only updates the membership marks while the rows
// still match the registry, and refills the list when they do not.
void update_user_group_clist(GtkWidget *clist, user_editor_type *editor, int direction);

void cb_user_name_entry_changed(GtkEditable *editable, gpointer dialog);
void cb_user_password_entry_changed(GtkEditable *editable, gpointer dialog);
void cb_confirm_user_password_entry_changed(GtkEditable *editable, gpointer dialog);
void cb_uid_manually_checkbutton_toggled(GtkToggleButton *button, gpointer dialog);
void cb_user_account_expire_checkbutton_toggled(GtkToggleButton *button, gpointer dialog);
void cb_password_expire_checkbutton_toggled(GtkToggleButton *button, gpointer dialog);
void cb_create_user_group_checkbutton_toggled(GtkToggleButton *button, gpointer dialog);
void cb_user_primary_group_entry_changed(GtkEditable *editable, gpointer dialog);
void cb_user_group_type_entry_changed(GtkEditable *editable, gpointer dialog);
// Toggles the clicked group's membership; the primary group cannot be removed.
void cb_user_group_clist_select_row(GtkCList *clist, gint row, gint column, GdkEvent *event, gpointer dialog);
void cb_user_group_clist_unselect_row(GtkCList *clist, gint row, gint column, GdkEvent *event, gpointer dialog);
void cb_user_edit_cancel_button_clicked(GtkButton *button, gpointer dialog);
void cb_user_edit_ok_button_clicked(GtkButton *button, gpointer dialog);

// Stores update_user's result for the current working copy in update_result and returns it; 0 when
// there is none.
int run_update_user(void *data);
