#pragma once

// The Calendar module's data: whether a calendar answers, today's meetings, whether a
// read runs, and the reminder lead. It keeps the agenda current on calendar changes, at
// the day's change, on waking and when the app becomes active, and reminds each meeting
// once per run of the app through `onReminder`. A read shows each calendar as it
// arrives, over the last agenda, and reads asked for by changes are spaced at least
// `readInterval` apart. Not live (self-checks) means it never reads a calendar; fixtures
// then set `access` and `agenda` themselves.

#include <atomic>
#include <functional>
#include <memory>

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QThreadPool>
#include <QtCore/QUrl>

#include "app/platform/event_source.h"
#include "core/foundation/calendar.h"
#include "core/foundation/preferences.h"
#include "core/foundation/timer_source.h"
#include "core/calendar/calendar_agenda.h"
#include "core/calendar/calendar_entry.h"
#include "core/calendar/meeting_reminder_lead.h"

namespace quillmoor {

struct ModuleNotice;
class SystemWake;

class CalendarController : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CalendarController)

public:
    // Linux has no calendar permission: a calendar that answers is `granted`, none is
    // `notDetermined`; `denied` never comes from a read.
    enum class Access : quint8 { notDetermined, granted, denied };

    static constexpr char leadKey[] = "meetingReminderLead";
    // A boundary timer fires this long after its moment.
    static constexpr double boundaryDelay = 0.5;
    // Reads running at once on the controller's own pool (a cancelled one may still be ending).
    static constexpr int readThreads = 2;
    // Milliseconds quit waits for a cancelled read.
    static constexpr int quitBound = 1'000;
    // Meeting reminders of one day; later ones that day are not announced.
    static constexpr int reminderLimit = 20;
    // Seconds from the start of one read to the start of the next that a change, a wake
    // or an activation asks for: a file rewritten every second is read every few seconds.
    static constexpr double readInterval = 3;

    using Clock = std::function<double()>;
    // Runs `job` off the main thread and hands its result to `done` on the main thread.
    using Dispatch = std::function<void(std::function<EventRead()> job, std::function<void(EventRead)> done)>;

    // What a live controller talks to; each part left empty takes the desktop's own.
    struct Platform {
        std::shared_ptr<EventSource> source;
        std::shared_ptr<TimerSource> timers;
        Clock clock;
        std::optional<Calendar> calendar;
        Dispatch dispatch;
        std::function<bool(const QUrl&)> openLink;
        std::function<bool(const QString&)> openFolder;
        std::function<bool()> calendarApplication;   // a calendar application is there
        std::function<bool()> openCalendarApplication;
        SystemWake* wake = nullptr;
        bool followActivation = true;
    };

    CalendarController(Preferences& defaults, bool live, Platform platform, QObject* parent = nullptr);
    CalendarController(Preferences& defaults, bool live);
    ~CalendarController() override;

    bool live() const { return m_live; }
    Access access() const { return m_access; }
    const CalendarAgenda& agenda() const { return m_agenda; }
    // Calendars the last read left out, and why.
    const QList<SkippedCalendar>& skipped() const { return m_skipped; }
    // Calendar files the last read left out past the number it reads.
    int filesLeftOut() const { return m_filesLeftOut; }
    // Calendars whose repeating events the last read could not expand in full.
    const QList<CutSeries>& cutSeries() const { return m_cut; }
    // Calendars that held more events than could be kept; the rest of theirs are left out.
    const QStringList& crowded() const { return m_crowded; }
    bool loading() const { return m_loading; }
    MeetingReminderLead lead() const { return m_lead; }
    // Stores a changed lead and re-arms the boundary; no reminder check runs now.
    void setLead(MeetingReminderLead lead);
    bool running() const { return m_running; }
    double now() const { return m_clock(); }
    const Calendar& calendar() const { return m_calendar; }
    // The lead stored under "meetingReminderLead": 0, 1, 5 and 10 give their leads,
    // anything else two minutes.
    static MeetingReminderLead storedLead(const Preferences& defaults);

    // Fixtures of an inert controller.
    void setAccess(Access access);
    void setAgenda(CalendarAgenda agenda);

    void start();
    void stop();
    // Looks again whether a calendar answers, and re-reads.
    void refreshAuthorization();
    // "Open calendar folder": makes the folder of calendar files (owner-only), opens it,
    // and reads again, so files put there show at once.
    void requestAccess();
    // Opens the entry's call link when it is an http(s) link; nothing otherwise.
    void join(const CalendarEntry& entry);
    // The desktop's calendar application.
    bool canOpenCalendar() const;
    void openCalendar();

    // A meeting's reminder time has come.
    std::function<void(const CalendarEntry&)> onReminder;
    // The crown's reminder of `entry` at `now`: how soon it starts, with its call link.
    static ModuleNotice reminderNotice(const CalendarEntry& entry, double now);

Q_SIGNALS:
    // access, agenda, lead or what the last read left out changed; an equal agenda from a
    // read changes nothing.
    void changed();
    // loading changed.
    void loadingChanged();

private:
    void begin();
    // A read when the spacing allows, else one at the end of the spacing or of the read
    // that runs.
    void requestRead();
    // A read now; one running for another day is stopped.
    void startRead();
    void checkReminder(double at);
    void scheduleBoundary();
    void scheduleDayChange();
    void apply(quint64 generation, EventRead read, CalendarAgenda agenda, bool final);
    void setLoading(bool loading);
    Access readAccess() const;

    Preferences& m_defaults;
    bool m_live;
    Platform m_platform;
    Clock m_clock;
    Calendar m_calendar;
    Access m_access = Access::notDetermined;
    CalendarAgenda m_agenda;
    bool m_loading = false;
    MeetingReminderLead m_lead;
    QSet<QString> m_announced;
    bool m_running = false;
    bool m_watching = false;
    quint64 m_generation = 0;
    // The newest generation, for reads still queued on a worker.
    std::shared_ptr<std::atomic<quint64>> m_latest = std::make_shared<std::atomic<quint64>>(0);
    // The newest part a read handed over: older ones still queued are not applied.
    std::shared_ptr<std::atomic<quint64>> m_newestPart = std::make_shared<std::atomic<quint64>>(0);
    double m_lastReadStart = -1;
    double m_readFrom = -1;  // the day of the read that runs
    bool m_again = false;    // a read was asked for while one ran
    std::unique_ptr<TimerSource::Pending> m_spacedRead;
    QThreadPool* m_reads = nullptr;
    QList<SkippedCalendar> m_skipped;
    QList<CutSeries> m_cut;
    QStringList m_crowded;
    int m_filesLeftOut = 0;
    double m_reminderDay = -1;
    double m_reminderDayEnd = -1;
    int m_remindersToday = 0;
    std::unique_ptr<TimerSource::Pending> m_boundary;
    std::unique_ptr<TimerSource::Pending> m_dayChange;
    QMetaObject::Connection m_activation;
};

}  // namespace quillmoor
