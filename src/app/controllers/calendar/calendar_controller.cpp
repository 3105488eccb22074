#include "app/controllers/calendar/calendar_controller.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QThreadPool>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>

#include "app/controllers/crown/module_notice.h"
#include "app/platform/calendar_application.h"
#include "app/platform/desktop_event_source.h"
#include "app/platform/system_wake.h"
#include "app/platform/thread_names.h"
#include "app/platform/workspace.h"
#include "core/foundation/wall_clock_timer.h"

Q_LOGGING_CATEGORY(lcCalendarController, "app.quillmoor.Calendar.controller")

using namespace Qt::StringLiterals;

namespace quillmoor {

namespace {

CalendarController::Platform desktopCalendarPlatform(CalendarController::Platform platform, bool live) {
    if (!live)
        return platform;
    if (!platform.source)
        platform.source = std::make_shared<DesktopEventSource>();
    if (!platform.timers)
        platform.timers = std::make_shared<WallClockTimerSource>();
    if (!platform.openLink)
        platform.openLink = [](const QUrl& url) { return Workspace::system().open(url); };
    if (!platform.openFolder)
        platform.openFolder = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    if (!platform.calendarApplication)
        platform.calendarApplication = &CalendarApplication::available;
    if (!platform.openCalendarApplication)
        platform.openCalendarApplication = &CalendarApplication::open;
    if (!platform.wake)
        platform.wake = &SystemWake::shared();
    return platform;
}

}  // namespace

CalendarController::CalendarController(Preferences& defaults, bool live, Platform platform, QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_live(live),
      m_platform(desktopCalendarPlatform(std::move(platform), live)),
      m_clock(m_platform.clock ? m_platform.clock : Clock(&WallClockTimer::now)),
      m_calendar(m_platform.calendar.value_or(Calendar::current())),
      m_lead(storedLead(defaults)) {
    if (!m_live)
        return;
    if (!m_platform.dispatch) {
        // Reads get a pool of their own: Qt's global pool is what painting waits on, and
        // a slow calendar must never hold that up.
        m_reads = new QThreadPool(this);
        m_reads->setMaxThreadCount(readThreads);
        nameThreadPool(m_reads, ThreadName::calendarReads);
        m_platform.dispatch = [pool = m_reads](std::function<EventRead()> job, std::function<void(EventRead)> done) {
            pool->start([job = std::move(job), done = std::move(done)]() mutable {
                EventRead read = job();
                QCoreApplication* app = QCoreApplication::instance();
                if (!app)
                    return;
                QMetaObject::invokeMethod(
                    app, [done = std::move(done), read = std::move(read)]() mutable { done(std::move(read)); },
                    Qt::QueuedConnection);
            });
        };
    }
    m_access = readAccess();
    if (m_platform.source)
        connect(m_platform.source.get(), &EventSource::changed, this, [this] {
            if (m_watching)
                requestRead();
        });
    if (m_platform.wake)
        connect(m_platform.wake, &SystemWake::woke, this, [this] {
            if (m_watching)
                requestRead();
        });
}

CalendarController::CalendarController(Preferences& defaults, bool live)
    : CalendarController(defaults, live, Platform()) {}

CalendarController::~CalendarController() {
    m_latest->store(++m_generation);
    if (m_platform.source)
        m_platform.source->cancelReads();
    if (m_reads) {
        m_reads->clear();
        // A cancelled read ends between two steps; one that still does not is left to
        // the end of the process rather than holding up quit.
        if (!m_reads->waitForDone(quitBound)) {
            qCWarning(lcCalendarController) << "A calendar read did not end in time; quitting without it";
            m_reads->setParent(nullptr);
            m_reads = nullptr;
        }
    }
}

MeetingReminderLead CalendarController::storedLead(const Preferences& defaults) {
    const std::optional<double> stored = defaults.number(QString::fromLatin1(leadKey));
    if (!stored || !std::isfinite(*stored) || std::trunc(*stored) != *stored || std::abs(*stored) > 1e9)
        return MeetingReminderLead::twoMinutes;
    return meetingReminderLeadFromRaw(qint64(*stored)).value_or(MeetingReminderLead::twoMinutes);
}

void CalendarController::setLead(MeetingReminderLead lead) {
    if (lead == m_lead)
        return;
    m_lead = lead;
    m_defaults.setValue(leadKey, int(toRaw(lead)));
    scheduleBoundary();
    Q_EMIT changed();
}

void CalendarController::setAccess(Access access) {
    if (access == m_access)
        return;
    m_access = access;
    Q_EMIT changed();
}

void CalendarController::setAgenda(CalendarAgenda agenda) {
    if (agenda == m_agenda)
        return;
    m_agenda = std::move(agenda);
    Q_EMIT changed();
}

CalendarController::Access CalendarController::readAccess() const {
    return m_platform.source && m_platform.source->answers() ? Access::granted : Access::notDetermined;
}

void CalendarController::start() {
    if (m_running)
        return;
    m_running = true;
    if (m_live) {
        if (m_platform.followActivation) {
            if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
                disconnect(m_activation);
                m_activation = connect(gui, &QGuiApplication::applicationStateChanged, this,
                                       [this](Qt::ApplicationState state) {
                                           if (state == Qt::ApplicationActive)
                                               refreshAuthorization();
                                       });
            }
        }
        setAccess(readAccess());
        // Without a permission to ask for, a read is how a calendar service is found, so
        // the watching starts whatever the access.
        begin();
    } else if (m_access == Access::granted) {
        begin();
    }
}

void CalendarController::stop() {
    m_running = false;
    disconnect(m_activation);
    m_activation = {};
    const bool wasLoading = m_loading;
    m_loading = false;
    m_latest->store(++m_generation);
    m_spacedRead.reset();
    m_again = false;
    m_lastReadStart = -1;
    if (m_watching && m_platform.source) {
        m_platform.source->setWatching(false);
        m_platform.source->cancelReads();
    }
    m_watching = false;
    m_boundary.reset();
    m_dayChange.reset();
    if (m_live && !m_agenda.entries().isEmpty()) {
        m_agenda = CalendarAgenda();
        Q_EMIT changed();
    }
    if (wasLoading)
        Q_EMIT loadingChanged();
}

void CalendarController::refreshAuthorization() {
    if (!m_running || !m_live)
        return;
    if (readAccess() == Access::granted && m_access != Access::granted) {
        stop();
        start();
        return;
    }
    if (m_watching)
        requestRead();
    else
        begin();
}

void CalendarController::begin() {
    if (m_watching || !m_platform.source)
        return;
    m_watching = true;
    m_platform.source->setWatching(true);
    startRead();
}

void CalendarController::requestRead() {
    if (!m_running || !m_watching || !m_platform.source || !m_platform.dispatch)
        return;
    const double at = now();
    if (m_loading) {
        // A read that runs finishes, and one more follows it; only a read of a day that
        // has passed (a wake after midnight) gives way at once.
        if (m_calendar.startOfDay(at).value_or(at) != m_readFrom)
            startRead();
        else
            m_again = true;
        return;
    }
    if (m_spacedRead)
        return;
    const double wait = m_lastReadStart + readInterval - at;
    if (m_lastReadStart < 0 || wait <= 0 || !m_platform.timers) {
        startRead();
        return;
    }
    m_spacedRead = m_platform.timers->after(wait, [this] { startRead(); });
}

void CalendarController::startRead() {
    if (!m_running || !m_watching || !m_platform.source || !m_platform.dispatch)
        return;
    m_spacedRead.reset();
    m_again = false;
    // A read still running is for another day: it stops, and a queued one is dropped.
    if (m_loading)
        m_platform.source->cancelReads();
    const quint64 generation = ++m_generation;
    m_latest->store(generation);
    const double at = now();
    const double from = m_calendar.startOfDay(at).value_or(at);
    const std::optional<double> to = m_calendar.addingDays(from, 1);
    m_lastReadStart = at;
    m_readFrom = from;
    setLoading(true);
    // Armed with the read, so a read that runs across midnight gives way to the new day's.
    scheduleDayChange();
    QPointer<CalendarController> self(this);
    // Each calendar's part shows as it arrives: the agenda of the read so far is ordered on
    // the read's thread, and only the newest one still waiting is applied.
    EventSource::Progress progress = [self, generation, latest = m_latest,
                                      newest = m_newestPart](const EventRead& part) {
        if (latest->load() != generation || !part.answered)
            return;
        EventRead read = part;
        CalendarAgenda agenda(std::exchange(read.entries, {}));
        const quint64 number = ++*newest;
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [self, generation, number, newest, read = std::move(read), agenda = std::move(agenda)]() mutable {
                if (self && newest->load() == number)
                    self->apply(generation, std::move(read), std::move(agenda), false);
            },
            Qt::QueuedConnection);
    };
    std::function<EventRead()> job;
    if (to)
        job = m_platform.source->readJob(from, *to, std::move(progress));
    else
        job = [] {  // a day without an end reads as empty
            EventRead empty;
            empty.answered = true;
            return empty;
        };
    // The agenda's ordering of thousands of entries is made with the read, off the main
    // thread, which then only swaps it in.
    auto agenda = std::make_shared<CalendarAgenda>();
    auto unlessSuperseded = [job = std::move(job), latest = m_latest, generation, agenda] {
        if (latest->load() != generation)
            return EventRead{};
        EventRead read = job();
        if (read.answered && latest->load() == generation)
            *agenda = CalendarAgenda(std::exchange(read.entries, {}));
        return read;
    };
    m_platform.dispatch(std::move(unlessSuperseded), [self, generation, agenda](EventRead read) {
        if (self)
            self->apply(generation, std::move(read), std::move(*agenda), true);
    });
}

