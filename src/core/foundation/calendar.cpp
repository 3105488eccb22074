#include "core/foundation/calendar.h"

#include <algorithm>
#include <cmath>

#include <langinfo.h>
#include <locale.h>

#include <QtCore/QDateTime>
#include <QtCore/QLocale>

#include "core/foundation/checked_math.h"

namespace quillmoor {
namespace {

constexpr qint64 kMsecsPerDay = 86'400'000;

// The whole milliseconds of an instant (toward the past) and the rest of a millisecond,
// so stepping days keeps an instant's fraction of a second.
struct SplitInstant {
    qint64 msecs = 0;
    double rest = 0;
};

std::optional<SplitInstant> split(double at) {
    if (!std::isfinite(at))
        return std::nullopt;
    const double floored = std::floor(at * 1000);
    const auto msecs = checked::toInt64(floored);
    if (!msecs)
        return std::nullopt;
    return SplitInstant{*msecs, std::max(at - floored / 1000, 0.0)};
}

QDateTime utcAt(qint64 msecs) {
    return QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc());
}

std::optional<QDateTime> local(double at, const QTimeZone& zone) {
    const auto parts = split(at);
    if (!parts)
        return std::nullopt;
    QDateTime dateTime = QDateTime::fromMSecsSinceEpoch(parts->msecs, zone);
    if (!dateTime.isValid())
        return std::nullopt;
    return dateTime;
}

// Days from the week's first day to `day`'s weekday, 0...6.
int daysIntoWeek(int dayOfWeek, Qt::DayOfWeek firstWeekday) {
    return (dayOfWeek - int(firstWeekday) + 7) % 7;
}

// Qt's proleptic calendar has no year 0.
int nextYear(int year) {
    return year == -1 ? 1 : year + 1;
}
int previousYear(int year) {
    return year == 1 ? -1 : year - 1;
}

// The C library's minimum days in the first week for the environment's time locale;
// 1 when it names none.
int systemMinimumDaysInFirstWeek() {
    locale_t timeLocale = newlocale(LC_TIME_MASK, "", locale_t(nullptr));
    if (!timeLocale)
        return 1;
    const char* value = nl_langinfo_l(_NL_TIME_WEEK_1STWEEK, timeLocale);
    const int days = value ? int(static_cast<unsigned char>(value[0])) : 0;
    freelocale(timeLocale);
    return days >= 1 && days <= 7 ? days : 1;
}

}  // namespace

Calendar::Calendar(QTimeZone zone, Qt::DayOfWeek firstWeekday, int minimumDaysInFirstWeek,
                   QList<Qt::DayOfWeek> weekendDays)
    : m_zone(std::move(zone)),
      m_firstWeekday(firstWeekday >= Qt::Monday && firstWeekday <= Qt::Sunday ? firstWeekday : Qt::Monday),
      m_minimumDays(std::clamp(minimumDaysInFirstWeek, 1, 7)),
      m_weekendDays(std::move(weekendDays)) {}

Calendar Calendar::current() {
    const QLocale locale = QLocale::system();
    const QList<Qt::DayOfWeek> workdays = locale.weekdays();
    QList<Qt::DayOfWeek> weekend;
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day) {
        if (!workdays.contains(Qt::DayOfWeek(day)))
            weekend.append(Qt::DayOfWeek(day));
    }
    return Calendar(QTimeZone::systemTimeZone(), locale.firstDayOfWeek(), systemMinimumDaysInFirstWeek(), weekend);
}

std::optional<QDate> Calendar::date(double at) const {
    const auto dateTime = local(at, m_zone);
    if (!dateTime)
        return std::nullopt;
    return dateTime->date();
}

std::optional<int> Calendar::hour(double at) const {
    const auto dateTime = local(at, m_zone);
    if (!dateTime)
        return std::nullopt;
    return dateTime->time().hour();
}

std::optional<int> Calendar::minute(double at) const {
    const auto dateTime = local(at, m_zone);
    if (!dateTime)
        return std::nullopt;
    return dateTime->time().minute();
}

std::optional<int> Calendar::dayOfYear(double at) const {
    const auto day = date(at);
    if (!day)
        return std::nullopt;
    return day->dayOfYear();
}

std::optional<double> Calendar::startOfDay(QDate day) const {
    if (!day.isValid())
        return std::nullopt;
    const QDateTime start = day.startOfDay(m_zone);
    if (!start.isValid())
        return std::nullopt;
    return double(start.toMSecsSinceEpoch()) / 1000;
}

