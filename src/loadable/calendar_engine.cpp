// Evolution Data Server's and libical's side of the Linux calendar, in a library of its
// own that the first calendar read or watch loads (see app/platform/calendar_engine.h).

#include "app/platform/calendar_engine.h"

#include <algorithm>
#include <cmath>

#include <libecal/libecal.h>

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMap>
#include <QtCore/QSet>
#include <QtCore/QTimeZone>

#include "app/platform/calendar_reading.h"
#include "core/calendar/meeting_link.h"

Q_LOGGING_CATEGORY(lcCalendarSource, "app.quillmoor.Calendar")

using namespace Qt::StringLiterals;

namespace quillmoor {

namespace {


// Owns one GObject reference.
template <typename T>
class CalendarObjectRef {
public:
    explicit CalendarObjectRef(T* object = nullptr) : m_object(object) {}
    ~CalendarObjectRef() {
        if (m_object)
            g_object_unref(m_object);
    }
    CalendarObjectRef(const CalendarObjectRef&) = delete;
    CalendarObjectRef& operator=(const CalendarObjectRef&) = delete;
    T* get() const { return m_object; }
    void reset(T* object = nullptr) {
        if (m_object)
            g_object_unref(m_object);
        m_object = object;
    }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object;
};

QString calendarUtf8(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

// A text of the calendar cut to `cap` code units where it enters: only the bytes that
// can make them are converted (UTF-8 takes at most four per code unit).
QString calendarCappedUtf8(const char* text, qsizetype cap) {
    if (!text)
        return {};
    const qsizetype bytes = qsizetype(strnlen(text, size_t(cap) * 4));
    return CalendarReading::capped(QString::fromUtf8(text, bytes), cap);
}

// An address as a comparable form: without "mailto:", in lower case.
QString calendarAddressKey(QString address) {
    address = address.trimmed();
    if (address.startsWith(QLatin1StringView("mailto:"), Qt::CaseInsensitive))
        address = address.mid(7);
    return address.toLower();
}

// Seconds since 1970 of a date-time of an event; a floating one is local time.
double calendarInstant(ICalTime* time) {
    if (i_cal_time_is_utc(time))
        return double(i_cal_time_as_timet_with_zone(time, i_cal_timezone_get_utc_timezone()));
    if (ICalTimezone* zone = i_cal_time_get_timezone(time))
        return double(i_cal_time_as_timet_with_zone(time, zone));
    const QDateTime local(QDate(i_cal_time_get_year(time), i_cal_time_get_month(time), i_cal_time_get_day(time)),
                          QTime(i_cal_time_get_hour(time), i_cal_time_get_minute(time), i_cal_time_get_second(time)));
    return double(local.toSecsSinceEpoch());
}

// Local midnight of an all-day event's date.
double calendarDayStart(ICalTime* time) {
    const QDate day(i_cal_time_get_year(time), i_cal_time_get_month(time), i_cal_time_get_day(time));
    return double(day.startOfDay().toSecsSinceEpoch());
}

// The event's text of that kind, unescaped, or none. The typed getters hand out the
// property's own text, so nothing is copied that would need freeing.
std::optional<QString> calendarText(ICalComponent* event, ICalPropertyKind kind, qsizetype cap) {
    CalendarObjectRef<ICalProperty> property(i_cal_component_get_first_property(event, kind));
    if (!property)
        return std::nullopt;
    const char* value = nullptr;
    switch (kind) {
    case I_CAL_LOCATION_PROPERTY: value = i_cal_property_get_location(property.get()); break;
    case I_CAL_URL_PROPERTY: value = i_cal_property_get_url(property.get()); break;
    case I_CAL_DESCRIPTION_PROPERTY: value = i_cal_property_get_description(property.get()); break;
    default: break;
    }
    if (!value)
        return std::nullopt;
    return calendarCappedUtf8(value, cap);
}

// Whether the attendee with the calendar's own address turned the meeting down; only
// the first such attendee counts.
bool calendarDeclined(ICalComponent* event, const QString& ownAddress) {
    if (ownAddress.isEmpty())
        return false;
    for (ICalProperty* attendee = i_cal_component_get_first_property(event, I_CAL_ATTENDEE_PROPERTY); attendee;
         attendee = i_cal_component_get_next_property(event, I_CAL_ATTENDEE_PROPERTY)) {
        CalendarObjectRef<ICalProperty> owned(attendee);
        if (calendarAddressKey(calendarUtf8(i_cal_property_get_attendee(attendee))) != ownAddress)
            continue;
        CalendarObjectRef<ICalParameter> status(i_cal_property_get_first_parameter(attendee, I_CAL_PARTSTAT_PARAMETER));
        return status && i_cal_parameter_get_partstat(status.get()) == I_CAL_PARTSTAT_DECLINED;
    }
    return false;
}

QString calendarOccurrenceKey(const QString& uid, double start) {
    return uid + u'@' + QString::number(qint64(std::floor(start)));
}

// Resolves a TZID: the calendar file's own definitions, or the service's.
struct CalendarZoneLookup {
    ECalRecurResolveTimezoneCb resolve = nullptr;
    gpointer data = nullptr;
    ICalTimezone* find(const char* tzid) const {
        return resolve && tzid && *tzid ? resolve(tzid, data, nullptr, nullptr) : nullptr;
    }
};

// Time zones of one calendar file: its own VTIMEZONE definitions, else the built-in ones.
struct CalendarZones {
    ICalComponent* calendar = nullptr;
    QList<ICalTimezone*> owned;
    ~CalendarZones() {
        for (ICalTimezone* zone : owned)
            g_object_unref(zone);
    }
};

ICalTimezone* calendarResolveZone(const gchar* tzid, gpointer data, GCancellable*, GError**) {
    auto* zones = static_cast<CalendarZones*>(data);
    if (!tzid)
        return nullptr;
    if (zones->calendar) {
        if (ICalTimezone* zone = i_cal_component_get_timezone(zones->calendar, tzid)) {
            zones->owned.append(zone);
            return zone;
        }
    }
    if (ICalTimezone* zone = i_cal_timezone_get_builtin_timezone(tzid))
        return zone;
    return i_cal_timezone_get_builtin_timezone_from_tzid(tzid);
}

// Gives a date-time of the property its zone: UTC stays, a TZID names one, and a
// floating time stays floating (local time).
void calendarPlaceInZone(ICalTime* time, ICalProperty* property, const CalendarZoneLookup& zones) {
    if (!time || i_cal_time_is_utc(time) || i_cal_time_is_date(time) || !property)
        return;
    if (gchar* tzid = i_cal_property_get_parameter_as_string(property, "TZID")) {
        if (ICalTimezone* zone = zones.find(tzid))
            i_cal_time_set_timezone(time, zone);
        g_free(tzid);
    }
}

// ---------------------------------------------------------------- bounded expansion
//
// libecal's own expansion walks every occurrence from the first one on and cannot be
// stopped, so an event repeating each second since years takes minutes. Here the
// iterator starts at the read's window where the rule allows it, every step counts
// against the event's budget, and the read's deadline and cancellation are checked
// between steps.

// Wall-clock seconds: the date and time fields of a time read as if they were UTC.
qint64 calendarWall(ICalTime* time) {
    return QDateTime(QDate(i_cal_time_get_year(time), i_cal_time_get_month(time), i_cal_time_get_day(time)),
                     QTime(i_cal_time_get_hour(time), i_cal_time_get_minute(time), i_cal_time_get_second(time)),
                     QTimeZone::utc())
        .toSecsSinceEpoch();
}

// A time with the given wall-clock fields in the zone (or the UTC/floating kind) of `like`.
ICalTime* calendarAtWall(qint64 wall, ICalTime* like) {
    const QDateTime fields = QDateTime::fromSecsSinceEpoch(wall, QTimeZone::utc());
    ICalTime* time = i_cal_time_clone(like);
    i_cal_time_set_date(time, fields.date().year(), fields.date().month(), fields.date().day());
    i_cal_time_set_time(time, fields.time().hour(), fields.time().minute(), fields.time().second());
    return time;
}

// The wall-clock seconds of an instant in the zone (or UTC/floating kind) of `like`.
qint64 calendarWallOf(double instant, ICalTime* like) {
    const auto at = qint64(std::floor(instant));
    if (i_cal_time_is_utc(like))
        return at;
    if (ICalTimezone* zone = i_cal_time_get_timezone(like)) {
        CalendarObjectRef<ICalTime> local(i_cal_time_new_from_timet_with_zone(time_t(at), 0, zone));
        return calendarWall(local.get());
    }
    const QDateTime local = QDateTime::fromSecsSinceEpoch(at);
    return QDateTime(local.date(), local.time(), QTimeZone::utc()).toSecsSinceEpoch();
}

// The parts of a rule as text: "FREQ=DAILY;BYDAY=MO,TU" → {FREQ: DAILY, BYDAY: MO,TU}.
QMap<QString, QString> calendarRuleParts(ICalRecurrence* rule) {
    QMap<QString, QString> parts;
    gchar* text = i_cal_recurrence_to_string(rule);
    const QString ruleText = calendarUtf8(text);
    g_free(text);
    for (const QString& part : ruleText.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype equals = part.indexOf(u'=');
        if (equals > 0)
            parts.insert(part.left(equals).toUpper(), part.mid(equals + 1));
    }
    return parts;
}

QList<int> calendarRuleNumbers(const QString& list) {
    QList<int> numbers;
    for (const QString& item : list.split(u',', Qt::SkipEmptyParts))
        numbers << item.toInt();
    return numbers;
}

// Whether a day passes the day-level parts of a rule that repeats within days.
bool calendarDayMatches(const QDate& day, const QMap<QString, QString>& parts) {
    const auto has = [&](const char* key) { return parts.contains(QString::fromLatin1(key)); };
    const auto numbers = [&](const char* key) { return calendarRuleNumbers(parts.value(QString::fromLatin1(key))); };
    if (has("BYMONTH") && !numbers("BYMONTH").contains(day.month()))
        return false;
    if (has("BYMONTHDAY")) {
        const QList<int> days = numbers("BYMONTHDAY");
        if (!days.contains(day.day()) && !days.contains(day.day() - day.daysInMonth() - 1))
            return false;
    }
    if (has("BYYEARDAY")) {
        const QList<int> days = numbers("BYYEARDAY");
        if (!days.contains(day.dayOfYear()) && !days.contains(day.dayOfYear() - day.daysInYear() - 1))
            return false;
    }
    if (has("BYDAY")) {
        static const QStringList names = {u"MO"_s, u"TU"_s, u"WE"_s, u"TH"_s, u"FR"_s, u"SA"_s, u"SU"_s};
        bool any = false;
        for (const QString& item : parts.value(u"BYDAY"_s).split(u',', Qt::SkipEmptyParts))
            any = any || item.right(2).toUpper() == names.value(day.dayOfWeek() - 1);
        if (!any)
            return false;
    }
    return true;
}

struct CalendarExpansion {
    QString calendar;
    QString ownAddress;  // as calendarAddressKey gives it
    double from = 0;
    double to = 0;
    CalendarExpansionLimits limits;
    // Occurrences a separate component replaces: uid and original start.
    QSet<QString> replaced;
    QList<CalendarEntry> entries;
    bool full = false;  // the read's entry limit was reached
    CutSeries cut;
};

// Steps an event may always take, whatever the time budget says: enough to find its
// first occurrence in the window, so a series cut short still shows once.
constexpr int calendarFirstSteps = 16;

// One repeating or single event's occurrences in the read's window.
class CalendarEventExpander {
public:
    CalendarEventExpander(CalendarExpansion& expansion, ICalComponent* event, const CalendarZoneLookup& zones)
        : m_expansion(expansion), m_event(event), m_zones(zones) {}

    void run() {
        if (i_cal_component_get_status(m_event) == I_CAL_STATUS_CANCELLED ||
            calendarDeclined(m_event, m_expansion.ownAddress))
            return;
        m_start.reset(i_cal_component_get_dtstart(m_event));
        if (!m_start || i_cal_time_is_null_time(m_start.get()))
            return;
        {
            CalendarObjectRef<ICalProperty> property(i_cal_component_get_first_property(m_event, I_CAL_DTSTART_PROPERTY));
            calendarPlaceInZone(m_start.get(), property.get(), m_zones);
        }
        readDuration();
        m_uid = calendarCappedUtf8(i_cal_component_get_uid(m_event), CalendarReading::idCap - 24);
        readExceptions();
        CalendarObjectRef<ICalProperty> recurrence(
            i_cal_component_get_first_property(m_event, I_CAL_RECURRENCEID_PROPERTY));
        m_detached = bool(recurrence);
        add(m_start.get());
        if (!m_detached) {
            expandRules();
            addExtraDates();
        }
        const bool cut = m_exhausted && m_why != u"read cancelled";
        // A series cut off before the window (a count walked from its first occurrence)
        // still shows once: its first occurrence in the window, the count aside.
        if (cut && m_found.isEmpty())
            findFirst();
        std::sort(m_found.begin(), m_found.end(), [](const Found& a, const Found& b) { return a.from < b.from; });
        if (m_exhausted)
            m_found.erase(m_found.begin() + std::min<qsizetype>(1, m_found.size()), m_found.end());
        if (cut && !m_found.isEmpty()) {
            qCInfo(lcCalendarSource).noquote()
                << "A repeating event of" << m_expansion.calendar << "was too dense or too slow to expand ("
                << m_why << "); it shows once and the rest of its series is skipped";
            ++m_expansion.cut.shownOnce;
        } else if (cut && m_unknown) {
            qCInfo(lcCalendarSource).noquote()
                << "A repeating event of" << m_expansion.calendar << "was too dense or too slow to expand ("
                << m_why << "); none of its occurrences was found in time and it is left out";
            ++m_expansion.cut.leftOut;
        }
        publish();
    }

private:
    void readDuration() {
        CalendarObjectRef<ICalProperty> endProperty(i_cal_component_get_first_property(m_event, I_CAL_DTEND_PROPERTY));
        CalendarObjectRef<ICalTime> end(endProperty ? i_cal_component_get_dtend(m_event) : nullptr);
        qint64 seconds = 0;
        if (end && !i_cal_time_is_null_time(end.get())) {
            calendarPlaceInZone(end.get(), endProperty.get(), m_zones);
            if (i_cal_time_is_date(m_start.get()) && i_cal_time_is_date(end.get()))
                seconds = qint64(QDate(i_cal_time_get_year(m_start.get()), i_cal_time_get_month(m_start.get()),
                                       i_cal_time_get_day(m_start.get()))
                                     .daysTo(QDate(i_cal_time_get_year(end.get()), i_cal_time_get_month(end.get()),
                                                   i_cal_time_get_day(end.get())))) *
                          86400;
            else
                seconds = qint64(calendarInstant(end.get()) - calendarInstant(m_start.get()));
        } else if (CalendarObjectRef<ICalProperty> durationProperty(
                       i_cal_component_get_first_property(m_event, I_CAL_DURATION_PROPERTY));
                   durationProperty) {
            CalendarObjectRef<ICalDuration> duration(i_cal_component_get_duration(m_event));
            seconds = duration ? i_cal_duration_as_int(duration.get()) : 0;
        }
        if (i_cal_time_is_date(m_start.get()) && seconds <= 0)
            seconds = 86400;
        seconds = std::max<qint64>(seconds, 0);
        m_days = int(seconds / 86400);
        m_seconds = int(seconds % 86400);
        m_span = double(seconds);
    }

    void readExceptions() {
        for (ICalProperty* property = i_cal_component_get_first_property(m_event, I_CAL_EXDATE_PROPERTY); property;
             property = i_cal_component_get_next_property(m_event, I_CAL_EXDATE_PROPERTY)) {
            CalendarObjectRef<ICalProperty> owned(property);
            CalendarObjectRef<ICalTime> excluded(i_cal_property_get_exdate(property));
            if (!excluded || i_cal_time_is_null_time(excluded.get()))
                continue;
            if (i_cal_time_is_date(excluded.get())) {
                m_excludedDays.insert(QDate(i_cal_time_get_year(excluded.get()), i_cal_time_get_month(excluded.get()),
                                            i_cal_time_get_day(excluded.get())));
            } else {
                if (!i_cal_time_is_utc(excluded.get())) {
                    i_cal_time_set_timezone(excluded.get(), i_cal_time_get_timezone(m_start.get()));
                    calendarPlaceInZone(excluded.get(), property, m_zones);
                }
                m_excluded.insert(qint64(std::floor(calendarInstant(excluded.get()))));
            }
        }
    }

    void expandRules(bool countAside = false) {
        for (ICalProperty* rule = i_cal_component_get_first_property(m_event, I_CAL_RRULE_PROPERTY);
             rule && !m_exhausted; rule = i_cal_component_get_next_property(m_event, I_CAL_RRULE_PROPERTY)) {
            CalendarObjectRef<ICalProperty> owned(rule);
            CalendarObjectRef<ICalRecurrence> recurrenceRule(i_cal_property_get_rrule(rule));
            if (!recurrenceRule)
                continue;
            if (countAside)
                i_cal_recurrence_set_count(recurrenceRule.get(), 0);
            expandRule(recurrenceRule.get());
        }
    }

    // Looks for the series' first occurrence in the window with a budget of its own,
    // walking from the window rather than from the first occurrence. Whether it has
    // occurrences in the window stays unknown when this is cut short too.
    void findFirst() {
        const QString why = m_why;
        m_exhausted = false;
        m_steps = 0;
        m_findingFirst = true;
        expandRules(true);
        m_unknown = m_found.isEmpty() && m_exhausted && m_why != u"first found";
        m_findingFirst = false;
        m_exhausted = true;
        m_why = why;
    }

    // Counts one step against the event's budget; false once the budget is spent.
    bool step() {
        if (m_exhausted)
            return false;
        if (++m_steps > m_expansion.limits.stepsPerEvent)
            return exhaust("step limit");
        if (m_expansion.limits.cancellable && g_cancellable_is_cancelled(m_expansion.limits.cancellable))
            return exhaust("read cancelled");
        if (m_steps > calendarFirstSteps && m_expansion.limits.deadline.hasExpired())
            return exhaust("time budget");
        return true;
    }

    bool exhaust(const char* why) {
        m_exhausted = true;
        m_why = QString::fromLatin1(why);
        return false;
    }

    void expandRule(ICalRecurrence* rule) {
        const ICalRecurrenceFrequency frequency = i_cal_recurrence_get_freq(rule);
        const bool withinDays = frequency == I_CAL_SECONDLY_RECURRENCE || frequency == I_CAL_MINUTELY_RECURRENCE ||
                                frequency == I_CAL_HOURLY_RECURRENCE;
        // An end given as a date ends with that whole day.
        CalendarObjectRef<ICalTime> until(i_cal_recurrence_get_until(rule));
        if (until && !i_cal_time_is_null_time(until.get()) && i_cal_time_is_date(until.get()) &&
            !i_cal_time_is_date(m_start.get())) {
            i_cal_time_adjust(until.get(), 1, 0, 0, 0);
            i_cal_time_set_is_date(until.get(), FALSE);
            i_cal_time_set_time(until.get(), 0, 0, 0);
            if (!i_cal_time_is_utc(until.get()))
                i_cal_time_set_timezone(until.get(), i_cal_time_get_timezone(m_start.get()));
            i_cal_recurrence_set_until(rule, until.get());
        }
        if (withinDays && !i_cal_time_is_date(m_start.get()))
            expandWithinDays(rule, frequency);
        else
            expandFromStart(rule, i_cal_recurrence_get_count(rule) <= 0);
    }

    // Daily and longer rules: libical jumps to the window itself (and keeps the interval)
    // unless a count must be counted from the first occurrence.
    void expandFromStart(ICalRecurrence* rule, bool jump) {
        ICalRecurIterator* iterator = i_cal_recur_iterator_new(rule, m_start.get());
        if (!iterator)
            return;
        if (jump) {
            CalendarObjectRef<ICalTime> from(
                calendarAtWall(calendarWallOf(m_expansion.from - m_span, m_start.get()), m_start.get()));
            if (i_cal_time_is_date(m_start.get()))
                i_cal_time_set_is_date(from.get(), TRUE);
            if (i_cal_time_compare(from.get(), m_start.get()) > 0)
                i_cal_recur_iterator_set_start(iterator, from.get());
        }
        walk(iterator, std::nullopt);
        i_cal_recur_iterator_free(iterator);
    }

    // Rules repeating within a day are counted out here on their own grid rather than by
    // libical, which walks them from their first occurrence (and can search for months in
    // one step when a day-level part rarely matches). The walk starts at the window, skips
    // whole days, hours and minutes that a part rules out, and spends a step on each.
    void expandWithinDays(ICalRecurrence* rule, ICalRecurrenceFrequency frequency) {
        const QMap<QString, QString> parts = calendarRuleParts(rule);
        if (parts.contains(u"BYWEEKNO"_s) || parts.contains(u"BYSETPOS"_s)) {
            exhaust("unsupported rule parts");
            return;
        }
        const auto values = [&](const QString& key, int highest) {
            QList<int> found;
            for (const int value : calendarRuleNumbers(parts.value(key)))
                if (value >= 0 && value <= highest && !found.contains(value))
                    found << value;
            std::sort(found.begin(), found.end());
            return found;
        };
        const QList<int> hours = values(u"BYHOUR"_s, 23);
        const QList<int> minutes = values(u"BYMINUTE"_s, 59);
        const QList<int> seconds = values(u"BYSECOND"_s, 59);
        static const QStringList dayParts = {u"BYMONTH"_s, u"BYMONTHDAY"_s, u"BYYEARDAY"_s, u"BYDAY"_s};
        const bool dayFiltered = std::any_of(dayParts.cbegin(), dayParts.cend(),
                                             [&](const QString& key) { return parts.contains(key); });
        // The unit of the grid, and what finer parts add within each of its periods.
        const qint64 unit = frequency == I_CAL_SECONDLY_RECURRENCE  ? 1
                            : frequency == I_CAL_MINUTELY_RECURRENCE ? 60
                                                                     : 3600;
        const qint64 stride = unit * std::max<qint64>(1, i_cal_recurrence_get_interval(rule));
        const qint64 first = calendarWall(m_start.get());
        QList<qint64> offsets{0};
        if (unit == 3600) {
            offsets.clear();
            for (const int minute : minutes.isEmpty() ? QList<int>{int(first / 60 % 60)} : minutes)
                for (const int second : seconds.isEmpty() ? QList<int>{int(first % 60)} : seconds)
                    offsets << minute * 60 + second;
        } else if (unit == 60) {
            offsets.clear();
            for (const int second : seconds.isEmpty() ? QList<int>{int(first % 60)} : seconds)
                offsets << second;
        }
        std::optional<qint64> until;
        CalendarObjectRef<ICalTime> end(i_cal_recurrence_get_until(rule));
        if (end && !i_cal_time_is_null_time(end.get()))
            until = i_cal_time_is_utc(end.get()) ? calendarWallOf(calendarInstant(end.get()), m_start.get())
                                                 : calendarWall(end.get());
        qint64 from = calendarWallOf(m_expansion.from - m_span, m_start.get());
        const qint64 to = calendarWallOf(m_expansion.to, m_start.get()) + 1;
        const int count = i_cal_recurrence_get_count(rule);
        const bool anyParts = dayFiltered || !hours.isEmpty() || !minutes.isEmpty() || !seconds.isEmpty();
        if (count > 0 && !anyParts) {
            // Every grid point is an occurrence: the last one is known without walking.
            const qint64 last = first + qint64(count - 1) * stride;
            until = until ? std::min(*until, last) : last;
        } else if (count > 0) {
            from = first;  // counting needs every occurrence from the first
        }
        from = std::max(from, first);
        const auto floorDiv = [](qint64 a, qint64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
        const auto gridAtOrAfter = [&](qint64 at) { return first - floorDiv(first - at, stride) * stride; };
        int counted = 0;
        qint64 grid = first + floorDiv(from - first, stride) * stride;
        while (step()) {
            const qint64 period = grid - (grid - floorDiv(grid, unit) * unit);
            if (period >= to || (until && period > *until))
                return;
            const QDateTime fields = QDateTime::fromSecsSinceEpoch(period, QTimeZone::utc());
            const QTime time = fields.time();
            const qint64 dayStart = period - time.msecsSinceStartOfDay() / 1000;
            if (dayFiltered && !calendarDayMatches(fields.date(), parts)) {
                grid = gridAtOrAfter(dayStart + 86400);
                continue;
            }
            if (!hours.isEmpty() && !hours.contains(time.hour())) {
                grid = gridAtOrAfter(dayStart + (time.hour() + 1) * 3600);
                continue;
            }
            if (unit <= 60 && !minutes.isEmpty() && !minutes.contains(time.minute())) {
                grid = gridAtOrAfter(dayStart + time.hour() * 3600 + (time.minute() + 1) * 60);
                continue;
            }
            if (unit == 1 && !seconds.isEmpty() && !seconds.contains(time.second())) {
                grid += stride;
                continue;
            }
            for (const qint64 offset : std::as_const(offsets)) {
                const qint64 at = period + offset;
                if (at < first)
                    continue;
                if (at >= to || (until && at > *until))
                    return;
                if (count > 0 && anyParts && ++counted > count)
                    return;
                if (at < from)
                    continue;
                CalendarObjectRef<ICalTime> occurrence(calendarAtWall(at, m_start.get()));
                add(occurrence.get());
            }
            grid += stride;
        }
    }

    // Takes the iterator's occurrences until the window (or `wallEnd`) is passed.
    void walk(ICalRecurIterator* iterator, std::optional<qint64> wallEnd) {
        std::optional<qint64> previous;
        while (step()) {
            CalendarObjectRef<ICalTime> next(i_cal_recur_iterator_next(iterator));
            if (!next || i_cal_time_is_null_time(next.get()))
                return;
            const qint64 wall = calendarWall(next.get());
            if (previous && wall <= *previous)
                return;
            previous = wall;
            if (wallEnd && wall >= *wallEnd)
                return;
            const double at =
                i_cal_time_is_date(next.get()) ? calendarDayStart(next.get()) : calendarInstant(next.get());
            if (at >= m_expansion.to)
                return;
            add(next.get());
        }
    }

    void addExtraDates() {
        for (ICalProperty* property = i_cal_component_get_first_property(m_event, I_CAL_RDATE_PROPERTY);
             property && step(); property = i_cal_component_get_next_property(m_event, I_CAL_RDATE_PROPERTY)) {
            CalendarObjectRef<ICalProperty> owned(property);
            CalendarObjectRef<ICalDatetimeperiod> value(i_cal_property_get_rdate(property));
            if (!value)
                continue;
            CalendarObjectRef<ICalTime> at(i_cal_datetimeperiod_get_time(value.get()));
            if (!at || i_cal_time_is_null_time(at.get())) {
                CalendarObjectRef<ICalPeriod> period(i_cal_datetimeperiod_get_period(value.get()));
                at.reset(period ? i_cal_period_get_start(period.get()) : nullptr);
            }
            if (!at || i_cal_time_is_null_time(at.get()))
                continue;
            if (!i_cal_time_is_utc(at.get()) && !i_cal_time_is_date(at.get())) {
                i_cal_time_set_timezone(at.get(), i_cal_time_get_timezone(m_start.get()));
                calendarPlaceInZone(at.get(), property, m_zones);
            }
            add(at.get());
        }
    }

    // Keeps an occurrence that overlaps the window and is not excluded.
    void add(ICalTime* start) {
        const bool allDay = i_cal_time_is_date(start);
        CalendarObjectRef<ICalTime> end(i_cal_time_clone(start));
        i_cal_time_adjust(end.get(), m_days, 0, 0, m_seconds);
        double from = 0;
        double to = 0;
        if (allDay) {
            const QDate day(i_cal_time_get_year(start), i_cal_time_get_month(start), i_cal_time_get_day(start));
            if (m_excludedDays.contains(day))
                return;
            from = calendarDayStart(start);
            to = calendarDayStart(end.get());
            if (to <= from)
                to = double(QDateTime::fromSecsSinceEpoch(qint64(from)).addDays(1).toSecsSinceEpoch());
        } else {
            from = calendarInstant(start);
            to = calendarInstant(end.get());
            if (m_excluded.contains(qint64(std::floor(from))))
                return;
        }
        const bool overlaps = to > from ? (to > m_expansion.from && from < m_expansion.to)
                                        : (from >= m_expansion.from && from < m_expansion.to);
        if (!overlaps)
            return;
        const QString id = calendarOccurrenceKey(m_uid, from);
        if (!m_detached && m_expansion.replaced.contains(id))
            return;
        if (std::any_of(m_found.cbegin(), m_found.cend(), [&](const auto& found) { return found.from == from; }))
            return;
        if (m_found.size() >= m_expansion.limits.occurrencesPerEvent) {
            exhaust("occurrence limit");
            return;
        }
        m_found.append({from, to, allDay, id});
        if (m_findingFirst)
            exhaust("first found");
    }

    void publish() {
        if (m_found.isEmpty())
            return;
        const QString title = calendarCappedUtf8(i_cal_component_get_summary(m_event), CalendarReading::titleCap);
        const std::optional<QString> location =
            calendarText(m_event, I_CAL_LOCATION_PROPERTY, CalendarReading::locationCap);
        const std::optional<QString> url = calendarText(m_event, I_CAL_URL_PROPERTY, CalendarReading::linkCap);
        const std::optional<QString> notes =
            calendarText(m_event, I_CAL_DESCRIPTION_PROPERTY, CalendarReading::notesCap);
        const std::optional<QUrl> link = MeetingLink::find({url, location, notes});
        QList<CalendarEntry>& entries = m_expansion.entries;
        const double now = m_expansion.limits.now;
        // Past the limit the entries form a heap with the farthest from now on top, and a
        // nearer one takes its place: what stays is the nearest, wherever the file has it.
        const auto farther = [now](const CalendarEntry& a, const CalendarEntry& b) {
            return CalendarReading::distanceFromNow(a, now) < CalendarReading::distanceFromNow(b, now);
        };
        for (const auto& found : std::as_const(m_found)) {
            CalendarEntry entry(found.id, title, found.from, found.to, found.allDay, m_expansion.calendar, location,
                                link);
            if (entries.size() < CalendarEngine::entryLimit) {
                entries.append(std::move(entry));
                continue;
            }
            if (!m_expansion.full) {
                qCInfo(lcCalendarSource) << "Today's calendars hold more than" << CalendarEngine::entryLimit
                                         << "events; those nearest now are kept";
                m_expansion.full = true;
                std::make_heap(entries.begin(), entries.end(), farther);
            }
            if (!farther(entry, entries.front()))
                continue;
            std::pop_heap(entries.begin(), entries.end(), farther);
            entries.back() = std::move(entry);
            std::push_heap(entries.begin(), entries.end(), farther);
        }
    }

    struct Found {
        double from;
        double to;
        bool allDay;
        QString id;
    };

    CalendarExpansion& m_expansion;
    ICalComponent* m_event;
    const CalendarZoneLookup& m_zones;
    CalendarObjectRef<ICalTime> m_start;
    QString m_uid;
    bool m_detached = false;
    int m_days = 0;
    int m_seconds = 0;
    double m_span = 0;  // how long before the window an occurrence may start and still reach it
    QSet<qint64> m_excluded;
    QSet<QDate> m_excludedDays;
    QList<Found> m_found;
    int m_steps = 0;
    bool m_exhausted = false;
    QString m_why;
    bool m_findingFirst = false;
    bool m_unknown = false;  // cut short before anything of the window could be told
};

// The occurrences of the events (master and moved ones of each series together).
void calendarExpandAll(CalendarExpansion& expansion, const QList<ICalComponent*>& events,
                       const CalendarZoneLookup& zones) {
    // An occurrence moved or changed on its own stands in for the repeating event's one.
    for (ICalComponent* event : events) {
        CalendarObjectRef<ICalProperty> recurrence(i_cal_component_get_first_property(event, I_CAL_RECURRENCEID_PROPERTY));
        if (!recurrence)
            continue;
        CalendarObjectRef<ICalTime> original(i_cal_component_get_recurrenceid(event));
        if (!original || i_cal_time_is_null_time(original.get()))
            continue;
        // The original time is read without its zone; its TZID names it.
        if (!i_cal_time_is_utc(original.get()))
            calendarPlaceInZone(original.get(), recurrence.get(), zones);
        const double at = i_cal_time_is_date(original.get()) ? calendarDayStart(original.get())
                                                              : calendarInstant(original.get());
        expansion.replaced.insert(calendarOccurrenceKey(calendarCappedUtf8(i_cal_component_get_uid(event), CalendarReading::idCap - 24), at));
    }
    for (ICalComponent* event : events) {
        if (expansion.limits.cancellable && g_cancellable_is_cancelled(expansion.limits.cancellable))
            return;
        CalendarEventExpander(expansion, event, zones).run();
    }
}

// ---------------------------------------------------------------- reading

QList<CalendarEntry> readCalendarText(const QByteArray& text, const QString& calendarName, double from, double to,
                                      const QString& ownAddress, const CalendarExpansionLimits& limits,
                                      CutSeries* cut, bool* crowded) {
    CalendarObjectRef<ICalComponent> root(i_cal_parser_parse_string(text.constData()));
    if (!root)
        return {};
    CalendarZones zones;
    zones.calendar = root.get();
    QList<ICalComponent*> events;
    if (i_cal_component_isa(root.get()) == I_CAL_VEVENT_COMPONENT) {
        events.append(static_cast<ICalComponent*>(g_object_ref(root.get())));
    } else {
        for (ICalComponent* event = i_cal_component_get_first_component(root.get(), I_CAL_VEVENT_COMPONENT); event;
             event = i_cal_component_get_next_component(root.get(), I_CAL_VEVENT_COMPONENT))
            events.append(event);
    }
    CalendarExpansion expansion;
    expansion.calendar = calendarName;
    expansion.ownAddress = calendarAddressKey(ownAddress);
    expansion.from = from;
    expansion.to = to;
    expansion.limits = limits;
    calendarExpandAll(expansion, events, CalendarZoneLookup{calendarResolveZone, &zones});
    for (ICalComponent* event : std::as_const(events))
        g_object_unref(event);
    if (cut) {
        cut->shownOnce += expansion.cut.shownOnce;
        cut->leftOut += expansion.cut.leftOut;
    }
    if (crowded)
        *crowded = expansion.full;
    return expansion.entries;
}

// The service's registry on a session bus that, when it closes, does not end the program:
// GIO would, and a calendar service that goes away must not take the reader with it.
ESourceRegistry* calendarRegistry(GCancellable* cancellable) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, &error);
    if (!bus) {
        qCDebug(lcCalendarSource) << "No session bus:" << (error ? error->message : "");
        g_clear_error(&error);
        return nullptr;
    }
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    g_object_unref(bus);
    ESourceRegistry* registry = e_source_registry_new_sync(cancellable, &error);
    if (!registry) {
        qCDebug(lcCalendarSource) << "No calendar service:" << (error ? error->message : "");
        g_clear_error(&error);
    }
    return registry;
}

// One enabled calendar of the listing, opened in parallel with the others.
struct CalendarListed {
    int index = 0;
    QList<ServiceCalendar>* calendars = nullptr;
    int* waiting = nullptr;
    guint revisionWait = 0;
    EClient* client = nullptr;
    gulong handler = 0;
    guint grace = 0;

