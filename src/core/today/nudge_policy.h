#pragma once

// Whether the Today module should nudge now, and with what: `stuck` when the current
// task has shown no progress for long, `backTo` when focused work on it has drifted
// away. A pure decision over a snapshot; it keeps no state.

#include <optional>

#include <QtCore/QString>

#include "core/foundation/calendar.h"
#include "core/today/today_plan.h"

namespace quillmoor {

struct NudgeKind {
    enum class Kind : quint8 { backTo, stuck };

    // The text is the current task's next open step, or its title when it has none.
    static NudgeKind backTo(QString text) { return {Kind::backTo, std::move(text)}; }
    // The text is the current task's title.
    static NudgeKind stuck(QString text) { return {Kind::stuck, std::move(text)}; }

    Kind kind = Kind::backTo;
    QString text;

    bool operator==(const NudgeKind&) const = default;
};

struct NudgePolicy {
    // Hours of the day in which nudges may come: `lower` included, `upper` excluded.
    struct HourRange {
        int lower = 8;
        int upper = 20;

        bool contains(int hour) const { return hour >= lower && hour < upper; }
        bool operator==(const HourRange&) const = default;
    };

    struct Context {
        Context(double now, TodayPlan plan, std::optional<double> lastNudge, std::optional<double> lastFocus,
                bool focusRunning, bool busy)
            : now(now), plan(std::move(plan)), lastNudge(lastNudge), lastFocus(lastFocus), focusRunning(focusRunning),
              busy(busy) {}

        double now;                       // seconds since 1970
        TodayPlan plan;
        std::optional<double> lastNudge;  // when the previous nudge came
        std::optional<double> lastFocus;  // the last moment focused work was seen
        bool focusRunning;
        bool busy;

        bool operator==(const Context&) const = default;
    };

    double minimumGap = 2700;  // seconds between two nudges
    double driftAfter = 2400;  // seconds away from focused work before `backTo`
    double stuckAfter = 5400;  // seconds on one task without a step ticked off before `stuck`
    HourRange activeHours;

    // The calendar gives only the hour of `now`.
    std::optional<NudgeKind> nudge(const Context& context, const Calendar& calendar) const;

    bool operator==(const NudgePolicy&) const = default;
};

}  // namespace quillmoor
