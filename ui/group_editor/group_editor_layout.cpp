// Builds the _("Group Properties") dialog; its behaviour is in the other files
// of this folder.
#include "ui/group_editor/group_editor.h"
#include "conf/i18n.h"

#include "ui/support/accessible.h"
#include "ui/support/clist_find.h"
#include "ui/support/clist_selection.h"
#include "ui/support/spin_value.h"
#include "ui/support/widget_lookup.h"

namespace {

// Every widget of the dialog is shown as soon as it is made.
GtkWidget *shown(GtkWidget *widget)
{
    gtk_widget_show(widget);
    return widget;
}

// Builds one of the two single-column name lists and registers it under list_name.
// update_editor_group_user_clist and the Add and Remove handlers find it by that name, so both
// names must stay as they are. The title is a registered label put in as the column's title widget
// rather than plain text.
GtkWidget *member_list(GtkWidget *dialog, const char *list_name, const char *title_name,
                       const char *title)
{
    GtkWidget *clist = shown(gtk_clist_new(1));
    user_register_widget(dialog, list_name, clist);
    gtk_clist_set_column_width(GTK_CLIST(clist), 0, 80);
    // Several rows can be selected at once: Add and Remove read every selected row's column-0 text
    // through get_clist_selection_texts and move all of those names in one click.
    gtk_clist_set_selection_mode(GTK_CLIST(clist), GTK_SELECTION_MULTIPLE);
    gtk_clist_column_titles_show(GTK_CLIST(clist));
    enable_clist_find(GTK_CLIST(clist), 0, clist_find_action::select);
    enable_fast_select_all(GTK_CLIST(clist));  // no handler of its own

    GtkWidget *label = shown(gtk_label_new(title));
    user_register_widget(dialog, title_name, label);
    user_set_column_title(GTK_CLIST(clist), 0, label);
    return clist;
}

// Scrolled holder for one name list, registered under name. The 120 by 160 size request is its
// smallest size, and the automatic policies show a scrollbar only once the list of users outgrows
// that area.
GtkWidget *list_window(GtkWidget *dialog, const char *name)
{
    GtkWidget *scrolled = shown(gtk_scrolled_window_new(nullptr, nullptr));
    user_register_widget(dialog, name, scrolled);
    gtk_widget_set_size_request(scrolled, 120, 160);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    return scrolled;
}

// Empty label, aligned left and vertically centred, that is packed to expand and so only takes up
// space.
GtkWidget *spacer_label(GtkWidget *dialog, const char *name)
{
    GtkWidget *label = shown(gtk_label_new(""));
    user_register_widget(dialog, name, label);
    gtk_misc_set_alignment(GTK_MISC(label), 0, 0.5);
    return label;
}

// Makes a mnemonic button whose underscored letter is bound through accel, shown and registered
// under name for the lookups of the other files.
GtkWidget *button(GtkWidget *dialog, const char *name, const char *label, GtkAccelGroup *accel)
{
    GtkWidget *b = shown(user_make_mnemonic_button(label, accel));
    user_register_widget(dialog, name, b);
    return b;
}

}  // namespace