    bool takeRevision() {
        gchar* revision = nullptr;
        if (e_client_get_backend_property_sync(client, CLIENT_BACKEND_PROPERTY_REVISION, &revision, nullptr, nullptr) &&
            revision && *revision)
            (*calendars)[index].revision = calendarCappedUtf8(revision, CalendarReading::revisionCap);
        g_free(revision);
        return !(*calendars)[index].revision.isEmpty();
    }

    // Done waiting for this calendar. A client is not let go inside its own signal: it is
    // left to the program's end, as the ones still opening are.
    void finish(bool inSignal) {
        if (handler)
            g_signal_handler_disconnect(client, handler);
        if (grace)
            g_source_remove(grace);
        handler = 0;
        grace = 0;
        if (!inSignal)
            g_object_unref(client);
        client = nullptr;
        --*waiting;
    }

    static void opened(GObject*, GAsyncResult* result, gpointer data) {
        auto* listed = static_cast<CalendarListed*>(data);
        GError* error = nullptr;
        listed->client = e_cal_client_connect_finish(result, &error);
        if (!listed->client) {
            qCInfo(lcCalendarSource) << "A calendar did not open for its revision:" << (error ? error->message : "");
            g_clear_error(&error);
            --*listed->waiting;
            return;
        }
        // The revision comes with the calendar's properties: no further call to the service.
        if (listed->takeRevision()) {
            listed->finish(false);
            return;
        }
        // It reaches the properties a moment after the calendar opened. Listed without it,
        // the calendar would look changed to the next listing, which has it, and one that
        // made the service spin would be asked again.
        listed->handler = g_signal_connect(listed->client, "backend-property-changed",
                                           G_CALLBACK(CalendarListed::propertyChanged), listed);
        listed->grace = g_timeout_add(listed->revisionWait, [](gpointer data) -> gboolean {
            auto* late = static_cast<CalendarListed*>(data);
            late->grace = 0;
            late->finish(false);
            return G_SOURCE_REMOVE;
        }, listed);
    }

