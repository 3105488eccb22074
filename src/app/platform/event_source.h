#pragma once

// Where the Calendar module's events come from. A read runs on a worker thread and
// answers whether any calendar source answered at all: Linux has no calendar
// permission, so "a source answers" is what stands in for granted access.

#include <functional>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include "core/calendar/calendar_entry.h"

namespace quillmoor {

// A calendar a read left out, and why.
struct SkippedCalendar {
    // tooSlow and tooMuchMemory: its read was stopped at its time or memory limit.
    enum class Why : quint8 { link, tooLarge, unreadable, tooSlow, tooMuchMemory };
    QString name;  // the file's (or the folder's) name
    Why why = Why::unreadable;
    bool operator==(const SkippedCalendar&) const = default;
};

// Repeating events of one calendar that a read could not expand in full.
struct CutSeries {
    QString calendar;   // the file's name, or the service calendar's
    int shownOnce = 0;  // shown at their first occurrence of the window only
    int leftOut = 0;    // none of their occurrences could be found in time
    bool operator==(const CutSeries&) const = default;
};

struct EventRead {
    bool answered = false;  // some calendar (a service or the folder) was there to read
    QList<CalendarEntry> entries;
    QList<SkippedCalendar> skipped;
    int filesLeftOut = 0;  // calendar files past the number read, by name
    QList<CutSeries> cut;
    // Calendars that held more events than one calendar may bring (or than their share
    // of the agenda); the rest of their events are left out.
    QStringList crowded;
    // Calendars are left for another read: this one reached its overall bound first.
    bool more = false;
};

class EventSource : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EventSource)

public:
    using QObject::QObject;
    ~EventSource() override = default;

    // Whether a source is known to answer, without waiting (main thread).
    virtual bool answers() const = 0;
    // What a read has so far, handed over on the read's own thread each time a calendar's
    // part arrives: the whole read up to then.
    using Progress = std::function<void(const EventRead&)>;

    // A read of the events that overlap [from, to) (seconds since 1970). The job owns all it
    // needs, runs on a worker thread and may outlive this object.
    virtual std::function<EventRead()> readJob(double from, double to, Progress progress = {}) = 0;
    // Change notices on or off.
    virtual void setWatching(bool watching) = 0;
    // Ends reads in flight early; their results are dropped by the caller anyway.
    virtual void cancelReads() {}
    // The folder of calendar files the user may fill, created owner-only; empty when it
    // could not be made.
    virtual QString makeFolder() = 0;

Q_SIGNALS:
    // Something a read would see may have changed.
    void changed();
};

}  // namespace quillmoor
