#pragma once

// Today's calendar events in a fixed order, and every time-dependent answer the
// calendar module needs: the meeting in progress or next, the status line, the due
// reminder and the next moment any of them changes. Pure: every query takes its time.

#include <functional>
#include <optional>

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include "core/calendar/calendar_entry.h"

namespace quillmoor {

class CalendarAgenda {
public:
    // A reminder stays due this long after its meeting started.
    static constexpr double reminderGrace = 300;

    CalendarAgenda() = default;
    // All-day entries first, then by start, then by title (Unicode scalar order of the
    // canonical form); equal titles keep their given order.
    explicit CalendarAgenda(QList<CalendarEntry> entries);

    const QList<CalendarEntry>& entries() const { return m_entries; }

    // The first `limit` timed entries that end after `at` (a view shows a few of thousands).
    QList<CalendarEntry> remaining(double at, qsizetype limit = -1) const;
    qsizetype remainingCount(double at) const;
    // The first `limit` all-day entries going on at `at`.
    QList<CalendarEntry> allDay(double at, qsizetype limit = -1) const;
    qsizetype allDayCount(double at) const;
    // The first timed entry going on at `at`, else the next one to start.
    std::optional<CalendarEntry> current(double at) const;
    // The one-line status; `time` formats a time of day in the user's locale.
    QString status(double at, const std::function<QString(double)>& time) const;
    // The first meeting, not yet announced, whose reminder is due at `at`: from `lead`
    // seconds before its start until reminderGrace after it. None while lead <= 0.
    std::optional<CalendarEntry> reminder(double at, double lead, const QSet<QString>& announced) const;
    // Every such meeting, in the agenda's order, in one pass.
    QList<CalendarEntry> reminders(double at, double lead, const QSet<QString>& announced) const;
    // The earliest moment after `after` at which a reminder, the current entry or the
    // status can change; none when no timed entry is still to end.
    std::optional<double> nextBoundary(double after, double lead) const;

    bool operator==(const CalendarAgenda&) const = default;

private:
    QList<CalendarEntry> m_entries;
};

}  // namespace quillmoor
