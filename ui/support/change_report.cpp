#include "ui/support/change_report.h"

#include <string>

#include "conf/conf.h"
#include "store/change_outcome.h"
#include "ui/main_window/main_window.h"

bool report_change_problem(const char *title)
{
    const change_outcome &outcome = last_change_outcome();
    if (outcome.status != change_status::invalid && outcome.status != change_status::failed &&
        outcome.status != change_status::changed_elsewhere)
        return false;

    // Both re-read the registry.
    const bool failed = outcome.status != change_status::invalid;
    // Copied: the message window runs the main loop, and the text must not
    // depend on what happens meanwhile.
    std::string reason = outcome.reason;
    if (reason.empty())
        reason = "The change could not be applied.";
    waitingResult(title, reason.c_str(), 0, 1, nullptr, nullptr);

    // After a failure the registry was re-read: show what is really stored.
    if (failed && user_main_dialog) {
        update_users_display(user_main_dialog);
        update_users_buttons(user_main_dialog);
        update_groups_buttons(user_main_dialog);
    }
    return true;
}
