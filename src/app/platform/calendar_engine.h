#pragma once

// The part of the Linux calendar that needs Evolution Data Server's client and libical:
// reading calendar text, reading the service's calendars and watching them. It lives
// in a library of its own that the calendar reader program loads (see
// loadable_library.h), so the app maps neither them nor what they bring (libsoup, NSS,
// SQLite, ICU's calendars…).

#include <QtCore/QByteArray>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QList>
#include <QtCore/QString>

#include "app/platform/calendar_reading.h"
#include "app/platform/event_source.h"

typedef struct _GCancellable GCancellable;

namespace quillmoor {

// What one read may spend on repeating events; an event past a limit shows once, with
// the rest of its series skipped.
struct CalendarExpansionLimits {
    int occurrencesPerEvent = 1440;  // of one event in the read's window
    int stepsPerEvent = 50'000;      // iterator steps on one event's series
    QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever);
    GCancellable* cancellable = nullptr;  // a cancelled read stops between steps
    // Seconds since 1970: past the entry limit, the events nearest it stay.
    double now = 0;
};

// What the read of one calendar of the service gave.
struct CalendarServiceRead {
    bool found = false;   // the calendar is there and enabled
    bool listed = false;  // it opened and listed the day's events
    QString revision;     // the service's revision of it when it was read
    QList<CalendarEntry> entries;
    CutSeries cut;
    bool crowded = false;  // more events than the entry limit; the rest left out
};

struct CalendarEngine {
    // Entries of one read of one calendar, whatever the number of events.
    static constexpr int entryLimit = 5'000;
    // Seconds to wait for a calendar's server; the service answers from its own copy
    // after that, and its views report what the server brings later.
    static constexpr int connectBound = 1;

    // The events of one calendar file's text overlapping [from, to) (see
    // DesktopEventSource::readCalendarText); series cut short are counted in `cut`, and
    // `crowded` tells whether the entry limit left events out.
    QList<CalendarEntry> (*readText)(const QByteArray& text, const QString& calendarName, double from, double to,
                                     const QString& ownAddress, const CalendarExpansionLimits& limits, CutSeries* cut,
                                     bool* crowded);
    // The service's enabled calendars, each with its revision when it came within `waitMs`,
    // and within `revisionWaitMs` of its calendar's opening; false when the service does not
    // answer.
    bool (*listService)(QList<ServiceCalendar>* calendars, int waitMs, int revisionWaitMs);
    // The events of one calendar of the service, by its uid, overlapping [from, to); a
    // meeting the calendar's own address declined is left out.
    CalendarServiceRead (*readServiceCalendar)(const QString& uid, double from, double to,
                                               const CalendarExpansionLimits& limits);
    // Client views on every enabled calendar, calling `changed(context)` on the calling
    // thread's GLib main context for each notice. It runs that context itself and returns
    // (false) only when the service cannot be reached, so only the reader program calls it:
    // the app can end that program at once, and never waits on the service.
    bool (*watch)(void (*changed)(void* context), void* context);

    // The library and its entry point returning the engine.
    static constexpr char kLibrary[] = "quillmoor_calendar";
    static constexpr char kEntry[] = "quillmoor_calendar_entry";

    // The engine, loading its library on the first call; null when the library is
    // missing (logged once). Any thread.
    static const CalendarEngine* load();
};

}  // namespace quillmoor
