/*
 * Works out the calendar week before the one that holds a given instant and adds up tasks, answers
 * and focus minutes over that single interval, so the three totals cover the same span.
 */
#include "core/today/weekly_summary.h"

namespace quillmoor {

std::optional<DateInterval> WeeklySummary::lastWeek(double before, const Calendar& calendar) {
    const auto week = calendar.week(before);
    if (!week)
        return std::nullopt;
    const auto start = calendar.startOfDay(week->firstDay);
    // Steps back by calendar days, not by 7 * 86400 seconds, so the start stays a day's start
    // across a clock change.
    const auto previous = calendar.startOfDay(week->firstDay.addDays(-7));
    if (!start || !previous)
        return std::nullopt;
    return DateInterval{*previous, *start};
}

WeeklySummary WeeklySummary::make(double lastWeekBefore, const DailyTally& tally, const FocusHistory& focus,
                                  const Calendar& calendar) {
    const auto interval = lastWeek(lastWeekBefore, calendar);
    if (!interval)
        return {};
    return WeeklySummary{tally.total(DailyTally::Kind::answered, *interval, calendar), focus.minutes(*interval),
                         tally.total(DailyTally::Kind::tasksDone, *interval, calendar)};
}

QString WeeklySummary::weekKey(double at, const Calendar& calendar) {
    const auto week = calendar.week(at);
    if (!week)
        return QStringLiteral("0-0");
    // Fit for equality only: as text, "2025-10" sorts before "2025-9".
    return QStringLiteral("%1-%2").arg(week->year).arg(week->number);
}

}  // namespace quillmoor
