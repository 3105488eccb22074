#include "app/platform/desktop_event_source.h"

#include <csignal>
#include <mutex>
#include <numeric>

#include <gio/gio.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QLoggingCategory>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QSet>
#include <QtCore/QTimer>

#include "app/platform/loadable_library.h"
#include "app/platform/process_runner.h"
#include "app/platform/qt_timer_source.h"
#include "core/foundation/paths.h"
#include "core/foundation/private_files.h"

Q_DECLARE_LOGGING_CATEGORY(lcCalendarRound)

namespace quillmoor {

namespace {

// The reader program's exit codes for a watch that cannot run: no engine, or no service.
constexpr int calendarWatchNoEngine = 3;
constexpr int calendarWatchNoService = 6;

}  // namespace

const CalendarEngine* CalendarEngine::load() {
    static const CalendarEngine* const engine = LoadableLibrary::call<const CalendarEngine*>(kLibrary, kEntry);
    return engine;
}

// ---------------------------------------------------------------- reading

QString DesktopEventSource::readerProgram() {
    return LoadableLibrary::folder() + QStringLiteral("/quillmoor-calendar-reader");
}

QList<CalendarEntry> DesktopEventSource::readCalendarText(const QByteArray& text, const QString& calendarName,
                                                          double from, double to, const QString& ownAddress,
                                                          const ExpansionLimits& limits) {
    const CalendarEngine* engine = CalendarEngine::load();
    return engine ? engine->readText(text, calendarName, from, to, ownAddress, limits, nullptr, nullptr)
                  : QList<CalendarEntry>();
}

namespace {

// A read round over the folder (none: no files) and, when `service`, the calendar service.
CalendarReadRound::Setup roundSetup(const QString& folder, bool service, double from, double to,
                                    const DesktopEventSource::ReaderLimits& limits, GCancellable* cancellable) {
    CalendarReadRound::Setup setup;
    setup.folder = folder;
    setup.service = service;
    setup.from = from;
    setup.to = to;
    setup.limits = limits;
    setup.cancellable = cancellable;
    setup.program = DesktopEventSource::readerProgram();
    setup.fileLimit = DesktopEventSource::fileLimit;
    setup.fileCap = DesktopEventSource::fileCap;
    setup.at = limits.clock ? limits.clock() : double(QDeadlineTimer::current().deadlineNSecs()) / 1e9;
    setup.now = limits.wallClock ? limits.wallClock() : double(QDateTime::currentMSecsSinceEpoch()) / 1000;
    return setup;
}

}  // namespace

EventRead DesktopEventSource::readFolder(const QString& folder, double from, double to, const ExpansionLimits& limits,
                                        const ReaderLimits& reader) {
    return CalendarReadRound(roundSetup(folder, false, from, to, reader, limits.cancellable),
                             std::make_shared<CalendarLedger>(), {})
        .run();
}

EventRead DesktopEventSource::readEvolution(double from, double to, GCancellable* cancellable, ExpansionLimits,
                                            const ReaderLimits& reader) {
    return CalendarReadRound(roundSetup({}, true, from, to, reader, cancellable), std::make_shared<CalendarLedger>(), {})
        .run();
}

// ---------------------------------------------------------------- the source

DesktopEventSource::DesktopEventSource(QString folder, bool evolution, QObject* parent,
                                       std::shared_ptr<TimerSource> timers)
    : EventSource(parent),
      m_folder(std::move(folder)),
      m_evolution(evolution),
      m_readCancel(g_cancellable_new()),
      m_timers(timers ? std::move(timers) : std::make_shared<QtTimerSource>()) {
    // The files a read used are the ones watched; the read hands them over on its thread.
    m_ledger->setNamesFollower([this] {
        QMetaObject::invokeMethod(this, [this] { rewatchFolder(); }, Qt::QueuedConnection);
    });
}

DesktopEventSource::~DesktopEventSource() {
    m_ledger->setNamesFollower({});
    setWatching(false);
    g_cancellable_cancel(m_readCancel);
    g_object_unref(m_readCancel);
}

QString DesktopEventSource::defaultFolder() {
    return paths::supportDirectory() + QStringLiteral("/Calendars");
}

bool DesktopEventSource::answers() const {
    const QFileInfo info(m_folder);
    return (info.isDir() && !info.isSymLink()) || m_ledger->serviceAnswered.load();
}

std::function<EventRead()> DesktopEventSource::readJob(double from, double to, Progress progress) {
    auto* cancel = static_cast<GCancellable*>(g_object_ref(m_readCancel));
    std::shared_ptr<GCancellable> cancellable(cancel, [](GCancellable* c) { g_object_unref(c); });
    const CalendarReadRound::Setup setup = roundSetup(m_folder, m_evolution, from, to, m_readerLimits, cancel);
    return [setup, cancellable, ledger = m_ledger, progress = std::move(progress)] {
        return CalendarReadRound(setup, ledger, progress).run();
    };
}

void DesktopEventSource::cancelReads() {
    g_cancellable_cancel(m_readCancel);
    g_object_unref(m_readCancel);
    m_readCancel = g_cancellable_new();
}

void DesktopEventSource::setWatching(bool watching) {
    if (watching == m_watching)
        return;
    m_watching = watching;
    if (!watching) {
        delete m_folderWatch;
        m_folderWatch = nullptr;
        endServiceWatch();
        m_watchRestart.reset();
        m_settle.reset();
        m_settleCap.reset();
        return;
    }
    m_folderWatch = new QFileSystemWatcher(this);
    connect(m_folderWatch, &QFileSystemWatcher::directoryChanged, this, [this] {
        rewatchFolder();
        noteChange();
    });
    connect(m_folderWatch, &QFileSystemWatcher::fileChanged, this, [this] {
        rewatchFolder();
        noteChange();
    });
    rewatchFolder();
    m_watchRestartWait = watchRestart;
    if (m_evolution)
        startServiceWatch();
}

// The service's views are held by a reader program: its calls into the service may wait
// on a service that stopped answering, and the program, unlike a call, can be ended.
void DesktopEventSource::startServiceWatch() {
    m_watchRestart.reset();
    auto* process = new QProcess(this);
    m_serviceWatch = process;
    process->setProgram(readerProgram());
    process->setArguments({QStringLiteral("--service-watch")});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // One malloc arena: each more one reserves address space the limit would count.
    environment.insert(QStringLiteral("MALLOC_ARENA_MAX"), QStringLiteral("1"));
    process->setProcessEnvironment(environment);
    // Only async-signal-safe calls: this runs between fork and exec.
    process->setChildProcessModifier([space = m_readerLimits.addressSpace] {
        (void)::nice(10);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (space > 0) {
            const rlimit limit{rlim_t(space), rlim_t(space)};
            ::setrlimit(RLIMIT_AS, &limit);
        }
    });
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] {
        // A line per notice; whatever came since the last look is one more change.
        process->readAllStandardOutput();
        noteChange();
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || process != m_serviceWatch)
            return;
        qCWarning(lcCalendarRound) << "The calendar service's changes are not followed: the reader did not start";
        m_serviceWatch = nullptr;
        process->deleteLater();
    });
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        if (process != m_serviceWatch)
            return;
        m_serviceWatch = nullptr;
        process->deleteLater();
        if (status == QProcess::NormalExit && (code == calendarWatchNoService || code == calendarWatchNoEngine)) {
            qCInfo(lcCalendarRound) << "No calendar service to follow";
            return;
        }
        // Ended on its own (a crash, a limit): what changed meanwhile is read, and the watch
        // starts again, later each time it ends.
        qCInfo(lcCalendarRound) << "The calendar service's watch ended with" << code << "; it starts again in"
                                << m_watchRestartWait << "s";
        noteChange();
        m_watchRestart = m_timers->after(m_watchRestartWait, [this] {
            m_watchRestart.reset();
            if (m_watching && !m_serviceWatch)
                startServiceWatch();
        });
        m_watchRestartWait = std::min(m_watchRestartWait * 2, watchRestartCap);
    });
    process->start();
}

