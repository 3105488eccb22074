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

namespace quillmoor::CalendarReading {

inline constexpr quint32 kMagic = 0x51434c52;  // "QCLR"
inline constexpr quint32 kVersion = 2;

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

// `text` cut to `cap` code units, never inside a surrogate pair.
QString capped(const QString& text, qsizetype cap);

struct Answer {
    bool answered = false;  // a calendar (a file or the service) was there to read
    QList<CalendarEntry> entries;
    QList<CutSeries> cut;  // calendars with series cut short
};

QByteArray encode(const Answer& answer);
// None when the bytes are not a whole answer of this version; texts past their caps
// are cut, entries past the cap dropped.
std::optional<Answer> decode(const QByteArray& bytes);

}  // namespace quillmoor::CalendarReading
