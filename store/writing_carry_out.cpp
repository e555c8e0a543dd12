// One change from start to end: checked and planned, then sent as a whole
// through the journal, then the registry reconciled with what was made.
#include <utility>

#include "store/change_plan.h"
#include "store/change_sending.h"
#include "store/writing_detail.h"

change_outcome carry_out_change(std::string what, const std::function<change_outcome()> &check_and_plan,
                                const std::function<void()> &restore)
{
    change_plan plan;
    plan.what = std::move(what);
    change_outcome planned;
    {
        plan_recording recording(plan);
        planned = check_and_plan();
    }
    if (planned.status != change_status::applied) return planned;
    plan_send_result sent = send_plan(plan);
    if (!sent.sent) {
        restore();
        return change_failed(std::move(sent.reason));
    }
    for (const auto &work : plan.reconcile) work();
    return outcome_applied();
}
