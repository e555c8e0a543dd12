/*
 * Records plans through one static pointer. A plan_recording points it at its own plan and
 * restores the previous plan when it is destroyed, so recordings nest and the innermost one
 * receives every step and every piece of reconcile work.
 */
#include "store/change_plan.h"

#include <cstring>

#include "store/account_script.h"

namespace {
change_plan *recording = nullptr;
}  // namespace

plan_recording::plan_recording(change_plan &plan) : outer_(recording)
{
    recording = &plan;
}

plan_recording::~plan_recording()
{
    recording = outer_;
}

bool record_plan_step(const char *command_line, const conf_pair *table, int flag)
{
    if (!recording) return false;
    plan_step step;
    const char *blank = std::strchr(command_line, ' ');
    // Keeps only what follows the first blank, the command word; plan_step_command_line joins it
    // back to the script path.
    step.command = blank ? blank + 1 : command_line;
    step.flag = flag;
    // The table ends at the first entry with a null key.
    for (const conf_pair *p = table; p->key; ++p)
        step.entries.emplace_back(p->key, p->value ? std::optional<std::string>(p->value) : std::nullopt);
    recording->steps.push_back(std::move(step));
    return true;
}

void after_plan_sent(std::function<void()> work)
{
    if (recording) recording->reconcile.push_back(std::move(work));
    else work();
}

std::string plan_step_command_line(const plan_step &step)
{
    return std::string(account_script_path) + " " + step.command;
}
