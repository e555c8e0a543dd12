// Telling the administrator why the last change was not applied.
#pragma once

// When last_change_outcome() is invalid, failed or changed_elsewhere: shows
// its reason in a message window titled title and, when the registry was
// re-read (failed, changed_elsewhere), refills the main window's lists and buttons.  Returns true when it showed a
// message; false for applied and clash (callers keep their own clash text).
bool report_change_problem(const char *title);