// Builds the dialog but does not show the window itself. The caller fills it from the working copy
// with update_edit_group_display and then presents it, while every child is shown as it is made.
// Each widget is registered under a name that the display and handler files look up, so changing a
// name here breaks their lookups silently: user_lookup_widget then yields null and those steps are
// skipped.
GtkWidget *create_group_edit_dialog()
{
    // Collects the mnemonic keys of Add, Remove, Cancel and OK. It is attached to the window only
    // at the end, after every button that uses it exists.
    GtkAccelGroup *accel = gtk_accel_group_new();

    GtkWidget *dialog = user_make_dialog_window("group_edit_dialog", _("Group Properties"));

    // vbox5 and the action area at 595 belong to the GtkDialog itself rather than being made here,
    // which is why they are registered through the noref variant.
    GtkWidget *vbox5 = shown(GTK_DIALOG(dialog)->vbox);
    user_register_widget_noref(dialog, "vbox5", vbox5);

    GtkWidget *vbox7 = shown(gtk_vbox_new(FALSE, 0));
    user_register_widget(dialog, "vbox7", vbox7);
    gtk_box_pack_start(GTK_BOX(vbox5), vbox7, TRUE, TRUE, 0);

    GtkWidget *hbox11 = shown(gtk_hbox_new(FALSE, 4));
    user_register_widget(dialog, "hbox11", hbox11);
    gtk_box_pack_start(GTK_BOX(vbox7), hbox11, TRUE, TRUE, 0);
    gtk_container_set_border_width(GTK_CONTAINER(hbox11), 4);

    GtkWidget *label49 = shown(gtk_label_new(_("Group Name:")));
    user_register_widget(dialog, "label49", label49);
    gtk_box_pack_start(GTK_BOX(hbox11), label49, FALSE, FALSE, 0);

    GtkWidget *combo = shown(gtk_combo_new());
    user_register_widget(dialog, "group_name_combo", combo);
    // Names are case-sensitive: matched without case, the combo would turn
    // a typed "WHEEL" or the name "Wheel" into the listed "wheel".
    gtk_combo_set_case_sensitive(GTK_COMBO(combo), TRUE);
    gtk_box_pack_start(GTK_BOX(hbox11), combo, TRUE, TRUE, 0);

    // The combo's own entry is the name field. The display code reads and writes the name through
    // it, and its "changed" signal may switch the edited group when a name is picked from the
    // drop-down.
    GtkWidget *name_entry = shown(GTK_COMBO(combo)->entry);
    user_register_widget(dialog, "edit_group_name_entry", name_entry);
    user_label_widget(label49, name_entry);

    // Toggling it turns the gid spin button's sensitivity on or off through
    // cb_gid_manually_checkbutton_toggled.
    GtkWidget *gid_check = shown(gtk_check_button_new_with_label(_("Specify group ID manually")));
    user_register_widget(dialog, "gid_manually_checkbutton", gid_check);
    gtk_box_pack_start(GTK_BOX(vbox7), gid_check, FALSE, FALSE, 0);

    GtkWidget *hbox12 = shown(gtk_hbox_new(FALSE, 0));
    user_register_widget(dialog, "hbox12", hbox12);
    gtk_box_pack_start(GTK_BOX(vbox7), hbox12, TRUE, TRUE, 2);

    // Every gid the system can hold.  Page size 0: GTK 2 warns about any
    // other page size on a spin button, and a page size would keep the value
    // below the upper end.
    GtkObject *gid_adjustment = gtk_adjustment_new(500, 0, static_cast<double>(max_account_id), 1, 10, 0);
    // Climb rate 1 and 0 digits, so only whole gids are shown; it starts at 500 until show_gid
    // writes the edited group's gid (or 100 for a new group). It stays insensitive until the check
    // button is on or update_edit_group_display finds manually_gid set.
    GtkWidget *gid_spin = shown(gtk_spin_button_new(GTK_ADJUSTMENT(gid_adjustment), 1, 0));
    user_register_widget(dialog, "gid_spinbutton", gid_spin);
    gtk_box_pack_end(GTK_BOX(hbox12), gid_spin, FALSE, FALSE, 7);
    gtk_widget_set_size_request(gid_spin, id_spin_width, -1);
    gtk_widget_set_sensitive(gid_spin, FALSE);

    // The leading spaces pad the label so that, packed from the end, GID and its spin button sit
    // toward the right of the row.
    GtkWidget *label51 = shown(gtk_label_new(_("                         GID:")));
    user_register_widget(dialog, "label51", label51);
    gtk_box_pack_end(GTK_BOX(hbox12), label51, FALSE, FALSE, 0);
    gtk_label_set_justify(GTK_LABEL(label51), GTK_JUSTIFY_RIGHT);
    user_label_widget(label51, gid_spin);

    GtkWidget *frame2 = shown(gtk_frame_new(_("Select users to join group")));
    user_register_widget(dialog, "frame2", frame2);
    gtk_box_pack_start(GTK_BOX(vbox7), frame2, TRUE, TRUE, 0);
    gtk_container_set_border_width(GTK_CONTAINER(frame2), 8);

    // One row, three columns: other users in column 0, the Add and Remove column in 1, members in
    // 2. The lists expand and fill both ways, the middle column fills only vertically.
    GtkWidget *table2 = shown(gtk_table_new(1, 3, FALSE));
    user_register_widget(dialog, "table2", table2);
    gtk_container_add(GTK_CONTAINER(frame2), table2);
    gtk_container_set_border_width(GTK_CONTAINER(table2), 4);
    gtk_table_set_row_spacings(GTK_TABLE(table2), 3);
    gtk_table_set_col_spacings(GTK_TABLE(table2), 4);

    const auto fill_both = static_cast<GtkAttachOptions>(GTK_EXPAND | GTK_FILL);

    GtkWidget *vbox8 = shown(gtk_vbox_new(FALSE, 5));
    user_register_widget(dialog, "vbox8", vbox8);
    gtk_table_attach(GTK_TABLE(table2), vbox8, 1, 2, 0, 1, fill_both, GTK_FILL, 0, 0);

    // The expanding empty labels above and below keep Add and Remove
    // vertically centred between the two lists.
    gtk_box_pack_start(GTK_BOX(vbox8), spacer_label(dialog, "label55"), TRUE, TRUE, 0);
    // Add moves the names selected in the left list into the working copy; Remove moves them back,
    // refusing a user whose primary group this is.
    GtkWidget *add = button(dialog, "group_edit_add_button", _(" _Add >> "), accel);
    gtk_box_pack_start(GTK_BOX(vbox8), add, FALSE, FALSE, 0);
    GtkWidget *remove = button(dialog, "group_edit_remove_button", _(" << _Remove "), accel);
    gtk_box_pack_start(GTK_BOX(vbox8), remove, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vbox8), spacer_label(dialog, "label75"), TRUE, TRUE, 0);

    GtkWidget *scrolled5 = list_window(dialog, "scrolledwindow5");
    gtk_table_attach(GTK_TABLE(table2), scrolled5, 0, 1, 0, 1, fill_both, GTK_FILL, 0, 0);
    gtk_container_add(GTK_CONTAINER(scrolled5),
                      member_list(dialog, "user_system_clist", "label76", _("other users:")));

    GtkWidget *scrolled6 = list_window(dialog, "scrolledwindow6");
    gtk_table_attach(GTK_TABLE(table2), scrolled6, 2, 3, 0, 1, fill_both, GTK_FILL, 0, 0);
    gtk_container_add(GTK_CONTAINER(scrolled6),
                      member_list(dialog, "user_group_clist", "label77", _("users of group:")));

    // The dialog's built-in action area, holding hbox9 with the two closing buttons.
    GtkWidget *hbox8 = shown(GTK_DIALOG(dialog)->action_area);
    user_register_widget_noref(dialog, "hbox8", hbox8);
    gtk_container_set_border_width(GTK_CONTAINER(hbox8), 10);

    GtkWidget *hbox9 = shown(gtk_hbox_new(FALSE, 0));
    user_register_widget(dialog, "hbox9", hbox9);
    gtk_box_pack_end(GTK_BOX(hbox8), hbox9, TRUE, TRUE, 0);

    // Packed at the end: Cancel at the right edge, OK to its left.
    GtkWidget *cancel = button(dialog, "group_edit_cancel_button", _("      _Cancel      "), accel);
    gtk_box_pack_end(GTK_BOX(hbox9), cancel, FALSE, FALSE, 0);
    gtk_widget_set_can_default(cancel, TRUE);

    GtkWidget *ok = button(dialog, "group_edit_ok_button", _("   _OK  "), accel);
    gtk_box_pack_end(GTK_BOX(hbox9), ok, FALSE, FALSE, 0);
    // OK starts disabled. show_name and the name field's change handler enable it only while the
    // name is not empty.
    gtk_widget_set_sensitive(ok, FALSE);
    gtk_widget_set_can_default(ok, TRUE);
    // Enter in the name keeps opening the combo's list of names, as it does
    // in every combo.
    user_editor_keys(dialog, ok, cancel, {gid_spin});

    // Signals are connected only once every widget exists, because the handlers look up other
    // widgets by name. The "changed" handler is muted while is_disable_group_name_changed is set.
    g_signal_connect(name_entry, "changed", G_CALLBACK(cb_edit_group_name_entry_changed), dialog);
    // "event" comes before the combo's own press and key handlers.
    g_signal_connect(GTK_COMBO(combo)->button, "event", G_CALLBACK(cb_group_name_combo_event), combo);
    // The arrow button and the entry both pass the combo as data, so a drop-down still marked
    // pending is filled before either one pops it up or steps through it.
    g_signal_connect(name_entry, "event", G_CALLBACK(cb_group_name_combo_event), combo);
    g_signal_connect(gid_check, "toggled", G_CALLBACK(cb_gid_manually_checkbutton_toggled), dialog);
    g_signal_connect(add, "clicked", G_CALLBACK(cb_group_edit_add_button_clicked), dialog);
    g_signal_connect(remove, "clicked", G_CALLBACK(cb_group_edit_remove_button_clicked), dialog);
    g_signal_connect(cancel, "clicked", G_CALLBACK(cb_group_edit_cancel_button_clicked), dialog);
    g_signal_connect(ok, "clicked", G_CALLBACK(cb_group_edit_ok_button_clicked), dialog);

    gtk_window_add_accel_group(GTK_WINDOW(dialog), accel);
    g_object_unref(accel);  // the window holds it now
    return dialog;
}
