#pragma once

// Last calendar week in numbers: requests answered, focus minutes and tasks done.

#include <optional>

#include <QtCore/QString>

#include "core/foundation/calendar.h"
#include "core/today/daily_tally.h"
#include "core/focus/focus_history.h"

namespace quillmoor {

struct WeeklySummary {
    qint64 answered = 0;
    qint64 focusMinutes = 0;
    qint64 tasksDone = 0;

    bool isEmpty() const { return answered <= 0 && focusMinutes <= 0 && tasksDone <= 0; }

    // The last complete calendar week before the week of `before`, from the start of
    // its first day to the start of the week of `before`; not the last seven days.
    static std::optional<DateInterval> lastWeek(double before, const Calendar& calendar);
    // The totals of that week; zeros when the calendar cannot give it.
    static WeeklySummary make(double lastWeekBefore, const DailyTally& tally, const FocusHistory& focus,
                              const Calendar& calendar);
    // "2025-1": the week-based year and the week number, unpadded; "0-0" when the
    // calendar cannot say.
    static QString weekKey(double at, const Calendar& calendar);

    bool operator==(const WeeklySummary&) const = default;
};

}  // namespace quillmoor
