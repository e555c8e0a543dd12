// The "Group Properties" dialog's handlers: the name field, the membership
// moves, Cancel and OK.
#include <gdk/gdkkeysyms.h>

#include <string>

#include "conf/conf.h"
#include "conf/i18n.h"
#include "model/registry.h"
#include "store/writing.h"
#include "ui/group_editor/group_editor.h"
#include "ui/main_window/main_window.h"
#include "ui/support/change_report.h"
#include "ui/support/clist_selection.h"
#include "ui/support/editor_state.h"
#include "ui/support/spin_value.h"
#include "ui/support/widget_lookup.h"

namespace {

GtkWidget *as_widget(gpointer dialog) { return dialog ? GTK_WIDGET(dialog) : nullptr; }

group_type *working_group()
{
    return current_editor_group ? current_editor_group->group.get() : nullptr;
}

void show_message(const char *title, const std::string &text)
{
    waitingResult(title, text.c_str(), 0, 1, nullptr, nullptr);
}

// Whether the name field's latest change was written by the combo from its
// drop-down list: a click on an item or Return while the list is popped up
// (the event belongs to the popup window, which may already be hidden), or a
// step through the list with the arrow keys (the list is changing its
// selection).  Typing, pasting and deleting in the field never are.
bool picked_from_list(GtkWidget *dialog)
{
    GtkWidget *combo_widget = user_lookup_widget(dialog, "group_name_combo");
    if (!combo_widget) return false;
    GtkCombo *combo = GTK_COMBO(combo_widget);
    if (combo->popwin && gtk_widget_get_visible(combo->popwin)) return true;
    if (GdkEvent *event = gtk_get_current_event()) {
        GtkWidget *target = gtk_get_event_widget(event);
        const bool in_popup = target && combo->popwin && gtk_widget_get_toplevel(target) == combo->popwin;
        gdk_event_free(event);
        if (in_popup) return true;
    }
    if (!combo->list) return false;
    const GSignalInvocationHint *hint = g_signal_get_invocation_hint(combo->list);
    return hint && (hint->signal_id == g_signal_lookup("selection-changed", GTK_TYPE_LIST) ||
                    hint->signal_id == g_signal_lookup("select-child", GTK_TYPE_LIST));
}

}  // namespace

void cb_edit_group_name_entry_changed(GtkEditable *, gpointer data)
{
    if (is_disable_group_name_changed) return;
    GtkWidget *dialog = as_widget(data);
    if (!dialog) return;

    GtkWidget *ok = user_lookup_widget(dialog, "group_edit_ok_button");
    GtkWidget *entry = user_lookup_widget(dialog, "edit_group_name_entry");
    const gchar *text = entry ? gtk_entry_get_text(GTK_ENTRY(entry)) : nullptr;
    if (!text || !*text) {
        if (ok) gtk_widget_set_sensitive(ok, FALSE);
        return;
    }
    if (ok) gtk_widget_set_sensitive(ok, TRUE);

    // While adding, the name field never switches groups; while modifying,
    // only a name picked from the drop-down list does.  Typed text that names
    // another group is a rename onto a taken name, which OK refuses.
    if (!current_editor_group || !current_editor_group->old_name) return;
    if (!picked_from_list(dialog)) return;

    const group_type *found = get_group(text);
    if (!found) return;
    // The group being edited is not switched to: reloading it would only
    // drop the unsaved membership moves.
    if (found->name && *found->name == *current_editor_group->old_name) return;

    // Edit the picked group instead, dropping the unsaved membership moves.
    // Name field, check button and the spin button's sensitivity stay as
    // they are.
    current_editor_group = group_editor_type_new(found);
    if (GtkWidget *spin = user_lookup_widget(dialog, "gid_spinbutton"))
        show_gid(spin, found->gid);
    update_editor_group_user_clist(dialog, current_editor_group.get(), 1);
}

gboolean cb_group_name_combo_event(GtkWidget *, GdkEvent *event, gpointer combo)
{
    bool uses_list = event->type == GDK_BUTTON_PRESS;
    if (event->type == GDK_KEY_PRESS) {
        switch (event->key.keyval) {
        case GDK_Up: case GDK_KP_Up: case GDK_Down: case GDK_KP_Down:
        case GDK_Page_Up: case GDK_KP_Page_Up: case GDK_Page_Down: case GDK_KP_Page_Down:
        case GDK_Return: case GDK_KP_Enter: case GDK_ISO_Enter:
            uses_list = true;
            break;
        default:
            // Alt with Down pops the list up, Alt with Tab completes from it.
            uses_list = (event->key.state & GDK_MOD1_MASK) != 0;
        }
    }
    if (uses_list) fill_pending_group_names(GTK_WIDGET(combo));
    return FALSE;  // the combo goes on as it always does
}

