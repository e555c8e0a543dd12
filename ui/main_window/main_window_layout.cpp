// Builds the "User Management" window.
#include "ui/main_window/main_window.h"
#include "conf/i18n.h"

#include "ui/support/accessible.h"
#include "ui/support/clist_find.h"
#include "ui/support/clist_selection.h"
#include "ui/support/clist_sort.h"
#include "ui/support/widget_lookup.h"

namespace {

// One column of a list. The title stays untranslated here (the tables mark it with N_) and
// add_list translates it when it makes the label; width is the column's starting width in pixels.
struct column_spec {
    const char *name;   // registered name of the title label
    const char *title;
    int width;
};

// A scrolled column list of the given columns, packed in page, with its
// titles registered on window.
GtkWidget *add_list(GtkWidget *window, GtkWidget *page, const char *scrolled_name,
                    const char *list_name, const column_spec *columns, int n_columns)
{
    // The scrolled window, not the list, is what gets packed and sized: it asks for 500 by 300,
    // and each scroll bar appears only when the list outgrows it.
    GtkWidget *scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    user_register_widget(window, scrolled_name, scrolled);
    gtk_widget_show(scrolled);
    gtk_box_pack_start(GTK_BOX(page), scrolled, TRUE, TRUE, 0);
    gtk_widget_set_size_request(scrolled, 500, 300);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);

    // n_columns must match the entries of columns, since both loops below read columns[0] to
    // columns[n_columns - 1].
    GtkWidget *clist = gtk_clist_new(n_columns);
    user_register_widget(window, list_name, clist);
    gtk_widget_show(clist);
    gtk_container_add(GTK_CONTAINER(scrolled), clist);
    for (int i = 0; i < n_columns; ++i)
        gtk_clist_set_column_width(GTK_CLIST(clist), i, columns[i].width);
    // Multiple selection lets Delete act on several rows, while set_buttons enables Modify only
    // when exactly one row is selected.
    gtk_clist_set_selection_mode(GTK_CLIST(clist), GTK_SELECTION_MULTIPLE);
    gtk_clist_column_titles_show(GTK_CLIST(clist));

    // Each title is a label of its own, registered under its column's name, and set through
    // user_set_column_title so the accessibility layer also gets it as that column's header.
    for (int i = 0; i < n_columns; ++i) {
        GtkWidget *title = gtk_label_new(_(columns[i].title));
        user_register_widget(window, columns[i].name, title);
        gtk_widget_show(title);
        user_set_column_title(GTK_CLIST(clist), i, title);
    }
    // Column 1 of both lists holds the ids.
    make_clist_sortable(GTK_CLIST(clist), 1);
    // Finding works on column 0, the names, and selects the row it finds.
    enable_clist_find(GTK_CLIST(clist), 0, clist_find_action::select);
    // The handlers only set Modify and Delete from the whole selection.
    enable_fast_select_all(GTK_CLIST(clist));
    // The list is returned so the caller can connect its select_row and unselect_row signals.
    return clist;
}

// Buttons are packed from the end of the row, so the first one added sits rightmost: adding
// Delete, then Modify, then Add reads Add, Modify, Delete from left to right.
GtkWidget *add_button(GtkWidget *window, GtkWidget *row, const char *name, const char *label,
                      GtkAccelGroup *accel_group, bool sensitive, bool shown)
{
    GtkWidget *button = user_make_mnemonic_button(label, accel_group);
    user_register_widget(window, name, button);
    if (shown)
        gtk_widget_show(button);
    gtk_box_pack_end(GTK_BOX(row), button, FALSE, FALSE, 0);
    // Modify and Delete are made insensitive here because the lists start with nothing selected;
    // set_buttons changes them once rows are selected.
    gtk_widget_set_sensitive(button, sensitive);
    gtk_widget_set_can_default(button, TRUE);
    return button;
}

