// Building the _("User Properties") dialog: every widget is named and kept in
// the window's named-widget table; the handlers find them by those names.
#include "ui/user_editor/user_editor.h"

#include "conf/i18n.h"

#include "ui/support/accessible.h"
#include "ui/support/clist_find.h"
#include "ui/support/spin_value.h"
#include "ui/support/widget_lookup.h"

namespace {

// Builds the user editor dialog: a two-page notebook (user details, then group permissions) above
// an OK/Cancel action area. Each builder creates its widgets through named() or named_hidden(),
// which register them on the dialog under a fixed name. Later steps, and the handlers, fetch those
// widgets back with g_object_get_data on the dialog using the same names.
// create_user_editor_dialog builds both pages first, then build_buttons, which looks up five
// page-0 inputs by name, then connect_handlers, which looks up every widget it wires. Each handler
// is connected with the dialog as its user data.
constexpr auto expand_fill = static_cast<GtkAttachOptions>(GTK_EXPAND | GTK_FILL);
constexpr auto fill_only = GTK_FILL;
// A zero option set means the child neither grows nor fills its cell and keeps its natural size.
constexpr auto no_options = static_cast<GtkAttachOptions>(0);

// Registers widget under name on the dialog and shows it.
GtkWidget *named(GtkWidget *dialog, const char *name, GtkWidget *widget)
{
    // The name is how build_buttons and connect find the widget again through g_object_get_data on
    // the dialog, so it must match, letter for letter, the name those lookups pass.
    user_register_widget(dialog, name, widget);
    gtk_widget_show(widget);
    return widget;
}

// Registers widget under name but leaves it hidden: it keeps its value and
// its handlers, the administrator never sees it.
GtkWidget *named_hidden(GtkWidget *dialog, const char *name, GtkWidget *widget)
{
    // The only difference from named() is the missing gtk_widget_show. A child stays hidden even
    // when its parent is shown, and a hidden container hides children that were shown through
    // named().
    user_register_widget(dialog, name, widget);
    return widget;
}

// One cell (column, row) of a table, no padding.
void attach(GtkWidget *table, GtkWidget *child, guint column, guint row, GtkAttachOptions x,
            GtkAttachOptions y)
{
    // Spans exactly one column and one row, with no padding: column 1, row 6 becomes left 1, right
    // 2, top 6, bottom 7.
    gtk_table_attach(GTK_TABLE(table), child, column, column + 1, row, row + 1, x, y, 0, 0);
}

GtkWidget *right_label(const char *text)
{
    GtkWidget *label = gtk_label_new(text);
    // Justification only arranges the lines of a multi-line text. The 0.0 x alignment below puts
    // the label at the left of its cell, and 0.5 centres it vertically.
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_RIGHT);
    gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.5);
    return label;
}

GtkWidget *left_label(const char *text)
{
    GtkWidget *label = gtk_label_new(text);
    // Also used with empty text as filler in column 0 for rows whose control has no caption.
    gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.5);
    return label;
}

// A spin button with its own adjustment (step 1, page 10), 0 digits, 60
// pixels wide, insensitive until the editor enables it.
GtkWidget *spin_button(double value, double lower, double upper)
{
    // Page size 0: GTK 2 warns about (and ignores) any other page size on a
    // spin button.
    GtkObject *adjustment = gtk_adjustment_new(value, lower, upper, 1, 10, 0);
    // With a climb rate of 1 and 0 digits, values show as whole numbers. The arrows step by 1 and
    // Page Up/Down by 10, so 90 becomes 100 after one Page Up.
    GtkWidget *spin = gtk_spin_button_new(GTK_ADJUSTMENT(adjustment), 1, 0);
    // The 60-pixel width is a default: build_uid_box overrides it with id_spin_width right after
    // creation.
    gtk_widget_set_size_request(spin, 60, -1);
    gtk_widget_set_sensitive(spin, FALSE);
    return spin;
}

GtkWidget *hseparator(GtkWidget *dialog, const char *name)
{
    // build_user_page places one pair in each of rows 5 and 10, one separator per column, so the
    // rule crosses both the caption and the control column.
    return named(dialog, name, gtk_hseparator_new());
}

