#pragma once

// One read of every calendar: each .ics file of the calendar folder and each calendar of
// the calendar service is read by the reader program (calendar_reading.h) on its own,
// with its own limits and its own cap, a few at a time, and the parts are merged into one
// read that is handed over as each part arrives. What the reads learn is kept in a
// CalendarLedger that the source's reads share: a calendar that has not changed since its
// last read is not read again (its part is used, or, when its read was stopped, it stays
// named), so a hostile file, or a calendar that makes the service spin, costs its limit
// once per change and not at every read.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "app/platform/calendar_folder_listing.h"
#include "app/platform/calendar_reading.h"
#include "app/platform/event_source.h"
#include "core/foundation/timer_source.h"

typedef struct _GCancellable GCancellable;

namespace quillmoor {

// What one read may spend. Each calendar's reader program is stopped by the kernel at its
// CPU time or address space and by the read at its deadline.
struct CalendarReaderLimits {
    int cpuSeconds = 6;
    qint64 addressSpace = qint64(1) << 30;
    int fileDeadline = 8'000;      // ms of one file's read
    int serviceDeadline = 10'000;  // ms of one of the service's calendars
    int listDeadline = 10'000;     // ms of the listing of the service's calendars
    int listWait = 2'000;          // ms the listing waits for its calendars' revisions
    // ms, within that, a calendar that opened without its revision waits for it: the
    // service sends it a moment later, and a calendar kind that keeps none must not hold
    // up every listing for the whole wait.
    int revisionWait = 1'000;
    int budget = 2'000;            // ms the engine spends expanding one calendar's series
    // ms of a file's first look: a file that needs longer is read again in full once every
    // calendar had its first look, so a slow file never holds up a quick one.
    int firstLook = 1'000;
    int atOnce = 3;  // readers running at once
    // ms from the read's start after which no reader starts; the calendars still waiting
    // are left for the next read, which the source asks for (EventRead::more).
    int overall = 8'000;
    // Where each reader's deadline is timed (Qt's own timers when empty); tests hand a
    // fake clock.
    std::shared_ptr<TimerSource> timers;
    // Seconds of a steady clock, read when a read is asked for (the monotonic clock when
    // empty); tests hand the fake clock's time.
    std::function<double()> clock;
    // Seconds since 1970 (the system's wall clock when empty); tests hand the fake clock's.
    std::function<double()> wallClock;
};

// What the source's reads remember of the calendars, shared by them (any thread).
class CalendarLedger {
public:
    // One calendar's events in one read window.
    struct Part {
        double from = 0;
        double to = 0;
        QList<CalendarEntry> entries;
        CutSeries cut;
        bool crowded = false;  // events left out: its own cap, or its share of the agenda
    };
    struct Memory {
        // What tells this calendar's contents apart: a file's size, time and inode, a
        // service calendar's revision. A version read too soon after its change is never
        // trusted to match again.
        QString version;
        bool trusted = false;
        std::optional<Part> part;  // its last good read, of `version` or an older one
        bool partCurrent = false;  // `part` is of `version`
        std::optional<double> partReadAt;  // the moment (CalendarReadRound::Setup::at) of the read that gave `part`
        std::optional<SkippedCalendar::Why> stopped;  // its read of `version` was stopped
        bool slow = false;  // its last first look ran out: the next read reads it in full
        QString seenEmpty;  // the version a read found empty and left to the next read
    };

    // Entries of the merged agenda; a calendar keeps its events up to an equal share, and
    // what smaller calendars leave over goes to the larger ones.
    static constexpr int agendaLimit = 10'000;

    std::mutex mutex;
    QHash<QString, Memory> calendars;  // by "file:" + name or "service:" + uid
    std::optional<CalendarFolderListing> folder;
    QList<ServiceCalendar> serviceCalendars;  // of the last listing that answered
    std::atomic<bool> serviceAnswered = false;
    QHash<QString, int> readersByName;  // calendar readers started, by name, for tests (under `mutex`)

    // The folder's names the last read used, and who follows them (the source's watch).
    QStringList names() const;
    void setNames(const QStringList& names);
    void setNamesFollower(std::function<void()> follower);

private:
    mutable std::mutex m_namesMutex;
    QStringList m_names;
    std::function<void()> m_namesFollower;
};

class CalendarReadRound {
public:
    struct Setup {
        QString folder;  // empty: no folder
        bool service = true;
        double from = 0;
        double to = 0;
        CalendarReaderLimits limits;
        GCancellable* cancellable = nullptr;
        QString program;  // the reader program
        int fileLimit = 200;
        qint64 fileCap = 4 * 1024 * 1024;
        double at = 0;  // when the read was asked for, by the limits' clock
        double now = 0;  // the wall clock's time then: what a capped answer keeps is nearest it
    };

    // Seconds after its last read at which a file that keeps changing is read again
    // without waiting for a pause in its writes: one rewritten without pause is read at
    // every read, reads coming every few seconds while it changes.
    static constexpr double changingReadAfter = 2;
    // Seconds after which a calendar that had events left out is read again, unchanged:
    // what it keeps is what lies nearest now, and now moves on.
    static constexpr double crowdedReadAfter = 900;

    CalendarReadRound(Setup setup, std::shared_ptr<CalendarLedger> ledger, EventSource::Progress progress);
    ~CalendarReadRound();
    CalendarReadRound(const CalendarReadRound&) = delete;
    CalendarReadRound& operator=(const CalendarReadRound&) = delete;

    // Reads what needs reading and answers the merged read; what it has so far goes to
    // the progress each time a calendar arrives. A cancelled read ends its readers at once.
    EventRead run();

private:
    struct Calendar;
    struct Task;

    bool cancelled() const;
    bool inWindow(const CalendarLedger::Part& part) const;
    bool shows(const Calendar& calendar) const;
    bool overdue(const Calendar& calendar) const;
    bool emptiedFor(const Calendar& calendar);
    void listFolder();
    void addServiceCalendars(const QList<ServiceCalendar>& listed);
    void classify(Calendar& calendar);
    bool startNext();
    void start(Calendar* calendar, bool firstLook);
    void startListing();
    void settle(Task& task);
    void keep(Calendar& calendar, CalendarReading::Answer answer);
    void stop(Calendar& calendar, SkippedCalendar::Why why, bool remember);
    void share();
    EventRead merged(bool more);
    void publish();

    Setup m_setup;
    std::shared_ptr<CalendarLedger> m_ledger;
    EventSource::Progress m_progress;
    QList<std::shared_ptr<Calendar>> m_calendars;
    QList<Task> m_running;
    QList<Calendar*> m_firstLooks;  // in order
    QList<Calendar*> m_fullReads;   // the smallest first
    bool m_listing = false;         // the service's listing is running
    bool m_listingWanted = false;
    bool m_folderAnswered = false;
    bool m_changing = false;  // a file was being written: the next read reads it
    std::optional<SkippedCalendar> m_folderSkipped;
    std::optional<SkippedCalendar::Why> m_serviceSkipped;
    bool m_serviceAnswered = false;
    int m_filesLeftOut = 0;
};

}  // namespace quillmoor
