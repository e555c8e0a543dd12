// A change as the account script receives it: the ordered commands with
// their tables, collected before anything is sent, so that the whole change
// can be journalled, sent, and sent again after an interruption.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "conf/conf.h"

struct plan_step {
    std::string command;  // the command word: "update-users", "delete-groups", ...
    int flag = 1;         // write_profile's flag: 1 for updates, 0 for deletions
    // The table's entries in order; a key never set has no value and is not
    // sent (it is kept so that the table reads as the writer built it).
    std::vector<std::pair<std::string, std::optional<std::string>>> entries;
};

struct change_plan {
    std::string what;  // what the administrator is told about: "change to user alice"
    std::vector<plan_step> steps;
    // Runs once every step is sent: brings the registry in line with what the
    // system made of the change (the ids and locks the tools gave).  Not
    // journalled: after an interruption the registry is read anew anyway.
    std::vector<std::function<void()>> reconcile;
};

// While a plan_recording lives, every table the store hands to the account
// script is added to its plan instead of being sent (and counts as sent).
class plan_recording {
public:
    explicit plan_recording(change_plan &plan);
    ~plan_recording();
    plan_recording(const plan_recording &) = delete;
    plan_recording &operator=(const plan_recording &) = delete;

private:
    change_plan *outer_;
};

// Adds the table for command_line to the plan being recorded: true when one
// is, false when the table is to be sent now.
bool record_plan_step(const char *command_line, const conf_pair *table, int flag);

// Adds work to the reconciling of the plan being recorded, or runs it now
// when none is.
void after_plan_sent(std::function<void()> work);

// The command line of a step: the account script and the step's word.
std::string plan_step_command_line(const plan_step &step);