// Ends the watch's program without waiting for it: SIGTERM now, SIGKILL a moment later if
// it is still there; the object goes once the program has been reaped, and a quit that
// comes first leaves the program to its parent-death signal.
void DesktopEventSource::endServiceWatch() {
    QProcess* process = std::exchange(m_serviceWatch, nullptr);
    if (!process)
        return;
    QObject::disconnect(process, nullptr, this, nullptr);
    process->setParent(nullptr);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->terminate();
    // timer: peer (the service watch's kill grace)
    QTimer::singleShot(ProcessRunner::killGraceMs, Qt::PreciseTimer, process, [process] {
        if (process->state() != QProcess::NotRunning)
            ::kill(pid_t(process->processId()), SIGKILL);
    });
}

qint64 DesktopEventSource::serviceWatchProcess() const {
    return m_serviceWatch ? m_serviceWatch->processId() : 0;
}

// The folder, the calendar files the last read used, and the folder above so the folder's
// creation is seen. Nothing here lists the folder: a read does, off the GUI thread.
void DesktopEventSource::rewatchFolder() {
    if (!m_folderWatch)
        return;
    QSet<QString> wanted;
    const QFileInfo info(m_folder);
    if (QFileInfo(info.absolutePath()).isDir())
        wanted.insert(info.absolutePath());
    if (info.isDir() && !info.isSymLink()) {
        wanted.insert(m_folder);
        for (const QString& name : m_ledger->names())
            wanted.insert(m_folder + u'/' + name);
    }
    const QStringList watched = m_folderWatch->files() + m_folderWatch->directories();
    const QSet<QString> watching(watched.cbegin(), watched.cend());
    for (const QString& path : watched)
        if (!wanted.contains(path))
            m_folderWatch->removePath(path);
    for (const QString& path : std::as_const(wanted))
        if (!watching.contains(path))
            m_folderWatch->addPath(path);
}

int DesktopEventSource::readersStarted() const {
    std::lock_guard lock(m_ledger->mutex);
    return std::accumulate(m_ledger->readersByName.cbegin(), m_ledger->readersByName.cend(), 0);
}

int DesktopEventSource::readersStarted(const QString& calendar) const {
    std::lock_guard lock(m_ledger->mutex);
    return m_ledger->readersByName.value(calendar);
}

QStringList DesktopEventSource::watchedFiles() const {
    return m_folderWatch ? m_folderWatch->files() : QStringList();
}

void DesktopEventSource::noteChange() {
    if (!m_watching)
        return;
    // A burst of notices (a sync, a view's first listing, a file written in parts) makes
    // one read, once the file has been left alone long enough to be read whole; a file
    // rewritten faster than that would put the read off for as long as it goes on.
    const auto settled = [this] {
        m_settle.reset();
        m_settleCap.reset();
        Q_EMIT changed();
    };
    m_settle = m_timers->after(settleWait, settled);
    if (!m_settleCap)
        m_settleCap = m_timers->after(settleCap, settled);
}

QString DesktopEventSource::makeFolder() {
    return PrivateFiles::makePrivateFolder(m_folder) ? m_folder : QString();
}

}  // namespace quillmoor

#include "moc_desktop_event_source.cpp"
#include "moc_event_source.cpp"
