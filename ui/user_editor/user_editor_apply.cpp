// Finishing the user editor: Cancel drops the working copy, OK sends it
// through the account store and closes only when the change was applied.
#include "conf/conf.h"
#include "conf/i18n.h"
#include "model/registry.h"
#include "store/writing.h"
#include "ui/main_window/main_window.h"
#include "ui/support/change_report.h"
#include "ui/support/editor_state.h"
#include "ui/support/spin_value.h"
#include "ui/support/widget_lookup.h"
#include "ui/user_editor/user_editor.h"

int run_update_user(void *)
{
    update_result = current_editor_user ? update_user(current_editor_user.get()) : 0;
    return update_result;
}

void cb_user_edit_cancel_button_clicked(GtkButton *, gpointer dialog)
{
    if (dialog) {
        gtk_grab_remove(GTK_WIDGET(dialog));
        gtk_widget_destroy(GTK_WIDGET(dialog));
    }
    current_editor_user.reset();
    give_back_freed_memory();
}

void cb_user_edit_ok_button_clicked(GtkButton *button, gpointer dialog)
{
    if (!dialog || !current_editor_user)
        return;
    GtkWidget *window = GTK_WIDGET(dialog);
    // A typed number that cannot be taken as it stands keeps the editor
    // open: read back, it would turn into another value.
    if (auto problem = first_spin_value_problem(
            window, {{"uid_spinbutton", _("UID")},
                     {"user_account_expire_year_spinbutton", _("Account expiry year")},
                     {"user_account_expire_month_spinbutton", _("Account expiry month")},
                     {"user_account_expire_day_spinbutton", _("Account expiry day")},
                     {"days_before_spinbutton", _("Days before change allowed")},
                     {"days_after_spinbutton", _("Days before change required")},
                     {"days_warning_spinbutton", _("Days warning before change")},
                     {"days_disable_spinbutton", _("Days before account inactive")}})) {
        waitingResult(_("Add/Modify user properties"), problem->c_str(), 0, 1, nullptr, nullptr);
        return;
    }
    update_edit_user_display(window, current_editor_user.get(), 0);

    const unsigned shown = registry_generation();
    update_result = 0;
    waitingResult(_("Add/Modify user"), _("Please wait ..."), 1, 1, run_update_user, dialog);

    if (update_result) {
        if (user_main_dialog) {
            update_users_display(user_main_dialog);
            update_users_buttons(user_main_dialog);
        }
        cb_user_edit_cancel_button_clicked(button, dialog);
        return;
    }

    // Refused or failed.  When the store re-read the registry meanwhile (a
    // failed send, or a clash with what another tool stored), both windows
    // show it before the reason is read: the main window's lists and the
    // editor's group list.  The editor stays open on the working copy for a
    // corrected retry.
    if (registry_generation() != shown) {
        if (user_main_dialog)
            show_reread_registry(user_main_dialog);
        if (GtkWidget *clist = user_lookup_widget(window, "user_group_clist"))
            update_user_group_clist(clist, current_editor_user.get(), 1);
    }
    if (report_change_problem(_("Add/Modify user properties")))
        return;
    waitingResult(_("Add/Modify user properties"), _("Cannot add/modify user name or user ID to an existing one"), 0, 1,
                  nullptr, nullptr);
}
