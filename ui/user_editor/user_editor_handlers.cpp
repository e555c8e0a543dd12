// Handlers of the "User Properties" dialog while it is being edited: the
// sensitivity of OK and of the spin buttons, the primary group, the group
// type and the membership clicks.  They change the working copy only.
#include <cstring>
#include <string>

#include "conf/conf.h"
#include "conf/i18n.h"
#include "model/registry.h"
#include "ui/support/editor_state.h"
#include "ui/support/widget_lookup.h"
#include "ui/user_editor/user_editor.h"

namespace {

GtkWidget *find(gpointer dialog, const char *name)
{
    return dialog ? user_lookup_widget(GTK_WIDGET(dialog), name) : nullptr;
}

void show_message(const char *title, const char *message)
{
    waitingResult(title, message, 0, 1, nullptr, nullptr);
}

// The entry's text, or null when the entry is missing or empty.
const char *typed_text(GtkWidget *entry)
{
    if (!entry)
        return nullptr;
    const char *text = gtk_entry_get_text(GTK_ENTRY(entry));
    return text && *text ? text : nullptr;
}

// OK is possible with a name and either no password at all or two equal ones.
void apply_ok_rule(gpointer dialog)
{
    GtkWidget *name_entry = find(dialog, "user_name_entry");
    GtkWidget *password_entry = find(dialog, "user_password_entry");
    GtkWidget *confirm_entry = find(dialog, "confirm_user_password_entry");
    GtkWidget *ok = find(dialog, "user_edit_ok_button");
    if (!ok)
        return;
    const char *password = typed_text(password_entry);
    const char *confirmation = typed_text(confirm_entry);
    bool has_name = typed_text(name_entry) != nullptr;
    bool passwords_agree = (!password && !confirmation) ||
                           (password && confirmation && std::strcmp(password, confirmation) == 0);
    gtk_widget_set_sensitive(ok, has_name && passwords_agree ? TRUE : FALSE);
}

// The named widgets are sensitive exactly when button is on.
void follow_toggle(gpointer dialog, GtkToggleButton *button, std::initializer_list<const char *> names)
{
    gboolean on = gtk_toggle_button_get_active(button);
    for (const char *name : names)
        if (GtkWidget *widget = find(dialog, name))
            gtk_widget_set_sensitive(widget, on);
}

void refill_group_list(gpointer dialog, user_editor_type *editor)
{
    update_user_group_clist(find(dialog, "user_group_clist"), editor, 1);
}

}  // namespace

void cb_user_name_entry_changed(GtkEditable *, gpointer dialog)
{
    apply_ok_rule(dialog);
}

void cb_user_password_entry_changed(GtkEditable *, gpointer dialog)
{
    apply_ok_rule(dialog);
}

void cb_confirm_user_password_entry_changed(GtkEditable *, gpointer dialog)
{
    apply_ok_rule(dialog);
}

void cb_uid_manually_checkbutton_toggled(GtkToggleButton *button, gpointer dialog)
{
    follow_toggle(dialog, button, {"uid_spinbutton"});
}

void cb_user_account_expire_checkbutton_toggled(GtkToggleButton *button, gpointer dialog)
{
    follow_toggle(dialog, button,
                  {"user_account_expire_year_spinbutton", "user_account_expire_month_spinbutton",
                   "user_account_expire_day_spinbutton"});
}

void cb_password_expire_checkbutton_toggled(GtkToggleButton *button, gpointer dialog)
{
    follow_toggle(dialog, button,
                  {"days_before_spinbutton", "days_after_spinbutton", "days_warning_spinbutton",
                   "days_disable_spinbutton"});
}

void cb_create_user_group_checkbutton_toggled(GtkToggleButton *button, gpointer dialog)
{
    GtkWidget *combo = find(dialog, "primary_group_combo");
    if (!combo)
        return;
    gtk_widget_set_sensitive(combo, gtk_toggle_button_get_active(button) ? FALSE : TRUE);
    apply_ok_rule(dialog);
}

// A primary group chosen while the private-group box is off becomes the
// user's primary group and one of its groups; one that is not registered
// blocks OK.
void cb_user_primary_group_entry_changed(GtkEditable *, gpointer dialog)
{
    GtkWidget *entry = find(dialog, "primary_group_entry");
    GtkWidget *ok = find(dialog, "user_edit_ok_button");
    GtkWidget *private_group = find(dialog, "create_user_group_checkbutton");

    if (private_group && !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(private_group)) && entry) {
        const char *text = gtk_entry_get_text(GTK_ENTRY(entry));
        if (!get_group(text)) {
            if (ok)
                gtk_widget_set_sensitive(ok, FALSE);
            return;
        }
        if (user_editor_type *editor = current_editor_user.get(); editor && editor->user) {
            editor->user->primary_group = text;
            insert_group_to_user(editor->user.get(), text);
            refill_group_list(dialog, editor);
        }
    }
    apply_ok_rule(dialog);
}

// The working copy keeps a group type by its English name; the entry shows
// it translated.
std::string group_type_id(const char *shown)
{
    for (const char *id : {"Normal User Group", "System Group", "Applet Group"})
        if (std::strcmp(shown, _(id)) == 0)
            return id;
    return shown;
}

void cb_user_group_type_entry_changed(GtkEditable *editable, gpointer dialog)
{
    user_editor_type *editor = current_editor_user.get();
    if (!editor)
        return;
    editor->group_type_name = group_type_id(gtk_entry_get_text(GTK_ENTRY(editable)));
    refill_group_list(dialog, editor);
}

// A click on a group row adds the user to the group or takes it out; the
// row's mark follows and the row does not stay selected.
void cb_user_group_clist_select_row(GtkCList *clist, gint row, gint column, GdkEvent *, gpointer dialog)
{
    user_editor_type *editor = current_editor_user.get();
    if (!editor || !editor->user || !dialog)
        return;
    update_edit_user_display(GTK_WIDGET(dialog), editor, 0);

    user_type *user = editor->user.get();
    if (!user->name || user->name->empty()) {
        show_message(_("selected group"), _("Please input user account name first"));
        return;
    }

    gchar *mark = nullptr;
    gchar *group_text = nullptr;
    if (!gtk_clist_get_text(clist, row, 0, &mark) || !gtk_clist_get_text(clist, row, 1, &group_text))
        return;
    const std::string group = group_text ? group_text : "";

    if (!mark || std::strcmp(mark, _("yes")) != 0) {
        gtk_clist_set_text(clist, row, 0, _("yes"));
        insert_group_to_user(user, group.c_str());
    } else if (user->primary_group && *user->primary_group == group) {
        gchar *message =
            g_strdup_printf(_("Cannot remove the primary group(%s) of user %s"), group.c_str(), user->name->c_str());
        show_message(_("Cannot remove group"), message);
        g_free(message);
        return;
    } else {
        gtk_clist_set_text(clist, row, 0, "");
        remove_group_from_user(user, group.c_str());
    }

    gtk_clist_unselect_row(clist, row, column);
    update_edit_user_display(GTK_WIDGET(dialog), editor, 1);
}

void cb_user_group_clist_unselect_row(GtkCList *, gint, gint, GdkEvent *, gpointer)
{
}
