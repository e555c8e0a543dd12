// The root-only record of a change being sent: its plan and how many of its
// steps the account script has finished.  Written before the first step is
// sent and removed once the change has ended, so that a change the program
// did not see to its end (killed, power cut) is found at the next start.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "store/change_plan.h"

// The directory of the journal: /var/lib/user_applet, made with mode 0700
// when missing.  Tests point it elsewhere.
const std::string &change_journal_dir();
void set_change_journal_dir(const std::string &dir);

struct journalled_change {
    change_plan plan;    // what, steps (no reconcile work)
    std::size_t done = 0;  // steps finished
};

// Replaces the journal with plan and done, durably (written aside, synced,
// renamed into place).  false with *error when it cannot be written.
bool write_change_journal(const change_plan &plan, std::size_t done, std::string *error);

// The journal, or nothing when there is none.  A journal that cannot be read
// or is not whole gives nothing with *error set.
std::optional<journalled_change> read_change_journal(std::string *error);

void remove_change_journal();

// Whether anything stands at the journal's path.
bool change_journal_exists();