// Row 2 of page 0: the uid check button over "UID:" and its spin button.
GtkWidget *build_uid_box(GtkWidget *dialog)
{
    // vbox10 stacks the check button above hbox6; only hbox6 takes extra height (TRUE, TRUE
    // below).
    GtkWidget *vbox10 = named(dialog, "vbox10", gtk_vbox_new(FALSE, 0));

    GtkWidget *manually = named(dialog, "uid_manually_checkbutton",
                                gtk_check_button_new_with_label(_("Specify user ID manually")));
    gtk_box_pack_start(GTK_BOX(vbox10), manually, FALSE, FALSE, 0);
    // Insensitive at creation, like the uid spin button it sits above.
    gtk_widget_set_sensitive(manually, FALSE);

    GtkWidget *hbox6 = named(dialog, "hbox6", gtk_hbox_new(FALSE, 0));
    gtk_box_pack_start(GTK_BOX(vbox10), hbox6, TRUE, TRUE, 0);

    GtkWidget *label29 = named(dialog, "label29", left_label(""));
    // Packed at the end first, so label29 is the rightmost child and, with expand TRUE, absorbs
    // the spare width. uid and label19 are packed at the end after it and line up leftwards,
    // giving "UID:" [spin] [label29].
    gtk_box_pack_end(GTK_BOX(hbox6), label29, TRUE, TRUE, 0);

    // Every uid the system can hold; wide enough to show ten digits.
    GtkWidget *uid = named(dialog, "uid_spinbutton", spin_button(500, 0, static_cast<double>(max_account_id)));
    // Replaces the 60-pixel width that spin_button set.
    gtk_widget_set_size_request(uid, id_spin_width, -1);
    gtk_box_pack_end(GTK_BOX(hbox6), uid, FALSE, FALSE, 0);

    GtkWidget *label19 = gtk_label_new(_("                    UID:"));
    gtk_label_set_justify(GTK_LABEL(label19), GTK_JUSTIFY_RIGHT);
    gtk_box_pack_end(GTK_BOX(hbox6), named(dialog, "label19", label19), FALSE, FALSE, 0);
    // Pairs label19 with the spin button it captions, as every labelled row in this file does.
    user_label_widget(label19, uid);
    return vbox10;
}

// Row 4 of page 0: the account-expiry controls, built but never shown.
GtkWidget *build_account_expiry_box(GtkWidget *dialog)
{
    // vbox11, hbox13 and the empty label61 are shown, but every other child goes through
    // named_hidden. Row 4 therefore holds shown containers and an empty label, while its controls
    // stay hidden.
    GtkWidget *vbox11 = named(dialog, "vbox11", gtk_vbox_new(FALSE, 0));

    GtkWidget *enable = named_hidden(dialog, "user_account_expire_checkbutton",
                                     gtk_check_button_new_with_label(_("Enable account expiration")));
    gtk_box_pack_start(GTK_BOX(vbox11), enable, FALSE, FALSE, 0);

    GtkWidget *hbox13 = named(dialog, "hbox13", gtk_hbox_new(FALSE, 0));
    gtk_box_pack_start(GTK_BOX(vbox11), hbox13, TRUE, TRUE, 0);

    GtkBox *box = GTK_BOX(hbox13);
    // The ranges are day 1–31, month 1–12 and year 1800–3000, starting at 1, 1 and 2004.
    GtkWidget *day = named_hidden(dialog, "user_account_expire_day_spinbutton", spin_button(1, 1, 31));
    GtkWidget *month = named_hidden(dialog, "user_account_expire_month_spinbutton", spin_button(1, 1, 12));
    GtkWidget *year = named_hidden(dialog, "user_account_expire_year_spinbutton", spin_button(2004, 1800, 3000));
    // Packing order sets the left-to-right order. label61 goes to the far right; day, " - ",
    // month, " - " and year are packed at the end, so each lands to the left of the one before.
    // label60, packed from the start, is the left pad. The result reads label60, year, " - ",
    // month, " - ", day, label61.
    gtk_box_pack_end(box, named(dialog, "label61", gtk_label_new("")), TRUE, TRUE, 0);
    gtk_box_pack_end(box, day, FALSE, FALSE, 0);
    gtk_box_pack_end(box, named_hidden(dialog, "label59", gtk_label_new(" - ")), FALSE, FALSE, 0);
    gtk_box_pack_end(box, month, FALSE, FALSE, 0);
    gtk_box_pack_start(box, named_hidden(dialog, "label60", gtk_label_new("               ")), FALSE,
                       FALSE, 0);
    gtk_box_pack_end(box, named_hidden(dialog, "label58", gtk_label_new(" - ")), FALSE, FALSE, 0);
    gtk_box_pack_end(box, year, FALSE, FALSE, 0);
    // No label stands next to these three: their names are what they hold.
    user_name_widget(year, _("Account expiry year"));
    user_name_widget(month, _("Account expiry month"));
    user_name_widget(day, _("Account expiry day"));
    return vbox11;
}

