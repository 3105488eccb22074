/*
 * Chooses at most one nudge for the current task: every reason to stay quiet is tested first, then
 * being stuck, then having drifted away.
 */
#include "core/today/nudge_policy.h"

namespace quillmoor {

std::optional<NudgeKind> NudgePolicy::nudge(const Context& context, const Calendar& calendar) const {
    if (context.busy || context.focusRunning)
        return std::nullopt;
    const auto current = context.plan.current();
    if (!current)
        return std::nullopt;
    if (!activeHours.contains(calendar.hour(context.now).value_or(0)))
        return std::nullopt;
    // A last nudge in the future gives a negative gap and so holds nudges back.
    if (context.lastNudge && context.now - *context.lastNudge < minimumGap)
        return std::nullopt;
    const auto since = context.plan.currentSince();
    // Tested before drift, so a task that meets both conditions gives the stuck nudge.
    if (since && context.now - *since >= stuckAfter)
        return NudgeKind::stuck(current->title);
    // Drift is measured from the last focus, or else from when the task became current. With
    // neither, the gap is 0.
    const double reference = context.lastFocus.value_or(since.value_or(context.now));
    if (context.now - reference >= driftAfter) {
        const auto step = current->nextStep();
        return NudgeKind::backTo(step ? step->title : current->title);
    }
    return std::nullopt;
}

}  // namespace quillmoor
