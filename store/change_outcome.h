// How the last change sent by the store ended, for the windows that started
// it (editors' OK, the main window's deletions).
#pragma once

#include <string>

enum class change_status {
    applied,  // sent and stored
    clash,    // refused: the name or id belongs to another account (registry or system)
    invalid,  // refused before sending: reason says what is wrong with the input
    failed,   // the account script refused or failed; reason is its message; the
              // registry has been re-read from the system's databases
    changed_elsewhere,  // refused before sending: another program changed the account
                        // (or took its new name or id) since the editor started from it;
                        // reason says what changed; the registry has been re-read
};

struct change_outcome {
    change_status status = change_status::applied;
    std::string reason;  // empty for applied and clash
};

// The outcome of the last update_user, update_group, remove_users or
// remove_groups call made from outside the store.
const change_outcome &last_change_outcome();