// Row 9 of page 0: the password-ageing block, hidden as a whole.
GtkWidget *build_password_ageing_box(GtkWidget *dialog)
{
    // Unlike vbox11, this box itself is hidden. Its children are still shown through named(), so
    // showing vbox12 alone would reveal the check button and all four rows at once.
    GtkWidget *vbox12 = named_hidden(dialog, "vbox12", gtk_vbox_new(FALSE, 0));

    GtkWidget *enable = named(dialog, "password_expire_checkbutton",
                              gtk_check_button_new_with_label(_("Enable Password Expiration")));
    gtk_box_pack_start(GTK_BOX(vbox12), enable, FALSE, FALSE, 0);

    GtkWidget *table3 = named(dialog, "table3", gtk_table_new(4, 3, FALSE));
    gtk_box_pack_start(GTK_BOX(vbox12), table3, TRUE, TRUE, 0);

    // Describes one table row per ageing value: the pad label's name, the caption label's name,
    // the caption text, the spin button's name and its starting value.
    struct ageing_row {
        const char *pad_name;
        const char *label_name;
        const char *text;
        const char *spin_name;
        double value;
    };
    // N_ only marks these texts for translation; _(r.text) in the loop translates them each time
    // the dialog is built.
    static const ageing_row rows[] = {
        {"label65", "label69", N_("Days before change allowed:"), "days_before_spinbutton", 1},
        {"label66", "label70", N_("Days before change required:"), "days_after_spinbutton", 90},
        {"label67", "label71", N_("Days warning before change:"), "days_warning_spinbutton", 7},
        {"label68", "label72", N_("Days before account inactive:"), "days_disable_spinbutton", 0},
    };
    guint row = 0;
    // The row index follows array order, so days_before lands in row 0 and days_disable in row 3
    // of the 4-row table. Column 0 holds a blank pad label, column 1 the caption and column 2 the
    // spin button (range 0–1000, for example starting at 90 for days_after).
    for (const ageing_row &r : rows) {
        attach(table3, named(dialog, r.pad_name, gtk_label_new("               ")), 0, row, fill_only,
               no_options);
        GtkWidget *label = named(dialog, r.label_name, right_label(_(r.text)));
        GtkWidget *spin = named(dialog, r.spin_name, spin_button(r.value, 0, 1000));
        attach(table3, label, 1, row, fill_only, no_options);
        attach(table3, spin, 2, row, fill_only, no_options);
        user_label_widget(label, spin);
        ++row;
    }
    return vbox12;
}

