/*
 * Keeps the latest finished sessions and derives the day figures from them on each call, without
 * storing any totals. The per-day figures all go through minutesByDay(), which sums each day with
 * minutes(); streak() works on calendar dates instead.
 */
#include "core/focus/focus_history.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include "core/foundation/checked_math.h"
#include "core/foundation/lossy.h"

namespace quillmoor {

void FocusHistory::record(qint64 minutes, double endedAt) {
    if (minutes <= 0 || !std::isfinite(endedAt))
        return;
    m_sessions.append(Session{endedAt, minutes});
    // Drops from the front, where the oldest stand. A longer list taken from JSON is also cut
    // here, at the next session recorded.
    if (m_sessions.size() > capacity)
        m_sessions.remove(0, m_sessions.size() - capacity);
}

QList<FocusHistory::DayMinutes> FocusHistory::minutesByDay(qint64 days, double now, const Calendar& calendar) const {
    QList<DayMinutes> result;
    const auto today = calendar.date(now);
    if (!today)
        return result;
    // For 7 days this runs from 6 days back to 0, which is today; zero or negative days still give
    // today.
    for (qint64 back = std::max<qint64>(days, 1) - 1; back >= 0; --back) {
        const QDate date = today->addDays(-back);
        // Both ends come from the calendar instead of adding 24 hours, so days made shorter or
        // longer by a clock change stay exact.
        const auto start = calendar.startOfDay(date);
        const auto next = calendar.startOfDay(date.addDays(1));
        // A day without known bounds is left out, so the list may be shorter than asked for.
        if (!start || !next)
            continue;
        result.append(DayMinutes{*start, minutes(DateInterval{*start, *next})});
    }
    return result;
}

qint64 FocusHistory::minutesToday(double now, const Calendar& calendar) const {
    const QList<DayMinutes> today = minutesByDay(1, now, calendar);
    return today.isEmpty() ? 0 : today.front().minutes;
}

qint64 FocusHistory::activeDays(qint64 days, double now, const Calendar& calendar) const {
    const QList<DayMinutes> byDay = minutesByDay(days, now, calendar);
    return std::ranges::count_if(byDay, [](const DayMinutes& d) { return d.minutes >= 1; });
}

qint64 FocusHistory::streak(double now, const Calendar& calendar) const {
    // A set, so several sessions on one day count as one day.
    std::set<QDate> active;
    for (const Session& session : m_sessions) {
        if (const auto day = calendar.date(session.endedAt))
            active.insert(*day);
    }
    const auto today = calendar.date(now);
    if (active.empty() || !today)
        return 0;
    // With sessions on Monday and Tuesday, a call on Wednesday starts at Tuesday and gives 2; on
    // Thursday it starts at Wednesday and gives 0.
    QDate day = active.contains(*today) ? *today : today->addDays(-1);
    qint64 count = 0;
    while (count < maximumStreak && day.isValid() && active.contains(day)) {
        ++count;
        day = day.addDays(-1);
    }
    return count;
}

qint64 FocusHistory::minutes(const DateInterval& interval) const {
    qint64 sum = 0;
    for (const Session& session : m_sessions) {
        // The end is excluded so that a session on the boundary of two adjoining days is summed
        // once.
        if (interval.start <= session.endedAt && session.endedAt < interval.end)
            sum = checked::saturatingAdd(sum, session.minutes);
    }
    return sum;
}

json::Result<FocusHistory::Session> FocusHistory::Session::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    Session session;
    session.endedAt = r.required<double>(u"endedAt");
    session.minutes = r.required<qint64>(u"minutes");
    return r.finish(std::move(session));
}

QJsonValue FocusHistory::Session::toJson() const {
    QJsonObject object;
    json::put(object, QLatin1StringView("endedAt"), endedAt);
    json::put(object, QLatin1StringView("minutes"), json::toJsonValue(minutes));
    return object;
}

json::Result<FocusHistory> FocusHistory::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    FocusHistory history;
    history.m_sessions = decodeKeepingValid<Session>(r, u"sessions");
    return r.finish(std::move(history));
}

QJsonValue FocusHistory::toJson() const {
    return QJsonObject{{QLatin1StringView("sessions"), json::toJsonValue(m_sessions)}};
}

}  // namespace quillmoor
