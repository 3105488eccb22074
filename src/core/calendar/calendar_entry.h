#pragma once

// One of today's calendar events as the agenda sees it: a fixed occurrence with its
// times, title, calendar, place and call link.

#include <optional>

#include <QtCore/QString>
#include <QtCore/QUrl>

namespace quillmoor {

class CalendarEntry {
public:
    // The title is trimmed ("Untitled event" when nothing is left); an end before the
    // start becomes the start; a location of only white space is dropped, any other is
    // kept as given.
    CalendarEntry(QString id, const QString& title, double start, double end, bool isAllDay, QString calendar,
                  const std::optional<QString>& location, std::optional<QUrl> joinLink);

    const QString& id() const { return m_id; }
    const QString& title() const { return m_title; }
    double start() const { return m_start; }  // seconds since 1970
    double end() const { return m_end; }
    bool isAllDay() const { return m_isAllDay; }
    const QString& calendar() const { return m_calendar; }  // the calendar's name; may be empty
    const std::optional<QString>& location() const { return m_location; }
    const std::optional<QUrl>& joinLink() const { return m_joinLink; }

    // start <= at < end.
    bool isOngoing(double at) const { return m_start <= at && at < m_end; }

    bool operator==(const CalendarEntry&) const = default;

private:
    QString m_id;
    QString m_title;
    double m_start;
    double m_end;
    bool m_isAllDay;
    QString m_calendar;
    std::optional<QString> m_location;
    std::optional<QUrl> m_joinLink;
};

}  // namespace quillmoor