// Page 0, "User": name, ids, lock, passwords, primary group.
GtkWidget *build_user_page(GtkWidget *dialog)
{
    // 13 rows by 2 columns: each of rows 0–12 is used once below. Column 0 holds captions or blank
    // placeholders, and column 1 holds the controls.
    GtkWidget *table1 = named(dialog, "table1", gtk_table_new(13, 2, FALSE));
    gtk_container_set_border_width(GTK_CONTAINER(table1), 9);
    gtk_table_set_row_spacings(GTK_TABLE(table1), 8);

    GtkWidget *name_label = named(dialog, "label14", right_label(_("         User Name:")));
    GtkWidget *name = named(dialog, "user_name_entry", gtk_entry_new());
    attach(table1, name_label, 0, 0, no_options, no_options);
    // expand_fill horizontally lets the entries widen with the dialog, while no_options keeps the
    // captions at natural size.
    attach(table1, name, 1, 0, expand_fill, no_options);
    user_label_widget(name_label, name);

    GtkWidget *full_name_label = named(dialog, "label15", right_label(_("          Full Name:")));
    GtkWidget *full_name = named(dialog, "full_user_name_entry", gtk_entry_new());
    attach(table1, full_name_label, 0, 1, no_options, no_options);
    attach(table1, full_name, 1, 1, expand_fill, no_options);
    user_label_widget(full_name_label, full_name);

    // Rows 2, 3, 4, 8, 9 and 12 have no caption, so an empty named label fills column 0 in each.
    attach(table1, named(dialog, "label20", left_label("")), 0, 2, fill_only, no_options);
    // Only this row's control may take extra height (expand_fill vertically).
    attach(table1, build_uid_box(dialog), 1, 2, fill_only, expand_fill);

    attach(table1, named(dialog, "label21", left_label("")), 0, 3, fill_only, no_options);
    attach(table1, named(dialog, "user_enable_checkbutton", gtk_check_button_new_with_label(_("User account is locked"))),
           1, 3, fill_only, no_options);

    attach(table1, named(dialog, "label57", left_label("")), 0, 4, fill_only, no_options);
    attach(table1, build_account_expiry_box(dialog), 1, 4, fill_only, fill_only);

    attach(table1, hseparator(dialog, "hseparator1"), 0, 5, fill_only, expand_fill);
    attach(table1, hseparator(dialog, "hseparator2"), 1, 5, fill_only, fill_only);

    GtkWidget *password = named(dialog, "user_password_entry", gtk_entry_new());
    // Visibility FALSE masks the typed characters, as for the confirm entry below.
    gtk_entry_set_visibility(GTK_ENTRY(password), FALSE);
    GtkWidget *password_label = named(dialog, "label16", right_label(_("          Password:")));
    attach(table1, password_label, 0, 6, no_options, no_options);
    attach(table1, password, 1, 6, expand_fill, no_options);
    user_label_widget(password_label, password);

    GtkWidget *confirm = named(dialog, "confirm_user_password_entry", gtk_entry_new());
    gtk_entry_set_visibility(GTK_ENTRY(confirm), FALSE);
    GtkWidget *confirm_label = named(dialog, "label17", right_label(_("Confirm Pawword:")));
    attach(table1, confirm_label, 0, 7, no_options, no_options);
    attach(table1, confirm, 1, 7, expand_fill, no_options);
    user_label_widget(confirm_label, confirm);

    attach(table1, named(dialog, "label62", left_label("")), 0, 8, fill_only, no_options);
    attach(table1,
           named(dialog, "password_last_update_label", left_label(_("User last changed password on: 2004-2-5"))),
           1, 8, fill_only, no_options);

    attach(table1, named(dialog, "label64", left_label("")), 0, 9, fill_only, no_options);
    // The whole block is placed in row 9 even though vbox12 is hidden, so the row keeps its cell
    // in the table.
    attach(table1, build_password_ageing_box(dialog), 1, 9, fill_only, fill_only);

    attach(table1, hseparator(dialog, "hseparator3"), 0, 10, fill_only, expand_fill);
    attach(table1, hseparator(dialog, "hseparator4"), 1, 10, fill_only, fill_only);

    GtkWidget *group_label = named(dialog, "label18", right_label(_("    Primary Group:")));
    attach(table1, group_label, 0, 11, no_options, no_options);
    GtkWidget *combo = named(dialog, "primary_group_combo", gtk_combo_new());
    attach(table1, combo, 1, 11, expand_fill, no_options);
    // Group names are case-sensitive: "Staff" must not show as "staff".
    gtk_combo_set_case_sensitive(GTK_COMBO(combo), TRUE);
    // The primary group is picked from the user's own groups, never typed.
    GtkWidget *combo_entry = named(dialog, "primary_group_entry", GTK_COMBO(combo)->entry);
    gtk_editable_set_editable(GTK_EDITABLE(combo_entry), FALSE);
    // The inner entry is registered as primary_group_entry because connect_handlers attaches the
    // changed handler to it, not to the combo.
    user_label_widget(group_label, combo_entry);

    attach(table1, named(dialog, "label23", left_label("")), 0, 12, fill_only, no_options);
    GtkWidget *private_group = named(dialog, "create_user_group_checkbutton",
                                     gtk_check_button_new_with_label(_("Create a private group for user")));
    // Insensitive at creation, like the uid check button.
    gtk_widget_set_sensitive(private_group, FALSE);
    attach(table1, private_group, 1, 12, fill_only, no_options);
    return table1;
}

