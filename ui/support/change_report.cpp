#include "ui/support/change_report.h"
#include "conf/i18n.h"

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

    // After a failure or a change made elsewhere the registry was re-read:
    // the main window shows what is really stored while the reason is read.
    if (user_main_dialog)
        show_reread_registry(user_main_dialog);

    // Copied: the message window runs the main loop, and the text must not
    // depend on what happens meanwhile.
    std::string reason = outcome.reason;
    if (reason.empty())
        reason = _("The change could not be applied.");
    waitingResult(title, reason.c_str(), 0, 1, nullptr, nullptr);
    return true;
}