    static void propertyChanged(EClient*, const gchar* name, const gchar*, gpointer data) {
        auto* listed = static_cast<CalendarListed*>(data);
        if (g_strcmp0(name, CLIENT_BACKEND_PROPERTY_REVISION) == 0 && listed->takeRevision())
            listed->finish(true);
    }
};

bool listEvolution(QList<ServiceCalendar>* calendars, int waitMs, int revisionWaitMs) {
    CalendarObjectRef<ESourceRegistry> registry(calendarRegistry(nullptr));
    if (!registry)
        return false;
    GList* sources = e_source_registry_list_enabled(registry.get(), E_SOURCE_EXTENSION_CALENDAR);
    // Every calendar is opened at once and the listing waits a bounded time: one whose
    // server hangs is listed without a revision rather than holding up the others.
    // What is still opening at the end is left to the end of this short-lived program.
    auto* waiting = new int(0);
    for (GList* item = sources; item && calendars->size() < CalendarReading::calendarCap; item = item->next) {
        auto* source = E_SOURCE(item->data);
        calendars->append({calendarCappedUtf8(e_source_get_uid(source), CalendarReading::uidCap),
                           calendarCappedUtf8(e_source_get_display_name(source), CalendarReading::calendarNameCap),
                           {}});
        auto* listed =
            new CalendarListed{int(calendars->size() - 1), calendars, waiting, guint(std::max(revisionWaitMs, 0))};
        ++*waiting;
        e_cal_client_connect(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, CalendarEngine::connectBound, nullptr,
                             CalendarListed::opened, listed);
    }
    g_list_free_full(sources, g_object_unref);
    bool late = false;
    const guint timeout = g_timeout_add(guint(std::max(waitMs, 0)), [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
    }, &late);
    while (*waiting > 0 && !late)
        g_main_context_iteration(nullptr, TRUE);
    if (!late)
        g_source_remove(timeout);
    return true;
}

CalendarServiceRead readEvolutionCalendar(const QString& uid, double from, double to,
                                          const CalendarExpansionLimits& limits) {
    GCancellable* cancellable = limits.cancellable;
    CalendarServiceRead read;
    CalendarObjectRef<ESourceRegistry> registry(calendarRegistry(cancellable));
    if (!registry)
        return read;
    const QByteArray uidBytes = uid.toUtf8();
    CalendarObjectRef<ESource> source(e_source_registry_ref_source(registry.get(), uidBytes.constData()));
    if (!source || !e_source_get_enabled(source.get()) || !e_source_has_extension(source.get(), E_SOURCE_EXTENSION_CALENDAR))
        return read;
    read.found = true;
    GError* error = nullptr;
    CalendarObjectRef<EClient> client(e_cal_client_connect_sync(source.get(), E_CAL_CLIENT_SOURCE_TYPE_EVENTS,
                                                                CalendarEngine::connectBound, cancellable, &error));
    if (!client) {
        qCInfo(lcCalendarSource) << "A calendar did not open:" << (error ? error->message : "");
        g_clear_error(&error);
        return read;
    }
    gchar* revision = nullptr;
    e_client_get_backend_property_sync(client.get(), CLIENT_BACKEND_PROPERTY_REVISION, &revision, nullptr, nullptr);
    read.revision = calendarCappedUtf8(revision, CalendarReading::revisionCap);
    g_free(revision);
    gchar* address = nullptr;
    e_client_get_backend_property_sync(client.get(), E_CAL_BACKEND_PROPERTY_CAL_EMAIL_ADDRESS, &address, cancellable,
                                       nullptr);
    CalendarExpansion expansion;
    expansion.calendar = calendarCappedUtf8(e_source_get_display_name(source.get()), CalendarReading::calendarNameCap);
    expansion.ownAddress = calendarAddressKey(calendarUtf8(address));
    expansion.from = from;
    expansion.to = to;
    expansion.limits = limits;
    g_free(address);
    gchar* rangeStart = isodate_from_time_t(time_t(std::floor(from)));
    gchar* rangeEnd = isodate_from_time_t(time_t(std::ceil(to)));
    // Repeating events are asked for whole and expanded here, within the read's bounds and
    // this program's limits: asked for by day, the service expands each rule itself, and
    // one it cannot finish keeps its calendar program busy long after this program has
    // been stopped. The "or" stops at a repeating event, so the service tests only single
    // events against the day.
    const QByteArray query = QByteArray("(or (has-recurrences?) (occur-in-time-range? (make-time \"") + rangeStart +
                             "\") (make-time \"" + rangeEnd + "\")))";
    g_free(rangeStart);
    g_free(rangeEnd);
    GSList* objects = nullptr;
    if (!e_cal_client_get_object_list_sync(E_CAL_CLIENT(client.get()), query.constData(), &objects, cancellable,
                                           &error)) {
        qCInfo(lcCalendarSource) << "A calendar did not list its events:" << (error ? error->message : "");
        g_clear_error(&error);
        return read;
    }
    QList<ICalComponent*> events;
    for (GSList* object = objects; object; object = object->next) {
        auto* component = static_cast<ICalComponent*>(object->data);
        if (i_cal_component_isa(component) == I_CAL_VEVENT_COMPONENT)
            events.append(component);
    }
    calendarExpandAll(expansion, events, CalendarZoneLookup{e_cal_client_tzlookup_cb, client.get()});
    g_slist_free_full(objects, g_object_unref);
    read.listed = true;
    read.entries = std::move(expansion.entries);
    read.cut = expansion.cut;
    read.cut.calendar = expansion.calendar;
    read.crowded = expansion.full;
    return read;
}

// ---------------------------------------------------------------- the service's change notices

// Client views on every enabled calendar, for as long as the reader program that watches
// lives: the app never holds them itself, since a call into a service that stopped
// answering waits up to 25 s, and a program can be killed where a call cannot be stopped.
// Everything runs on this program's main GLib context; nothing is torn down in order, the
// program simply ends.
struct EvolutionWatch {
    void (*notify)(void* context) = nullptr;
    void* context = nullptr;
    GMainLoop* loop = nullptr;
    ESourceRegistry* registry = nullptr;