// Page 1, _("Permissions"): administrator box and the group list by group type.
GtkWidget *build_permissions_page(GtkWidget *dialog)
{
    // vbox3 stacks the administrator check button, at natural height, over frame1, which takes all
    // the remaining space.
    GtkWidget *vbox3 = named(dialog, "vbox3", gtk_vbox_new(FALSE, 0));
    gtk_container_set_border_width(GTK_CONTAINER(vbox3), 5);

    gtk_box_pack_start(GTK_BOX(vbox3),
                       named(dialog, "user_root_checkbutton", gtk_check_button_new_with_label(_("User is administrator"))),
                       FALSE, FALSE, 0);

    GtkWidget *frame1 = named(dialog, "frame1", gtk_frame_new(_("Grant group permision to user")));
    gtk_container_set_border_width(GTK_CONTAINER(frame1), 7);
    gtk_box_pack_start(GTK_BOX(vbox3), frame1, TRUE, TRUE, 0);

    GtkWidget *vbox4 = named(dialog, "vbox4", gtk_vbox_new(FALSE, 7));
    gtk_container_add(GTK_CONTAINER(frame1), vbox4);

    GtkWidget *hbox7 = named(dialog, "hbox7", gtk_hbox_new(FALSE, 0));
    gtk_box_pack_start(GTK_BOX(vbox4), hbox7, TRUE, TRUE, 0);
    GtkWidget *type_label = named(dialog, "label24", gtk_label_new(_("Choose group type:")));
    gtk_box_pack_start(GTK_BOX(hbox7), type_label, FALSE, FALSE, 4);

    GtkWidget *type_combo = named(dialog, "user_group_type_combo", gtk_combo_new());
    gtk_box_pack_start(GTK_BOX(hbox7), type_combo, TRUE, TRUE, 4);
    // Starts from an empty list. g_list_append returns the head, so each result has to be stored
    // back.
    GList *types = nullptr;
    types = g_list_append(types, const_cast<char *>(_("Normal User Group")));
    types = g_list_append(types, const_cast<char *>(_("System Group")));
    types = g_list_append(types, const_cast<char *>(_("Applet Group")));
    gtk_combo_set_popdown_strings(GTK_COMBO(type_combo), types);  // copies the strings
    // Frees only the list links; the strings came from _() and are not owned here.
    g_list_free(types);
    GtkWidget *type_entry = named(dialog, "user_group_type_entry", GTK_COMBO(type_combo)->entry);
    gtk_editable_set_editable(GTK_EDITABLE(type_entry), FALSE);
    // Preselects the first of the three types, in the order they were appended.
    gtk_entry_set_text(GTK_ENTRY(type_entry), _("Normal User Group"));
    user_label_widget(type_label, type_entry);

    GtkWidget *scrolled = named(dialog, "scrolledwindow3", gtk_scrolled_window_new(nullptr, nullptr));
    // The 450 by 350 request fixes the list area's minimum size; scroll bars appear only when the
    // list outgrows it.
    gtk_widget_set_size_request(scrolled, 450, 350);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_box_pack_start(GTK_BOX(vbox4), scrolled, TRUE, TRUE, 0);

    // Three columns, 80, 183 and 80 pixels wide, titled Selected, Group and GID. The titles are
    // named labels, so they can be looked up like any other widget.
    GtkWidget *clist = named(dialog, "user_group_clist", gtk_clist_new(3));
    gtk_container_add(GTK_CONTAINER(scrolled), clist);
    gtk_container_set_border_width(GTK_CONTAINER(clist), 6);
    gtk_clist_set_column_width(GTK_CLIST(clist), 0, 80);
    gtk_clist_set_column_width(GTK_CLIST(clist), 1, 183);
    gtk_clist_set_column_width(GTK_CLIST(clist), 2, 80);
    gtk_clist_column_titles_show(GTK_CLIST(clist));
    user_set_column_title(GTK_CLIST(clist), 0, named(dialog, "label26", gtk_label_new(_("Selected"))));
    user_set_column_title(GTK_CLIST(clist), 1, named(dialog, "label27", gtk_label_new(_("Group"))));
    user_set_column_title(GTK_CLIST(clist), 2, named(dialog, "label28", gtk_label_new(_("GID"))));
    // Selecting a row here toggles the membership: a search only moves the
    // focus row, which Space then toggles.
    enable_clist_find(GTK_CLIST(clist), 1, clist_find_action::focus);
    return vbox3;
}

