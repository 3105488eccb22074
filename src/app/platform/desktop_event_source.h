#pragma once

// The Linux calendar: Evolution Data Server's enabled calendars (what GNOME's calendar
// and Evolution show) merged with the .ics files of the app's own calendar folder.
// Reads run on a worker thread, each calendar in a reader program of its own
// (calendar_read_round.h); change notices come from the service's client views, held by
// one more reader program that lives while the source watches, and from watching the
// folder and the files a read used, gathered into one `changed` a moment later. The app
// itself never calls the service (calendar_engine.h): a service that stops answering
// holds a program the app kills, never the app.

#include <atomic>
#include <memory>

#include <QtCore/QByteArray>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QString>

#include "app/platform/calendar_engine.h"
#include "app/platform/calendar_read_round.h"
#include "app/platform/event_source.h"
#include "core/foundation/timer_source.h"

class QFileSystemWatcher;
class QProcess;
typedef struct _GCancellable GCancellable;

namespace quillmoor {

class DesktopEventSource final : public EventSource {
    Q_OBJECT

public:
    static constexpr qint64 fileCap = 4 * 1024 * 1024;  // bytes read of one calendar file
    static constexpr int fileLimit = 200;               // calendar files read from the folder
    // Seconds to wait for a calendar's server; the service answers from its own copy
    // after that, and its views report what the server brings later.
    static constexpr int connectBound = CalendarEngine::connectBound;
    // Entries one calendar brings, whatever the number of its events.
    static constexpr int entryLimit = CalendarEngine::entryLimit;
    // Entries of the merged agenda: each calendar keeps up to an equal share of them.
    static constexpr int agendaLimit = CalendarLedger::agendaLimit;
    using ExpansionLimits = CalendarExpansionLimits;

    using ReaderLimits = CalendarReaderLimits;
    // The reader program, beside the loadable libraries.
    static QString readerProgram();

    // `folder` holds the user's .ics files; `evolution` false leaves the service out
    // (tests of the folder alone). `timers` time how long a burst of notices is gathered
    // (Qt's own timers when empty; tests hand a fake clock).
    explicit DesktopEventSource(QString folder = defaultFolder(), bool evolution = true, QObject* parent = nullptr,
                                std::shared_ptr<TimerSource> timers = {});
    // Seconds a burst of notices must be quiet before its one `changed`, and the longest
    // a burst that goes on puts it off.
    static constexpr double settleWait = 0.75;
    static constexpr double settleCap = 3.0;
    // Seconds before a service watch that ended on its own starts again; doubled each time.
    static constexpr double watchRestart = 10;
    static constexpr double watchRestartCap = 600;
    ~DesktopEventSource() override;

    // <data home>/Quillmoor/Calendars.
    static QString defaultFolder();

    const QString& folder() const { return m_folder; }
    bool answers() const override;
    std::function<EventRead()> readJob(double from, double to, Progress progress = {}) override;
    void setWatching(bool watching) override;
    void cancelReads() override;
    QString makeFolder() override;

    // The events of one calendar file's text overlapping [from, to): cancelled events
    // left out, and those `ownAddress` declined (a file names no owner: none), repeating
    // ones expanded in their own time zones within `limits`.
    static QList<CalendarEntry> readCalendarText(const QByteArray& text, const QString& calendarName, double from,
                                                 double to, const QString& ownAddress = {},
                                                 const ExpansionLimits& limits = {});
    // One read of every .ics file of `folder` with a ledger of its own; answered when the
    // folder exists. A folder that is a link, and files that are links, too large or
    // unreadable, are named in `skipped`. Each file is read by the reader program; one it
    // stops is named in `skipped` with why. Files past the first `fileLimit` by name are
    // counted in `filesLeftOut`.
    static EventRead readFolder(const QString& folder, double from, double to, const ExpansionLimits& limits = {},
                                const ReaderLimits& reader = {});
    // One read of the service's enabled calendars with a ledger of its own, each by the
    // reader program; answered when its registry answers. A meeting the calendar's own
    // address declined is left out.
    static EventRead readEvolution(double from, double to, GCancellable* cancellable, ExpansionLimits limits = {},
                                   const ReaderLimits& reader = {});
    // Limits of this source's reads (tests make them small).
    void setReaderLimits(const ReaderLimits& limits) { m_readerLimits = limits; }
    // Calendar readers this source's reads started, and the files its watch follows.
    int readersStarted() const;
    int readersStarted(const QString& calendar) const;
    QStringList watchedFiles() const;
    // The program holding the service's views, while one runs (0: none).
    qint64 serviceWatchProcess() const;

private:
    void rewatchFolder();
    void noteChange();
    void startServiceWatch();
    void endServiceWatch();

    QString m_folder;
    bool m_evolution;
    ReaderLimits m_readerLimits;
    std::shared_ptr<CalendarLedger> m_ledger = std::make_shared<CalendarLedger>();
    GCancellable* m_readCancel = nullptr;
    QFileSystemWatcher* m_folderWatch = nullptr;
    QProcess* m_serviceWatch = nullptr;  // the reader program holding the service's views
    std::unique_ptr<TimerSource::Pending> m_watchRestart;
    double m_watchRestartWait = watchRestart;
    std::shared_ptr<TimerSource> m_timers;
    std::unique_ptr<TimerSource::Pending> m_settle;
    std::unique_ptr<TimerSource::Pending> m_settleCap;  // the longest a burst of notices puts a read off
    bool m_watching = false;
};

}  // namespace quillmoor