    void noteChange() const { notify(context); }

    // One calendar's trouble is logged; the others are still watched.
    static void failed(GError* error) {
        if (error)
            qCInfo(lcCalendarSource) << "Calendar change notices:" << error->message;
        g_clear_error(&error);
    }

    // Without the bus or the registry nothing can be watched: the watch ends.
    void lost(GError* error) const {
        failed(error);
        g_main_loop_quit(loop);
    }

    static void changed(gpointer, gpointer, gpointer data) { static_cast<EvolutionWatch*>(data)->noteChange(); }

    static void sourceChanged(ESourceRegistry*, ESource* source, gpointer data) {
        auto* watch = static_cast<EvolutionWatch*>(data);
        watch->noteChange();
        if (e_source_has_extension(source, E_SOURCE_EXTENSION_CALENDAR) && e_source_get_enabled(source))
            watch->open(source);
    }

    static void registryReady(GObject*, GAsyncResult* result, gpointer data) {
        auto* watch = static_cast<EvolutionWatch*>(data);
        GError* error = nullptr;
        ESourceRegistry* registry = e_source_registry_new_finish(result, &error);
        if (!registry) {
            watch->lost(error);
            return;
        }
        watch->registry = registry;
        for (const char* signal : {"source-added", "source-enabled"})
            g_signal_connect(registry, signal, G_CALLBACK(sourceChanged), watch);
        for (const char* signal : {"source-removed", "source-disabled", "source-changed"})
            g_signal_connect(registry, signal, G_CALLBACK(changed), watch);
        GList* sources = e_source_registry_list_enabled(registry, E_SOURCE_EXTENSION_CALENDAR);
        for (GList* item = sources; item; item = item->next)
            watch->open(E_SOURCE(item->data));
        g_list_free_full(sources, g_object_unref);
        watch->noteChange();
    }