// Action area: OK stands left of Cancel; both react to Alt + their letter.
void build_buttons(GtkWidget *dialog, GtkAccelGroup *accel_group)
{
    // The action area, like the vbox in create_user_editor_dialog, comes with the GtkDialog
    // itself. It is registered with user_register_widget_noref rather than named(), and
    // gtk_widget_set_name gives it the same name for style matching.
    GtkWidget *area = GTK_DIALOG(dialog)->action_area;
    gtk_widget_set_name(area, "dialog_action_area2");
    user_register_widget_noref(dialog, "dialog_action_area2", area);
    gtk_widget_show(area);
    gtk_container_set_border_width(GTK_CONTAINER(area), 10);

    GtkWidget *hbox5 = named(dialog, "hbox5", gtk_hbox_new(FALSE, 0));
    // hbox5 fills the action area. Buttons packed at its end line up right to left, so Cancel,
    // packed first, ends up rightmost.
    gtk_box_pack_end(GTK_BOX(area), hbox5, TRUE, TRUE, 0);

    GtkWidget *cancel = named(dialog, "user_edit_cancel_button",
                              user_make_mnemonic_button(_("      _Cancel      "), accel_group));
    gtk_box_pack_end(GTK_BOX(hbox5), cancel, FALSE, FALSE, 0);
    // GTK_CAN_DEFAULT lets either button become the dialog's default.
    GTK_WIDGET_SET_FLAGS(cancel, GTK_CAN_DEFAULT);

    GtkWidget *ok = named(dialog, "user_edit_ok_button", user_make_mnemonic_button(_("   _OK  "), accel_group));
    gtk_box_pack_end(GTK_BOX(hbox5), ok, FALSE, FALSE, 0);
    GTK_WIDGET_SET_FLAGS(ok, GTK_CAN_DEFAULT);
    gtk_widget_set_sensitive(ok, FALSE);

    // Looks up the five page-0 inputs by name: user name, full name, uid, password and
    // confirmation. build_user_page must already have run, since an unregistered name yields NULL
    // here.
    user_editor_keys(dialog, ok, cancel,
                     {GTK_WIDGET(g_object_get_data(G_OBJECT(dialog), "user_name_entry")),
                      GTK_WIDGET(g_object_get_data(G_OBJECT(dialog), "full_user_name_entry")),
                      GTK_WIDGET(g_object_get_data(G_OBJECT(dialog), "uid_spinbutton")),
                      GTK_WIDGET(g_object_get_data(G_OBJECT(dialog), "user_password_entry")),
                      GTK_WIDGET(g_object_get_data(G_OBJECT(dialog), "confirm_user_password_entry"))});
}

void connect(GtkWidget *dialog, const char *widget_name, const char *signal, GCallback handler)
{
    // The widget must already be registered under widget_name; g_object_get_data returns NULL for
    // an unknown name.
    GObject *source = G_OBJECT(g_object_get_data(G_OBJECT(dialog), widget_name));
    // Passing the dialog as user data lets each handler reach any other widget through the same
    // named lookups.
    g_signal_connect(source, signal, handler, dialog);
}