// A notebook parent takes the box as a new page, so pages are numbered in the order add_box is
// called on it; any other parent is a box that packs it expanding and filling.
GtkWidget *add_box(GtkWidget *window, GtkWidget *parent, const char *name, bool vertical)
{
    GtkWidget *box = vertical ? gtk_vbox_new(FALSE, 0) : gtk_hbox_new(FALSE, 0);
    user_register_widget(window, name, box);
    gtk_widget_show(box);
    if (GTK_IS_NOTEBOOK(parent))
        gtk_container_add(GTK_CONTAINER(parent), box);
    else
        gtk_box_pack_start(GTK_BOX(parent), box, TRUE, TRUE, 0);
    return box;
}

// The page must already exist, because it is found by its index; text comes already translated by
// the caller, unlike the column titles.
void set_tab_label(GtkWidget *window, GtkWidget *notebook, int page, const char *name,
                   const char *text, bool shown)
{
    GtkWidget *label = gtk_label_new(text);
    user_register_widget(window, name, label);
    if (shown)
        gtk_widget_show(label);
    gtk_notebook_set_tab_label(GTK_NOTEBOOK(notebook),
                               gtk_notebook_get_nth_page(GTK_NOTEBOOK(notebook), page), label);
}

}  // namespace

// The names registered here are the ones the display code looks up, such as user_clist,
// user_group_notebook and the button names, so renaming one here breaks that lookup. Every signal
// gets the dialog as its data, and the callbacks cast that back with GTK_WIDGET.
GtkWidget *create_user_settings_dialog()
{
    // The accel group collects the mnemonics of every button; it is added to the window at the end
    // and then unreferenced.
    GtkAccelGroup *accel_group = gtk_accel_group_new();

    GtkWidget *dialog = user_make_dialog_window("user_settings_dialog", _("User Management"));

    // This box and the action area come with the dialog rather than being made here, and are
    // registered with user_register_widget_noref.
    GtkWidget *dialog_vbox1 = GTK_DIALOG(dialog)->vbox;
    user_register_widget_noref(dialog, "dialog_vbox1", dialog_vbox1);
    gtk_widget_show(dialog_vbox1);

    GtkWidget *notebook = gtk_notebook_new();
    user_register_widget(dialog, "user_group_notebook", notebook);
    gtk_widget_show(notebook);
    gtk_box_pack_start(GTK_BOX(dialog_vbox1), notebook, TRUE, TRUE, 0);

    // Page 0 is never shown: neither the page nor its tab appears.
    GtkWidget *hidden_page = gtk_vbox_new(FALSE, 0);
    // The hidden page takes index 0, so users are page 1 and groups page 2, the indices
    // update_users_display switches to while filling the lists.
    gtk_container_add(GTK_CONTAINER(notebook), hidden_page);
    set_tab_label(dialog, notebook, 0, "auto_logon_label", _("auto logon"), false);

    // Page 1: users.
    GtkWidget *vbox2 = add_box(dialog, notebook, "vbox2", true);
    // The order must follow user_row_texts, which fills cells 0 to 3 with name, uid, full name and
    // primary group; fill_user_list passes the same count of 4.
    static const column_spec user_columns[] = {
        {"label8", N_("User Name"), 108},
        {"label9", N_("UID"), 94},
        {"label10", N_("Full Name"), 156},
        {"label11", N_("Primary Group"), 80},
    };
    GtkWidget *user_clist = add_list(dialog, vbox2, "scrolledwindow2", "user_clist", user_columns, 4);
    GtkWidget *hbox3 = add_box(dialog, vbox2, "hbox3", false);
    GtkWidget *user_delete_button = add_button(dialog, hbox3, "user_delete_button",
                                               _("      _Delete      "), accel_group, false, true);
    GtkWidget *user_modify_button = add_button(dialog, hbox3, "user_modify_button",
                                               _("   _Modify ...  "), accel_group, false, true);
    GtkWidget *user_add_button = add_button(dialog, hbox3, "user_add_button",
                                            _("     _Add ...    "), accel_group, true, true);
    set_tab_label(dialog, notebook, 1, "user_label", _("User"), true);

    // Page 2: groups.
    GtkWidget *vbox1 = add_box(dialog, notebook, "vbox1", true);
    // The two columns follow group_row_texts, name then gid; in both lists column 1 holds the ids
    // that sorting uses.
    static const column_spec group_columns[] = {
        {"group_list_nme_labe", N_("Group Name"), 263},
        {"group_list_gid_label", N_("GID"), 80},
    };
    GtkWidget *group_clist = add_list(dialog, vbox1, "scrolledwindow1", "group_clist", group_columns, 2);
    GtkWidget *hbox2 = add_box(dialog, vbox1, "hbox2", false);
    GtkWidget *group_delete_button = add_button(dialog, hbox2, "group_delete_button",
                                                _("      _Delete      "), accel_group, false, true);
    GtkWidget *group_modify_button = add_button(dialog, hbox2, "group_modify_button",
                                                _("   _Modify ...  "), accel_group, false, true);
    GtkWidget *group_add_button = add_button(dialog, hbox2, "group_add_button",
                                             _("     _Add ...    "), accel_group, true, true);
    set_tab_label(dialog, notebook, 2, "group_label", _("Group"), true);

    // Action area: Exit, and an OK that exists and is connected but is never shown.
    GtkWidget *dialog_action_area1 = GTK_DIALOG(dialog)->action_area;
    user_register_widget_noref(dialog, "dialog_action_area1", dialog_action_area1);
    gtk_widget_show(dialog_action_area1);
    gtk_container_set_border_width(GTK_CONTAINER(dialog_action_area1), 10);
    // Exit and OK are packed from the end too, so Exit, added first, sits at the right.
    GtkWidget *hbox4 = add_box(dialog, dialog_action_area1, "hbox4", false);
    GtkWidget *cancel_button = add_button(dialog, hbox4, "cancel_button",
                                          _("       _Exit       "), accel_group, true, true);
    // OK is sensitive but never shown, because its shown argument is false, yet its clicked signal
    // is still connected below.
    GtkWidget *ok_button = add_button(dialog, hbox4, "ok_button", _("      _OK      "),
                                      accel_group, true, false);

    // Selecting and unselecting both refresh Modify and Delete from the whole selection, through
    // update_users_buttons.
    g_signal_connect(user_clist, "select_row", G_CALLBACK(cb_user_clist_select_row), dialog);
    g_signal_connect(user_clist, "unselect_row", G_CALLBACK(cb_user_clist_unselect_row), dialog);
    g_signal_connect(user_delete_button, "clicked", G_CALLBACK(cb_user_delete_button_clicked), dialog);
    g_signal_connect(user_modify_button, "clicked", G_CALLBACK(cb_user_modify_button_clicked), dialog);
    g_signal_connect(user_add_button, "clicked", G_CALLBACK(cb_user_add_button_clicked), dialog);
    g_signal_connect(group_clist, "select_row", G_CALLBACK(cb_group_clist_select_row), dialog);
    g_signal_connect(group_clist, "unselect_row", G_CALLBACK(cb_group_clist_unselect_row), dialog);
    g_signal_connect(group_delete_button, "clicked", G_CALLBACK(cb_group_delete_button_clicked), dialog);
    g_signal_connect(group_modify_button, "clicked", G_CALLBACK(cb_group_modify_button_clicked), dialog);
    g_signal_connect(group_add_button, "clicked", G_CALLBACK(cb_group_add_button_clicked), dialog);
    g_signal_connect(cancel_button, "clicked", G_CALLBACK(cb_um_cancel_button_clicked), dialog);
    g_signal_connect(ok_button, "clicked", G_CALLBACK(cb_um_ok_button_clicked), dialog);

    // Without this the mnemonics given to the buttons would not work in this window.
    gtk_window_add_accel_group(GTK_WINDOW(dialog), accel_group);
    g_object_unref(accel_group);  // the window holds it now
    return dialog;
}