    static void busClosed(GDBusConnection*, gboolean, GError*, gpointer data) {
        static_cast<EvolutionWatch*>(data)->lost(nullptr);
    }

    // GIO would end the program when the bus closes; the watch ends instead, and says so.
    static void busReady(GObject*, GAsyncResult* result, gpointer data) {
        auto* watch = static_cast<EvolutionWatch*>(data);
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_finish(result, &error);
        if (!bus) {
            watch->lost(error);
            return;
        }
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        g_signal_connect(bus, "closed", G_CALLBACK(busClosed), watch);
        g_object_unref(bus);
        e_source_registry_new(nullptr, registryReady, watch);
    }

    void open(ESource* source) {
        e_cal_client_connect(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, CalendarEngine::connectBound, nullptr,
                             clientReady, this);
    }

    static void clientReady(GObject*, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        EClient* client = e_cal_client_connect_finish(result, &error);
        if (!client) {
            failed(error);
            return;
        }
        e_cal_client_get_view(E_CAL_CLIENT(client), "#t", nullptr, viewReady, data);
        g_object_unref(client);
    }

    static void viewReady(GObject* client, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        ECalClientView* view = nullptr;
        if (!e_cal_client_get_view_finish(E_CAL_CLIENT(client), result, &view, &error)) {
            failed(error);
            return;
        }
        // The view lives as long as the program.
        for (const char* signal : {"objects-added", "objects-modified", "objects-removed"})
            g_signal_connect(view, signal, G_CALLBACK(changed), data);
        e_cal_client_view_start(view, &error);
        if (error)
            failed(error);
    }
};

bool watchEvolution(void (*changed)(void* context), void* context) {
    EvolutionWatch watch;
    watch.notify = changed;
    watch.context = context;
    watch.loop = g_main_loop_new(nullptr, FALSE);
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, EvolutionWatch::busReady, &watch);
    g_main_loop_run(watch.loop);
    return false;
}

const CalendarEngine engine{readCalendarText, listEvolution, readEvolutionCalendar, watchEvolution};

}  // namespace

}  // namespace quillmoor

extern "C" __attribute__((visibility("default"))) const quillmoor::CalendarEngine* quillmoor_calendar_entry() {
    return &quillmoor::engine;
}