void cb_gid_manually_checkbutton_toggled(GtkToggleButton *button, gpointer data)
{
    GtkWidget *dialog = as_widget(data);
    if (!dialog || !button) return;
    if (GtkWidget *spin = user_lookup_widget(dialog, "gid_spinbutton"))
        gtk_widget_set_sensitive(spin, gtk_toggle_button_get_active(button));
}

void cb_group_edit_add_button_clicked(GtkButton *, gpointer data)
{
    GtkWidget *dialog = as_widget(data);
    if (!dialog) return;
    GtkWidget *others = user_lookup_widget(dialog, "user_system_clist");
    if (others && working_group()) {
        GList *names = get_clist_selection_texts(others, 0);
        for (GList *n = names; n; n = n->next)
            insert_user_to_group(working_group(), static_cast<const char *>(n->data));
        g_list_free(names);
    }
    update_editor_group_user_clist(dialog, current_editor_group.get(), 1);
}

void cb_group_edit_remove_button_clicked(GtkButton *, gpointer data)
{
    GtkWidget *dialog = as_widget(data);
    if (!dialog) return;
    GtkWidget *members = user_lookup_widget(dialog, "user_group_clist");
    if (members && working_group()) {
        GList *names = get_clist_selection_texts(members, 0);
        for (GList *n = names; n; n = n->next) {
            const char *name = static_cast<const char *>(n->data);
            group_type *group = working_group();
            if (!group) break;
            const user_type *user = get_user(name);
            // The working copy's gid is the one the edit began with: the
            // spin button is read back only on OK.  A new group (gid -1)
            // is nobody's primary group.
            if (user && group->gid >= 0 && user->gid == group->gid) {
                const char *group_name = c_str_or_null(group->name);
                show_message(_("Cannot remove user"),
                             text_format(_("Cannot remove the user(%s) from its' primary group(%s)"),
                                         name ? name : "", group_name ? group_name : ""));
                continue;
            }
            remove_user_from_group(group, name);
        }
        g_list_free(names);
    }
    update_editor_group_user_clist(dialog, current_editor_group.get(), 1);
}

void cb_group_edit_cancel_button_clicked(GtkButton *, gpointer data)
{
    if (GtkWidget *dialog = as_widget(data)) {
        gtk_grab_remove(dialog);
        gtk_widget_destroy(dialog);
    }
    current_editor_group.reset();
    give_back_freed_memory();
}

int run_update_group(void *)
{
    update_result = current_editor_group && current_editor_group->group
                        ? update_group(current_editor_group.get())
                        : 0;
    return update_result;
}

void cb_group_edit_ok_button_clicked(GtkButton *, gpointer data)
{
    GtkWidget *dialog = as_widget(data);
    // Without a working copy there is nothing to send (and no outcome of
    // this change to report).
    if (!dialog || !working_group()) return;
    // A typed gid that cannot be taken as it stands keeps the editor open:
    // read back, it would turn into another value.
    if (auto problem = first_spin_value_problem(dialog, {{"gid_spinbutton", _("GID")}})) {
        show_message(_("Add/Modify group"), *problem);
        return;
    }
    update_edit_group_display(dialog, current_editor_group.get(), 0);
    const unsigned shown = registry_generation();
    update_result = 0;
    waitingResult(_("Add/Modify group"), _("Please wait ..."), 1, 1, run_update_group, dialog);

    if (update_result) {
        cb_group_edit_cancel_button_clicked(nullptr, dialog);
        if (user_main_dialog) {
            update_users_display(user_main_dialog);
            update_groups_buttons(user_main_dialog);
        }
        return;
    }

    // Refused or failed.  When the store re-read the registry meanwhile (a
    // failed send, or a clash with what another tool stored), both windows
    // show it before the reason is read: the account that caused the refusal
    // is listed.  The dialog stays open on the working copy as read back so
    // that the change can be corrected and sent again.
    if (registry_generation() != shown) {
        if (user_main_dialog) show_reread_registry(user_main_dialog);
        update_group_editor_lists(dialog, current_editor_group.get());
    }
    if (report_change_problem(_("Add/Modify group"))) return;
    show_message(_("Add/Modify user"), _("Cannot add/modify group, Name or ID already exists"));
}
