/*
 * Holds the outcome of the last change in one static value, replaced whole by each
 * record_change_outcome call.
 */
#include "store/change_outcome.h"

#include <utility>

#include "store/writing_detail.h"

namespace {
change_outcome last_outcome;
}

const change_outcome &last_change_outcome()
{
    return last_outcome;
}

void record_change_outcome(change_outcome outcome)
{
    last_outcome = std::move(outcome);
}
