// The "Group Properties" dialog.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>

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

// The name combo's drop-down lists every group.  Up to this many groups it
// is filled as the editor shows a group; past it, only when the list is
// first popped up or stepped through (fill_pending_group_names).
constexpr std::size_t group_names_filled_at_once = 2000;
bool group_names_pending(GtkWidget *combo);
void fill_pending_group_names(GtkWidget *combo);
// The drop-down holds something else than the groups (adding): nothing to fill.
void drop_pending_group_names(GtkWidget *combo);
// Fills a pending drop-down before the combo reacts to a press of its arrow
// button or to a key of its field that pops the list up or steps through it.
gboolean cb_group_name_combo_event(GtkWidget *widget, GdkEvent *event, gpointer combo);

void cb_edit_group_name_entry_changed(GtkEditable *editable, gpointer dialog);
void cb_gid_manually_checkbutton_toggled(GtkToggleButton *button, gpointer dialog);
void cb_group_edit_add_button_clicked(GtkButton *button, gpointer dialog);
void cb_group_edit_remove_button_clicked(GtkButton *button, gpointer dialog);
void cb_group_edit_cancel_button_clicked(GtkButton *button, gpointer dialog);
void cb_group_edit_ok_button_clicked(GtkButton *button, gpointer dialog);

int run_update_group(void *data);