// Connected after every widget exists, so the initial texts run no handler.
void connect_handlers(GtkWidget *dialog)
{
    connect(dialog, "user_name_entry", "changed", G_CALLBACK(cb_user_name_entry_changed));
    connect(dialog, "uid_manually_checkbutton", "toggled", G_CALLBACK(cb_uid_manually_checkbutton_toggled));
    connect(dialog, "confirm_user_password_entry", "changed",
            G_CALLBACK(cb_confirm_user_password_entry_changed));
    connect(dialog, "user_password_entry", "changed", G_CALLBACK(cb_user_password_entry_changed));
    connect(dialog, "primary_group_entry", "changed", G_CALLBACK(cb_user_primary_group_entry_changed));
    connect(dialog, "user_account_expire_checkbutton", "toggled",
            G_CALLBACK(cb_user_account_expire_checkbutton_toggled));
    connect(dialog, "create_user_group_checkbutton", "toggled",
            G_CALLBACK(cb_create_user_group_checkbutton_toggled));
    connect(dialog, "password_expire_checkbutton", "toggled", G_CALLBACK(cb_password_expire_checkbutton_toggled));
    connect(dialog, "user_group_type_entry", "changed", G_CALLBACK(cb_user_group_type_entry_changed));
    // The clist gets separate select_row and unselect_row handlers, so both directions of a row
    // change reach the editor.
    connect(dialog, "user_group_clist", "select_row", G_CALLBACK(cb_user_group_clist_select_row));
    connect(dialog, "user_group_clist", "unselect_row", G_CALLBACK(cb_user_group_clist_unselect_row));
    connect(dialog, "user_edit_cancel_button", "clicked", G_CALLBACK(cb_user_edit_cancel_button_clicked));
    connect(dialog, "user_edit_ok_button", "clicked", G_CALLBACK(cb_user_edit_ok_button_clicked));
}

}  // namespace

GtkWidget *create_user_editor_dialog()
{
    // Created first because build_buttons passes it to user_make_mnemonic_button for the Alt
    // shortcuts.
    GtkAccelGroup *accel_group = gtk_accel_group_new();

    GtkWidget *dialog = user_make_dialog_window("user_editor_dialog", _("User Properties"));

    // The dialog's built-in content area, named and registered the same way build_buttons handles
    // the action area.
    GtkWidget *vbox = GTK_DIALOG(dialog)->vbox;
    gtk_widget_set_name(vbox, "dialog_vbox2");
    user_register_widget_noref(dialog, "dialog_vbox2", vbox);
    gtk_widget_show(vbox);

    GtkWidget *notebook = named(dialog, "user_notebook", gtk_notebook_new());
    gtk_box_pack_start(GTK_BOX(vbox), notebook, TRUE, TRUE, 0);

    // Pages are appended in order, so the user page is index 0 and the permissions page index 1;
    // gtk_notebook_get_nth_page fetches them by those indices to set each tab label.
    gtk_container_add(GTK_CONTAINER(notebook), build_user_page(dialog));
    gtk_notebook_set_tab_label(GTK_NOTEBOOK(notebook), gtk_notebook_get_nth_page(GTK_NOTEBOOK(notebook), 0),
                               named(dialog, "label12", gtk_label_new(_("User"))));

    gtk_container_add(GTK_CONTAINER(notebook), build_permissions_page(dialog));
    gtk_notebook_set_tab_label(GTK_NOTEBOOK(notebook), gtk_notebook_get_nth_page(GTK_NOTEBOOK(notebook), 1),
                               named(dialog, "label13", gtk_label_new(_("Permissions"))));

    // Order matters: build_buttons looks up page-0 entries, and connect_handlers looks up widgets
    // from both pages and the buttons, so both pages must be built before either call.
    build_buttons(dialog, accel_group);
    connect_handlers(dialog);

    gtk_window_add_accel_group(GTK_WINDOW(dialog), accel_group);
    g_object_unref(accel_group);  // the window holds it from here on
    return dialog;
}
