#pragma once

// The year view figures for one moment: the year as days, and, when the user chose
// it, a life as weeks from birth to a horizon. Always Gregorian, in the caller's zone.

#include <optional>

#include "core/foundation/calendar.h"
#include "core/year_view/year_view_preferences.h"

namespace quillmoor {

struct YearViewSnapshot {
    struct Life {
        qint64 lifespanYears = 0;
        qint64 totalWeeks = 0;      // birth to horizon, rounded up
        qint64 elapsedWeeks = 0;    // complete weeks since birth; all of them from the horizon on
        qint64 remainingWeeks = 0;  // rounded up, so the current week counts; 0 from the horizon on
        std::optional<qint64> currentWeekIndex;  // none from the horizon on
        bool isBeyondHorizon = false;

        bool operator==(const Life&) const = default;
    };

    qint64 year = 0;
    qint64 totalDays = 365;
    qint64 elapsedDays = 0;  // days of the year before today
    double day = 0;          // start of today, seconds since 1970
    double nextDay = 0;      // start of tomorrow
    std::optional<Life> life;

    // Never fails; a birth date after today gives no life figures.
    YearViewSnapshot(double now, const Calendar& calendar,
                        const std::optional<YearViewLifeConfiguration>& life = std::nullopt);

    // The Gregorian calendar in the caller's time zone that every figure uses.
    static Calendar gregorian(const Calendar& calendar);

    // Today counts as remaining.
    qint64 remainingDays() const { return totalDays - elapsedDays; }
    double yearProgress() const { return double(elapsedDays) / double(totalDays); }

    bool operator==(const YearViewSnapshot&) const = default;
};

}  // namespace quillmoor
