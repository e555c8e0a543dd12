// Telling the administrator why the last change was not applied.
#pragma once

// When last_change_outcome() is invalid, failed or changed_elsewhere: shows
// its reason in a message window titled title, with the main window's lists
// and buttons refilled first when the registry was re-read
// (show_reread_registry).  Returns true when it showed a message; false for
// applied and clash (callers keep their own clash text).
bool report_change_problem(const char *title);