void CalendarController::setLoading(bool loading) {
    if (loading == m_loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

// A part shows what it has; only the read's end may say that no calendar answers. What
// equals what is shown publishes nothing, so an unchanged calendar redraws nothing.
void CalendarController::apply(quint64 generation, EventRead read, CalendarAgenda agenda, bool final) {
    // A part that comes after its read's end is older than what shows.
    if (!m_running || generation != m_generation || (!final && !m_loading))
        return;
    bool different = false;
    bool agendaChanged = false;
    if (final || read.answered) {
        const Access access = read.answered ? Access::granted : Access::notDetermined;
        if (access != m_access) {
            m_access = access;
            different = true;
        }
        CalendarAgenda next = read.answered ? std::move(agenda) : CalendarAgenda();
        if (!(next == m_agenda)) {
            m_agenda = std::move(next);
            different = agendaChanged = true;
        }
        if (read.skipped != m_skipped) {
            m_skipped = std::move(read.skipped);
            different = true;
        }
        if (read.filesLeftOut != m_filesLeftOut) {
            m_filesLeftOut = read.filesLeftOut;
            different = true;
        }
        if (read.cut != m_cut) {
            m_cut = std::move(read.cut);
            different = true;
        }
        if (read.crowded != m_crowded) {
            m_crowded = std::move(read.crowded);
            different = true;
        }
    }
    if (final)
        setLoading(false);
    if (different)
        Q_EMIT changed();
    if (agendaChanged) {
        checkReminder(now());
        scheduleBoundary();
    }
    if (final) {
        // Calendars left by a read that reached its bound, or a change while it ran.
        if (read.more || m_again) {
            m_again = false;
            requestRead();
        }
    }
}

void CalendarController::checkReminder(double at) {
    // One pass over the agenda, however many meetings are due at once.
    const QList<CalendarEntry> due = m_agenda.reminders(at, seconds(m_lead), m_announced);
    for (const CalendarEntry& entry : due) {
        if (m_announced.contains(entry.id()))
            continue;  // an id seen twice in one read
        m_announced.insert(entry.id());
        // A day's reminders are capped: a series every minute must not bring a notice each
        // minute. The day's bounds are looked up only when a meeting falls outside them.
        if (!(m_reminderDay <= entry.start() && entry.start() < m_reminderDayEnd)) {
            const double day = m_calendar.startOfDay(entry.start()).value_or(0);
            if (day != m_reminderDay) {
                m_reminderDay = day;
                m_remindersToday = 0;
            }
            m_reminderDayEnd = m_calendar.addingDays(day, 1).value_or(day);
        }
        if (++m_remindersToday > reminderLimit) {
            if (m_remindersToday == reminderLimit + 1)
                qCInfo(lcCalendarController) << "More than" << reminderLimit
                                             << "meeting reminders today; the rest are not shown";
            continue;
        }
        if (onReminder)
            onReminder(entry);
    }
}

void CalendarController::scheduleBoundary() {
    m_boundary.reset();
    if (!m_running || !m_platform.timers)
        return;
    const double at = now();
    const std::optional<double> next = m_agenda.nextBoundary(at, seconds(m_lead));
    if (!next)
        return;
    m_boundary = m_platform.timers->after(std::max(0.0, *next + boundaryDelay - at), [this] {
        checkReminder(now());
        scheduleBoundary();
    });
}

// The agenda holds one day: at the next local midnight it is read again.
void CalendarController::scheduleDayChange() {
    m_dayChange.reset();
    if (!m_running || !m_platform.timers)
        return;
    const double at = now();
    const std::optional<double> today = m_calendar.startOfDay(at);
    const std::optional<double> tomorrow = today ? m_calendar.addingDays(*today, 1) : std::nullopt;
    if (!tomorrow)
        return;
    m_dayChange = m_platform.timers->after(std::max(0.0, *tomorrow - at), [this] { startRead(); });
}

void CalendarController::requestAccess() {
    if (!m_live || !m_platform.source)
        return;
    const QString folder = m_platform.source->makeFolder();
    if (!folder.isEmpty() && m_platform.openFolder)
        m_platform.openFolder(folder);
    if (m_running)
        refreshAuthorization();
}

void CalendarController::join(const CalendarEntry& entry) {
    // Only a web link is handed on: any other scheme would start whatever program
    // claims it, with text from a calendar.
    if (!entry.joinLink() || !m_platform.openLink)
        return;
    const QString scheme = entry.joinLink()->scheme().toLower();
    if ((scheme == u"https" || scheme == u"http") && entry.joinLink()->isValid() && !entry.joinLink()->host().isEmpty())
        m_platform.openLink(*entry.joinLink());
}

bool CalendarController::canOpenCalendar() const {
    return m_platform.calendarApplication && m_platform.calendarApplication();
}

void CalendarController::openCalendar() {
    if (m_platform.openCalendarApplication)
        m_platform.openCalendarApplication();
}

ModuleNotice CalendarController::reminderNotice(const CalendarEntry& entry, double now) {
    const qint64 minutes = qint64(std::ceil((entry.start() - now) / 60.0));
    QString lead;
    if (minutes <= 0) {
        lead = QCoreApplication::translate("Quillmoor", "Starting now");
    } else if (minutes == 1) {
        //: A meeting starts in one minute; %1 is the number.
        lead = QCoreApplication::translate("Quillmoor", "In %1 minute").arg(QLocale().toString(minutes));
    } else {
        //: A meeting starts in some minutes; %1 is the number.
        lead = QCoreApplication::translate("Quillmoor", "In %1 minutes").arg(QLocale().toString(minutes));
    }
    const bool joinable = entry.joinLink().has_value();
    return ModuleNotice::make(joinable ? u"video"_s : u"calendar"_s, entry.title(), joinable ? lead + u" · Join"_s : lead,
                              QuillmoorEventKind::completed, CrownNotice::ambient,
                              CurtainedNotice{CurtainPane::calendar,
                                              QCoreApplication::translate("Quillmoor", "Meeting reminder")},
                              QuillmoorModuleID::calendar, entry.joinLink());
}

}  // namespace quillmoor

#include "moc_calendar_controller.cpp"
