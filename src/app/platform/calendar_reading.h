#pragma once

// What the calendar reader program (quillmoor-calendar-reader, beside the loadable
// libraries) answers on its standard output: a versioned, size-capped list of entries.
// libical works on outside files in that program, where a CPU-time and address-space
// limit and a deadline can stop it; the app reads only this answer, with caps.

#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include "app/platform/event_source.h"
#include "core/calendar/calendar_entry.h"

namespace quillmoor {

// One enabled calendar of the calendar service.
struct ServiceCalendar {
    QString uid;
    QString name;
    QString revision;  // empty when the calendar did not open in time
    bool operator==(const ServiceCalendar&) const = default;
};

}  // namespace quillmoor

namespace quillmoor::CalendarReading {

inline constexpr quint32 kMagic = 0x51434c52;  // "QCLR"
inline constexpr quint32 kVersion = 3;

// Caps on each text taken from a calendar, in UTF-16 code units.
inline constexpr qsizetype titleCap = 300;
inline constexpr qsizetype locationCap = 500;
inline constexpr qsizetype calendarNameCap = 200;
inline constexpr qsizetype linkCap = 2048;
inline constexpr qsizetype idCap = 600;
// Notes are only searched for a call link, never shown.
inline constexpr qsizetype notesCap = 16 * 1024;
// Entries of one answer, and bytes of the whole answer.
inline constexpr int entryCap = 5'000;
inline constexpr qsizetype answerCap = 24 * 1024 * 1024;
// Calendars of one answer named for their cut series.
inline constexpr int cutCap = 200;
// Calendars of the service's listing, and the caps on their uid and revision.
inline constexpr int calendarCap = 500;
inline constexpr qsizetype uidCap = 256;
inline constexpr qsizetype revisionCap = 256;
// Bytes of an answer's entries: long texts fill an answer before its count does, and the
// rest of the answer (its cut series, revision and listing) always finds room after them.
inline constexpr qsizetype entryBytesCap = answerCap - 2 * 1024 * 1024;
static_assert(16 + cutCap * (12 + calendarNameCap * 3) + 8 + revisionCap * 3 +
                      calendarCap * (12 + (uidCap + calendarNameCap + revisionCap) * 3) <
                  answerCap - entryBytesCap);

// `text` cut to `cap` code units, never inside a surrogate pair.
QString capped(const QString& text, qsizetype cap);

struct Answer {
    bool answered = false;  // the calendar (a file, or one of the service's) or the service was there
    QList<CalendarEntry> entries;
    QList<CutSeries> cut;  // calendars with series cut short
    bool crowded = false;  // the calendar held more events than the entry cap
    QString revision;      // the service's revision of the calendar read
    QList<ServiceCalendar> calendars;  // the service's calendars, when it was listed
};

// How near `now` an entry lies: 0 for all-day ones and those in progress, else the time
// between `now` and its start or end. Every cap on a calendar's entries keeps the nearest.
double distanceFromNow(const CalendarEntry& entry, double now);
// Orders `entries` by their distance from `now`, nearest first.
void orderNearest(QList<CalendarEntry>& entries, double now);

// Entries are written in their order while they fit entryCap and entryBytesCap; the
// answer says it is crowded when some were left out.
QByteArray encode(const Answer& answer);
// None when the bytes are not a whole answer of this version; texts past their caps
// are cut, entries past the cap dropped.
std::optional<Answer> decode(const QByteArray& bytes);

}  // namespace quillmoor::CalendarReading