std::optional<double> Calendar::startOfDay(double at) const {
    const auto day = date(at);
    if (!day)
        return std::nullopt;
    return startOfDay(*day);
}

std::optional<double> Calendar::instant(QDate day, QTime time) const {
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime wall(day, time, QTimeZone::utc());
    if (!wall.isValid())
        return std::nullopt;
    // The wall clock read as if it were UTC; the real instant is that minus the offset
    // in force then. Offsets a day either side cover both sides of any transition.
    const qint64 naive = wall.toMSecsSinceEpoch();
    const int before = m_zone.offsetFromUtc(utcAt(naive - kMsecsPerDay));
    const int after = m_zone.offsetFromUtc(utcAt(naive + kMsecsPerDay));
    std::optional<qint64> first;
    for (const int offset : {before, m_zone.offsetFromUtc(utcAt(naive)), after}) {
        const qint64 candidate = naive - qint64(offset) * 1000;
        if (m_zone.offsetFromUtc(utcAt(candidate)) == offset && (!first || candidate < *first))
            first = candidate;
    }
    if (first)
        return double(*first) / 1000;

    // Skipped by the zone: the gap ends at the transition that follows the wall time
    // read with the later offset.
    const qint64 earliest = naive - qint64(std::max(before, after)) * 1000;
    if (m_zone.hasTransitions()) {
        const QTimeZone::OffsetData transition = m_zone.nextTransition(utcAt(earliest - 1));
        if (transition.atUtc.isValid())
            return double(transition.atUtc.toMSecsSinceEpoch()) / 1000;
    }
    return double(naive - qint64(std::min(before, after)) * 1000) / 1000;
}

std::optional<double> Calendar::addingDays(double at, qint64 days) const {
    const auto parts = split(at);
    const auto dateTime = local(at, m_zone);
    if (!parts || !dateTime)
        return std::nullopt;
    const QDate moved = dateTime->date().addDays(days);
    const auto result = instant(moved, dateTime->time());
    if (!result)
        return std::nullopt;
    return *result + parts->rest;
}

std::optional<double> Calendar::addingWeeks(double at, qint64 weeks) const {
    qint64 days = 0;
    if (__builtin_mul_overflow(weeks, qint64(7), &days))
        return std::nullopt;
    return addingDays(at, days);
}

std::optional<qint64> Calendar::daysBetween(double from, double to) const {
    const auto first = date(from);
    const auto last = date(to);
    if (!first || !last)
        return std::nullopt;
    return first->daysTo(*last);
}

bool Calendar::isWeekend(QDate day) const {
    return day.isValid() && m_weekendDays.contains(Qt::DayOfWeek(day.dayOfWeek()));
}

std::optional<bool> Calendar::isWeekend(double at) const {
    const auto day = date(at);
    if (!day)
        return std::nullopt;
    return isWeekend(*day);
}

std::optional<QDate> Calendar::firstWeekStart(int year) const {
    const QDate newYear(year, 1, 1);
    if (!newYear.isValid())
        return std::nullopt;
    const int offset = daysIntoWeek(newYear.dayOfWeek(), m_firstWeekday);
    const QDate start = newYear.addDays(-offset);
    // The week that holds 1 January is week 1 only when enough of it lies in the new year.
    if (7 - offset < m_minimumDays)
        return start.addDays(7);
    return start;
}

std::optional<Calendar::Week> Calendar::week(QDate day) const {
    if (!day.isValid())
        return std::nullopt;
    int year = day.year();
    auto start = firstWeekStart(year);
    if (!start)
        return std::nullopt;
    if (day < *start) {
        year = previousYear(year);
        start = firstWeekStart(year);
    } else if (const auto following = firstWeekStart(nextYear(year)); following && day >= *following) {
        year = nextYear(year);
        start = following;
    }
    if (!start)
        return std::nullopt;
    const QDate firstDay = day.addDays(-daysIntoWeek(day.dayOfWeek(), m_firstWeekday));
    return Week{year, int(start->daysTo(day) / 7) + 1, firstDay};
}

std::optional<Calendar::Week> Calendar::week(double at) const {
    const auto day = date(at);
    if (!day)
        return std::nullopt;
    return week(*day);
}

std::optional<DateInterval> Calendar::weekInterval(double at) const {
    const auto current = week(at);
    if (!current)
        return std::nullopt;
    const auto start = startOfDay(current->firstDay);
    const auto end = startOfDay(current->firstDay.addDays(7));
    if (!start || !end)
        return std::nullopt;
    return DateInterval{*start, *end};
}

}  // namespace quillmoor
