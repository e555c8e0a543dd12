// Sending a change's plan to the account script, journalled, and completing
// at start-up a change that an earlier run left unfinished.
#pragma once

#include <optional>
#include <string>

#include "store/change_plan.h"

struct plan_send_result {
    bool sent = false;        // every step finished
    bool unfinished = false;  // stopped part-way and journalled: the next start completes it
    std::string reason;       // why not sent, as the administrator reads it
};

// Journals the plan, then sends its steps in order, recording each finished
// one.  A step that breaks off (the script or one of its tools killed, a
// tool failing half-way) is sent once more, marked as resumed, so that the
// script repairs and completes it; a step the script refuses changed
// nothing and stops the plan.  Nothing is sent when the journal cannot be
// written.
plan_send_result send_plan(const change_plan &plan);

// Whether an earlier run left a journalled change (or something in its
// place that complete_interrupted_change reports).
bool has_interrupted_change();

// At start-up: sends the steps of a journalled change that were not
// finished, the first one marked as resumed.  What the administrator is to
// be told ("An interrupted change to user alice was completed."), or
// nothing when no change was left.
std::optional<std::string> complete_interrupted_change();
