#pragma once

// The user's calendar as the models see it: a time zone, the first day of the week, the
// fewest days of a new year that make its first week, and the weekend days. Gregorian
// only. Instants are seconds since 1970; days and weeks are stepped on dates, never as
// 86,400 seconds, so days of 23 or 25 hours and skipped midnights come out right.
// Every question that cannot be answered (a time that is not finite, a date outside
// Qt's range, a day the zone skips entirely) gives none.

#include <optional>

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QTime>
#include <QtCore/QTimeZone>

namespace quillmoor {

// A span of time from `start` (included) to `end` (excluded), seconds since 1970.
struct DateInterval {
    double start = 0;
    double end = 0;

    bool operator==(const DateInterval&) const = default;
};

class Calendar {
public:
    // The week a day belongs to under this calendar's week rules.
    struct Week {
        int year = 0;    // the week-based year, which can differ from the calendar year around New Year
        int number = 0;  // 1...53
        QDate firstDay;  // the day the week begins on

        bool operator==(const Week&) const = default;
    };

    // Minimum days are kept in 1...7; an out-of-range first weekday becomes Monday.
    explicit Calendar(QTimeZone zone = QTimeZone::utc(), Qt::DayOfWeek firstWeekday = Qt::Monday,
                      int minimumDaysInFirstWeek = 1, QList<Qt::DayOfWeek> weekendDays = {Qt::Saturday, Qt::Sunday});

    // The user's calendar: the system zone, the system locale's first weekday and
    // weekend, and the minimum days of the C library's time locale (1 when it has none).
    static Calendar current();

    const QTimeZone& timeZone() const { return m_zone; }
    Qt::DayOfWeek firstWeekday() const { return m_firstWeekday; }
    int minimumDaysInFirstWeek() const { return m_minimumDays; }
    const QList<Qt::DayOfWeek>& weekendDays() const { return m_weekendDays; }

    // The local day that contains an instant.
    std::optional<QDate> date(double at) const;
    // Hour 0...23 and minute 0...59 of an instant's local time.
    std::optional<int> hour(double at) const;
    std::optional<int> minute(double at) const;
    // 1...366.
    std::optional<int> dayOfYear(double at) const;

    // The first instant of a day: local midnight, or the first instant after it where
    // midnight is skipped.
    std::optional<double> startOfDay(QDate day) const;
    std::optional<double> startOfDay(double at) const;

    // The instant of a local date and clock time. A time that the zone skips gives the
    // first instant after the gap; a time that happens twice gives the first of them.
    std::optional<double> instant(QDate day, QTime time) const;

    // The same local clock time a number of days or weeks away (see `instant` for
    // times that do not exist or exist twice on the new day).
    std::optional<double> addingDays(double at, qint64 days) const;
    std::optional<double> addingWeeks(double at, qint64 weeks) const;

    // Whole local days from the day of `from` to the day of `to`; negative when `to` lies earlier.
    std::optional<qint64> daysBetween(double from, double to) const;

    bool isWeekend(QDate day) const;
    std::optional<bool> isWeekend(double at) const;

    std::optional<Week> week(QDate day) const;
    std::optional<Week> week(double at) const;
    // From the start of the week's first day to the start of the next week's.
    std::optional<DateInterval> weekInterval(double at) const;

    bool operator==(const Calendar&) const = default;

private:
    std::optional<QDate> firstWeekStart(int year) const;

    QTimeZone m_zone;
    Qt::DayOfWeek m_firstWeekday;
    int m_minimumDays;
    QList<Qt::DayOfWeek> m_weekendDays;
};

}  // namespace quillmoor
