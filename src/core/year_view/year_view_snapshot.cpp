/*
 * Reduces a moment to the start of its day in the caller's zone, then derives the year's day
 * counts and the optional life figures from that day start rather than from the moment itself. The
 * constructor must therefore set the day before it calls lifeFigures, which counts weeks with the
 * same calendar and returns nothing if birth or horizon cannot be resolved.
 */
#include "core/year_view/year_view_snapshot.h"

#include <algorithm>

namespace quillmoor {
namespace {

constexpr double kSecondsPerDay = 86'400;

std::optional<YearViewSnapshot::Life> lifeFigures(const YearViewLifeConfiguration& configuration, double day,
                                                     const Calendar& working) {
    const YearViewBirthDate& birthDate = configuration.birthDate();
    const std::optional<double> birth = working.startOfDay(birthDate.toDate());
    if (!birth || *birth > day)
        return std::nullopt;

    // The birthday in the horizon year; 29 February falls back to the 28th.
    const int horizonYear = int(birthDate.year() + configuration.lifespanYears());
    const int month = int(birthDate.month());
    // Born 29 February 2000 with 90 years: February 2090 has 28 days, so min(29, 28) gives 28;
    // uncapped, the QDate would be invalid.
    const int dayOfMonth = std::min(int(birthDate.day()), QDate(horizonYear, month, 1).daysInMonth());
    const std::optional<double> horizon = working.startOfDay(QDate(horizonYear, month, dayOfMonth));
    if (!horizon)
        return std::nullopt;

    const qint64 total = working.daysBetween(*birth, *horizon).value_or(0);
    const std::optional<qint64> elapsed = working.daysBetween(*birth, day);
    const std::optional<qint64> remaining = working.daysBetween(day, *horizon);

    YearViewSnapshot::Life life;
    life.lifespanYears = configuration.lifespanYears();
    life.isBeyondHorizon = day >= *horizon;
    life.totalWeeks = (total + 6) / 7;
    const qint64 completed = elapsed ? std::max<qint64>(*elapsed, 0) / 7 : 0;
    life.elapsedWeeks = life.isBeyondHorizon ? life.totalWeeks : completed;
    // Rounded separately, so elapsed and remaining need not add up to the total: 15 days with 8
    // elapsed give 3 total, 1 elapsed and 1 remaining.
    life.remainingWeeks = remaining ? (std::max<qint64>(*remaining, 0) + 6) / 7 : 0;
    // Zero-based: day 7 after birth is index 1.
    if (!life.isBeyondHorizon)
        life.currentWeekIndex = completed;
    return life;
}

}  // namespace

Calendar YearViewSnapshot::gregorian(const Calendar& calendar) {
    return Calendar(calendar.timeZone());
}

YearViewSnapshot::YearViewSnapshot(double now, const Calendar& calendar,
                                         const std::optional<YearViewLifeConfiguration>& configuration) {
    const Calendar working = gregorian(calendar);
    day = working.startOfDay(now).value_or(now);
    const std::optional<QDate> today = working.date(day);
    // Without a date the defaults stay, and their nonzero totalDays keeps yearProgress from
    // dividing by zero.
    if (today) {
        year = today->year();
        totalDays = today->daysInYear();
        elapsedDays = today->dayOfYear() - 1;
    }
    // The start of the following day, not a day's length later, so a skipped midnight
    // cannot leave the view a day behind for an hour.
    const std::optional<double> tomorrow = today ? working.startOfDay(today->addDays(1)) : std::nullopt;
    nextDay = tomorrow.value_or(day + kSecondsPerDay);
    if (configuration)
        life = lifeFigures(*configuration, day, working);
}

}  // namespace quillmoor
