// The main window's buttons: deleting users and groups, opening the editors,
// and Exit.
#include <string>
#include <vector>

#include "conf/conf.h"
#include "conf/i18n.h"
#include "model/registry.h"
#include "store/writing.h"
#include "ui/group_editor/group_editor.h"
#include "ui/main_window/main_window.h"
#include "ui/support/change_report.h"
#include "ui/support/clist_selection.h"
#include "ui/support/editor_state.h"
#include "ui/support/widget_lookup.h"
#include "ui/user_editor/user_editor.h"

namespace {

using name_list = std::vector<std::string>;

// Column 0 (the name) of the selected rows of the main window's list.
name_list selected_names(const char *list_name)
{
    // Returns an empty list when the main window or the named list is missing. A row with no text
    // gives an empty string, and each text is copied into a std::string before the GList is freed.
    name_list names;
    if (!user_main_dialog) return names;
    GtkWidget *clist = user_lookup_widget(user_main_dialog, list_name);
    if (!clist) return names;
    GList *texts = get_clist_selection_texts(clist, 0);
    for (GList *t = texts; t; t = t->next)
        names.emplace_back(t->data ? static_cast<const char *>(t->data) : "");
    g_list_free(texts);
    return names;
}

// Runs a modal message box with no parent and returns the response. The box is destroyed before
// returning, whatever the answer was.
gint run_message_dialog(GtkMessageType type, GtkButtonsType buttons, const std::string &text)
{
    GtkWidget *dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, type,
                                               buttons, "%s", text.c_str());
    // Enter answers a question No, as Escape does: deleting needs a Yes.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog),
                                    buttons == GTK_BUTTONS_YES_NO ? GTK_RESPONSE_NO : GTK_RESPONSE_OK);
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return response;
}

// Only an explicit Yes counts: Escape or closing the window is a No.
bool confirmed(const std::string &question)
{
    return run_message_dialog(GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, question) ==
           GTK_RESPONSE_YES;
}

// Worker run by waitingResult while the progress message is shown. It always returns 0; whether
// the deletion worked is read afterwards through report_change_problem.
int run_remove_users(void *names)
{
    remove_users(*static_cast<const name_list *>(names));
    return 0;
}

int run_remove_groups(void *names)
{
    remove_groups(*static_cast<const name_list *>(names));
    return 0;
}

// Refills the lists of the main window, then sets the buttons of the page whose action just ran.
void refresh_main_window(void (*update_buttons)(GtkWidget *))
{
    if (!user_main_dialog) return;
    update_users_display(user_main_dialog);
    update_buttons(user_main_dialog);
}

// Centres the editor, shows it and gives it the input grab.
void present_editor(GtkWidget *dialog)
{
    // The grab keeps input on the editor until its Cancel, or an OK that succeeds, removes it and
    // destroys the window.
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_widget_show(dialog);
    gtk_grab_add(dialog);
}

void set_sensitive_if_found(GtkWidget *dialog, const char *name, gboolean sensitive)
{
    if (GtkWidget *w = user_lookup_widget(dialog, name)) gtk_widget_set_sensitive(w, sensitive);
}

}  // namespace

// Deletes the selected users after one confirmation. If any selected account has uid 0, nothing is
// deleted, not even the other users; with nothing selected, only the refresh at 787 runs.
void cb_user_delete_button_clicked(GtkButton *, gpointer)
{
    name_list names = selected_names("user_clist");
    if (!names.empty()) {
        for (const std::string &name : names) {
            const user_type *user = get_user(name.c_str());
            if (user && user->uid == 0) {
                run_message_dialog(GTK_MESSAGE_ERROR, GTK_BUTTONS_OK,
                                   _("User root cannot be deleted."));
                return;
            }
        }

        std::string question = _("Are you sure you want to delete these users?");
        if (names.size() == 1) {
            // Without a record of that name, the selected text names it.
            const user_type *user = get_user(names[0].c_str());
            const char *shown = user && user->name ? user->name->c_str() : names[0].c_str();
            question = text_format(_("Are you sure you want to delete user %s?"), shown);
        }
        if (!confirmed(question)) return;  // the selection stays as it is

        std::string progress;
        // Untranslated, selecting alice and bob gives "Deleting user(s): alice,bob" followed by a
        // new line and "Please Wait ...".
        for (const std::string &name : names)
            progress += (progress.empty() ? _("Deleting user(s): ") : ",") + name;
        progress += _("\nPlease Wait ...");
        // names is passed by address to the worker; it lives on this stack frame, which outlasts
        // the waitingResult call.
        waitingResult(_("Delete User(s)"), progress.c_str(), 1, 1, run_remove_users, &names);
        // A failed deletion re-read the registry: the lists show it with the
        // selection kept on the accounts that are still there.
        if (report_change_problem(_("Delete User(s)"))) return;
    }
    refresh_main_window(update_users_buttons);
}

