#pragma once

// The finished focus sessions, oldest first, with the day-based figures the Focus pane
// shows and the minutes the weekly look-back sums. Days are the caller's calendar days.

#include <optional>

#include <QtCore/QJsonValue>
#include <QtCore/QList>

#include "core/foundation/calendar.h"
#include "core/foundation/json_fwd.h"

namespace quillmoor {

class FocusHistory {
public:
    // Sessions kept; recording more drops the oldest.
    static constexpr qsizetype capacity = 2000;
    // The longest streak counted.
    static constexpr qint64 maximumStreak = 3650;

    struct Session {
        double endedAt = 0;  // seconds since 1970
        qint64 minutes = 0;

        static json::Result<Session> fromJson(const json::Value& value);
        QJsonValue toJson() const;
        bool operator==(const Session&) const = default;
    };

    struct DayMinutes {
        double day = 0;  // start of the day, seconds since 1970
        qint64 minutes = 0;

        bool operator==(const DayMinutes&) const = default;
    };

    FocusHistory() = default;

    const QList<Session>& sessions() const { return m_sessions; }

    // Ignores sessions of no minutes and ends that are not finite.
    void record(qint64 minutes, double endedAt);

    // One entry per day, oldest first and today last, for the last `days` days (at least
    // one); a day ends where the next begins, so a session ending at midnight counts
    // for the day that begins then.
    QList<DayMinutes> minutesByDay(qint64 days, double now, const Calendar& calendar) const;
    qint64 minutesToday(double now, const Calendar& calendar) const;
    // Days with at least one focus minute among the last `days`.
    qint64 activeDays(qint64 days, double now, const Calendar& calendar) const;
    // Consecutive days with a finished session, up to today or, when today has none yet, yesterday.
    qint64 streak(double now, const Calendar& calendar) const;
    // Minutes of the sessions that ended within the interval (start included, end excluded).
    qint64 minutes(const DateInterval& interval) const;

    // Unreadable sessions are dropped one by one; the list is taken as stored.
    static json::Result<FocusHistory> fromJson(const json::Value& value);
    QJsonValue toJson() const;

    bool operator==(const FocusHistory&) const = default;

private:
    QList<Session> m_sessions;
};

}  // namespace quillmoor
