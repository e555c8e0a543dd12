// The "Group Properties" dialog.
#pragma once

#include <gtk/gtk.h>

#include "model/editor_types.h"

GtkWidget *create_group_edit_dialog();
void update_edit_group_display(GtkWidget *dialog, group_editor_type *editor, int direction);
void update_editor_group_user_clist(GtkWidget *dialog, group_editor_type *editor, int direction);
// Shows the registry as it is now in the lists of an open editor (member
// lists and, while modifying, the name's drop-down list), keeping every edit
// of the working copy, the name field's included.
void update_group_editor_lists(GtkWidget *dialog, group_editor_type *editor);
// Shows gid in gid_spinbutton: 100 for an unset gid (-1), which reads back
// as 100; any other gid reads back as itself until the value shown changes.
void show_gid(GtkWidget *spin, account_id gid);

void cb_edit_group_name_entry_changed(GtkEditable *editable, gpointer dialog);
void cb_gid_manually_checkbutton_toggled(GtkToggleButton *button, gpointer dialog);
void cb_group_edit_add_button_clicked(GtkButton *button, gpointer dialog);
void cb_group_edit_remove_button_clicked(GtkButton *button, gpointer dialog);
void cb_group_edit_cancel_button_clicked(GtkButton *button, gpointer dialog);
void cb_group_edit_ok_button_clicked(GtkButton *button, gpointer dialog);

int run_update_group(void *data);