// A group can be deleted only if it exists and has no members. A name that is not found also
// counts as blocked. If any group is blocked, none is deleted: selecting staff (two members) and
// an empty group tmp deletes neither and reports " staff".
void cb_group_delete_button_clicked(GtkButton *, gpointer)
{
    const name_list names = selected_names("group_clist");
    if (!names.empty()) {
        name_list blocked, deletable;
        for (const std::string &name : names) {
            const group_type *group = get_group(name.c_str());
            (group && group->users.empty() ? deletable : blocked).push_back(name);
        }

        if (!blocked.empty()) {
            std::string text = _("Cannot delete group(s) with user(s):");
            for (const std::string &name : blocked) text += " " + name;
            // Mode 0 with no worker only shows the message; nothing is removed.
            waitingResult(_("Delete Group(s)"), text.c_str(), 0, 1, nullptr, nullptr);
        } else {
            const std::string question =
                deletable.size() == 1
                    ? text_format(_("Are you sure you want to delete group %s?"), deletable[0].c_str())
                    : std::string(_("Are you sure you want to delete these groups?"));
            if (confirmed(question)) {
                std::string progress = _("Deleting Group(s):");
                for (const std::string &name : deletable) progress += " " + name;
                progress += _("\nPlease Wait ...");
                waitingResult(_("Delete Group(s)"), progress.c_str(), 1, 1, run_remove_groups,
                              &deletable);
                if (report_change_problem(_("Delete Group(s)"))) return;
            }
        }
    }
    refresh_main_window(update_groups_buttons);
}

// Opens the user editor on an empty working copy. The two check buttons that the modify path
// disables are enabled here.
void cb_user_add_button_clicked(GtkButton *, gpointer)
{
    GtkWidget *dialog = create_user_editor_dialog();
    current_editor_user = user_editor_type_new(nullptr);
    update_edit_user_display(dialog, current_editor_user.get(), 1);
    set_sensitive_if_found(dialog, "create_user_group_checkbutton", TRUE);
    set_sensitive_if_found(dialog, "uid_manually_checkbutton", TRUE);
    present_editor(dialog);
}

void cb_user_modify_button_clicked(GtkButton *, gpointer)
{
    GtkWidget *dialog = create_user_editor_dialog();
    const name_list names = selected_names("user_clist");
    // Only the first selected user is edited. A name with no record gives a null source, the same
    // as adding.
    current_editor_user = user_editor_type_new(names.empty() ? nullptr : get_user(names[0].c_str()));
    update_edit_user_display(dialog, current_editor_user.get(), 1);
    set_sensitive_if_found(dialog, "create_user_group_checkbutton", FALSE);
    set_sensitive_if_found(dialog, "uid_manually_checkbutton", FALSE);
    present_editor(dialog);
}

void cb_group_add_button_clicked(GtkButton *, gpointer)
{
    GtkWidget *dialog = create_group_edit_dialog();
    current_editor_group = group_editor_type_new(nullptr);
    update_edit_group_display(dialog, current_editor_group.get(), 1);
    if (GtkWidget *combo = user_lookup_widget(dialog, "group_name_combo")) {
        // A new name is typed, not picked: the list holds one empty entry.
        // Replacing the list may rewrite the entry, which must not count as
        // typing.
        GList *one_empty = g_list_append(nullptr, const_cast<char *>(""));
        // The flag is set directly, without the guard type of the display file, around both the
        // dropping of the pending mark and the replacing of the list. Dropping the mark keeps a
        // later arrow press from filling the list with every group.
        is_disable_group_name_changed = 1;
        drop_pending_group_names(combo);
        gtk_combo_set_popdown_strings(GTK_COMBO(combo), one_empty);
        is_disable_group_name_changed = 0;
        g_list_free(one_empty);
    }
    present_editor(dialog);
}

void cb_group_modify_button_clicked(GtkButton *, gpointer)
{
    // The gid check button is disabled, so while modifying, the spin button's sensitivity comes
    // only from the manually_gid the new editor was given.
    GtkWidget *dialog = create_group_edit_dialog();
    const name_list names = selected_names("group_clist");
    current_editor_group =
        group_editor_type_new(names.empty() ? nullptr : get_group(names[0].c_str()));
    update_edit_group_display(dialog, current_editor_group.get(), 1);
    set_sensitive_if_found(dialog, "gid_manually_checkbutton", FALSE);
    present_editor(dialog);
}

// Closes the whole main window through user_main_dialog_shutdown, which also releases the registry
// and leaves the main loop.
void cb_um_cancel_button_clicked(GtkButton *, gpointer dialog)
{
    user_main_dialog_shutdown(dialog ? GTK_WIDGET(dialog) : nullptr);
}

void cb_um_ok_button_clicked(GtkButton *button, gpointer dialog)
{
    // OK ends the program just as Cancel does. Nothing is left to send here: the editors and the
    // delete buttons send their changes as they run.
    cb_um_cancel_button_clicked(button, dialog);
}
