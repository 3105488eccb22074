#include "app/platform/desktop_event_source.h"

#include <csignal>
#include <expected>

#include <gio/gio.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QLoggingCategory>
#include <QtCore/QThread>

#include "app/platform/calendar_reading.h"
#include "app/platform/loadable_library.h"
#include "app/platform/process_runner.h"
#include "core/foundation/paths.h"
#include "core/foundation/private_files.h"

Q_LOGGING_CATEGORY(lcCalendarSource, "app.quillmoor.Calendar")

namespace quillmoor {

const CalendarEngine* CalendarEngine::load() {
    static const CalendarEngine* const engine = LoadableLibrary::call<const CalendarEngine*>(kLibrary, kEntry);
    return engine;
}

// ---------------------------------------------------------------- reading

namespace {

// The reader's own exit code when it ran out of the address space it was given.
constexpr int calendarReaderOutOfMemory = 4;

// One run of the reader program to its answer, its limit, or the read's cancellation
// (checked every few milliseconds, so a cancelled read ends at once).
std::expected<CalendarReading::Answer, SkippedCalendar::Why> runCalendarReader(
    const QStringList& arguments, std::optional<QByteArray> input, int deadline,
    const DesktopEventSource::ReaderLimits& limits, GCancellable* cancellable) {
    ProcessRunner::Request request;
    request.executable = DesktopEventSource::readerProgram();
    request.arguments = arguments;
    request.timeout = deadline / 1000.0;
    request.limit = CalendarReading::answerCap;
    request.failOverLimit = true;
    request.input = std::move(input);
    request.cpuSeconds = limits.cpuSeconds;
    request.addressSpace = limits.addressSpace;
    request.endWithApp = true;
    // libical's work on a large file must not take the processors from the GUI thread.
    request.niceness = 10;
    // One malloc arena: each more one reserves address space the limit would count.
    request.environment.insert(QStringLiteral("MALLOC_ARENA_MAX"), QStringLiteral("1"));
    QFuture<ProcessRunner::Capture> future = ProcessRunner::capture(request);
    while (!future.isFinished()) {
        if (cancellable && g_cancellable_is_cancelled(cancellable)) {
            future.cancel();  // the runner ends the child; nobody waits for it
            return std::unexpected(SkippedCalendar::Why::unreadable);
        }
        QThread::msleep(5);
    }
    const ProcessRunner::Capture capture = future.result();
    if (capture.timedOut || (capture.crashed && (capture.status == SIGXCPU || capture.status == SIGKILL)))
        return std::unexpected(SkippedCalendar::Why::tooSlow);
    if ((!capture.crashed && capture.status == calendarReaderOutOfMemory) ||
        (capture.crashed && (capture.status == SIGABRT || capture.status == SIGSEGV || capture.status == SIGBUS)))
        // What libical and GLib do when an allocation fails under the limit.
        return std::unexpected(SkippedCalendar::Why::tooMuchMemory);
    if (capture.crashed || capture.status != 0 || capture.overLimit) {
        qCInfo(lcCalendarSource) << "The calendar reader ended with" << capture.status;
        return std::unexpected(SkippedCalendar::Why::unreadable);
    }
    std::optional<CalendarReading::Answer> answer = CalendarReading::decode(capture.data);
    if (!answer)
        return std::unexpected(SkippedCalendar::Why::unreadable);
    return std::move(*answer);
}

QStringList calendarReaderTimes(double from, double to, int budget) {
    return {QString::number(from, 'f', 3), QString::number(to, 'f', 3), QString::number(budget)};
}

}  // namespace

QString DesktopEventSource::readerProgram() {
    return LoadableLibrary::folder() + QStringLiteral("/quillmoor-calendar-reader");
}

QList<CalendarEntry> DesktopEventSource::readCalendarText(const QByteArray& text, const QString& calendarName,
                                                          double from, double to, const QString& ownAddress,
                                                          const ExpansionLimits& limits) {
    const CalendarEngine* engine = CalendarEngine::load();
    return engine ? engine->readText(text, calendarName, from, to, ownAddress, limits, nullptr)
                  : QList<CalendarEntry>();
}

EventRead DesktopEventSource::readFolder(const QString& folder, double from, double to, const ExpansionLimits& limits,
                                        const ReaderLimits& reader) {
    EventRead read;
    const QFileInfo info(folder);
    if (info.isSymLink()) {
        qCInfo(lcCalendarSource) << "The calendar folder is a link and is not read";
        read.skipped.append({info.fileName(), SkippedCalendar::Why::link});
        return read;
    }
    if (!info.isDir())
        return read;
    read.answered = true;
    // Links and other odd names are listed too, so that skipping them can be told.
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.ics")},
                                                     QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    int count = 0;
    for (const QString& name : names) {
        if (limits.cancellable && g_cancellable_is_cancelled(limits.cancellable))
            break;
        if (++count > fileLimit) {
            read.filesLeftOut = int(names.size() - fileLimit);
            qCInfo(lcCalendarSource) << "Read the first" << fileLimit << "calendar files;" << read.filesLeftOut
                                     << "more are left out";
            break;
        }
        const QString path = folder + u'/' + name;
        const auto bytes = PrivateFiles::read(path, fileCap);
        if (!bytes) {
            qCInfo(lcCalendarSource) << "Skipped the calendar file" << name;
            SkippedCalendar::Why why = SkippedCalendar::Why::unreadable;
            if (bytes.error() == PrivateFiles::ReadFailure::tooLarge)
                why = SkippedCalendar::Why::tooLarge;
            else if (QFileInfo(path).isSymLink())
                why = SkippedCalendar::Why::link;
            read.skipped.append({name, why});
            continue;
        }
        const QString calendar = QFileInfo(name).completeBaseName();
        auto answer = runCalendarReader(QStringList{QStringLiteral("--file"), calendar} +
                                            calendarReaderTimes(from, to, reader.budget),
                                        *bytes, reader.fileDeadline, reader, limits.cancellable);
        if (!answer) {
            if (limits.cancellable && g_cancellable_is_cancelled(limits.cancellable))
                break;
            qCInfo(lcCalendarSource) << "Stopped reading the calendar file" << name;
            read.skipped.append({name, answer.error()});
            continue;
        }
        for (const CalendarEntry& entry : std::as_const(answer->entries)) {
            if (read.entries.size() >= entryLimit)
                break;
            read.entries.append(entry);
        }
        // A file's series are named by the file, as its other troubles are.
        for (CutSeries cut : std::as_const(answer->cut)) {
            cut.calendar = name;
            read.cut.append(cut);
        }
    }
    return read;
}

EventRead DesktopEventSource::readEvolution(double from, double to, GCancellable* cancellable,
                                            ExpansionLimits, const ReaderLimits& reader) {
    // The service hands over events of calendars the user subscribed to: outside data,
    // expanded by libical in the reader like a file.
    auto answer = runCalendarReader(QStringList{QStringLiteral("--service")} + calendarReaderTimes(from, to, reader.budget),
                                    std::nullopt, reader.serviceDeadline, reader, cancellable);
    EventRead read;
    if (!answer) {
        if (!(cancellable && g_cancellable_is_cancelled(cancellable)))
            //: Calendar pane: the name given to Evolution Data Server's calendars when their read was stopped.
            read.skipped.append({QCoreApplication::translate("Quillmoor", "the calendar service"), answer.error()});
        return read;
    }
    read.answered = answer->answered;
    read.entries = std::move(answer->entries);
    read.cut = std::move(answer->cut);
    return read;
}

// ---------------------------------------------------------------- the source

DesktopEventSource::DesktopEventSource(QString folder, bool evolution, QObject* parent)
    : EventSource(parent),
      m_folder(std::move(folder)),
      m_evolution(evolution),
      m_evolutionAnswered(std::make_shared<std::atomic<bool>>(false)),
      m_readCancel(g_cancellable_new()) {
    // A burst of notices (a sync, a view's first listing) makes one read.
    m_settle.setSingleShot(true);
    m_settle.setInterval(250);
    connect(&m_settle, &QTimer::timeout, this, &EventSource::changed);
}

DesktopEventSource::~DesktopEventSource() {
    setWatching(false);
    g_cancellable_cancel(m_readCancel);
    g_object_unref(m_readCancel);
}

QString DesktopEventSource::defaultFolder() {
    return paths::supportDirectory() + QStringLiteral("/Calendars");
}

bool DesktopEventSource::answers() const {
    const QFileInfo info(m_folder);
    return (info.isDir() && !info.isSymLink()) || m_evolutionAnswered->load();
}

std::function<EventRead()> DesktopEventSource::readJob(double from, double to) {
    auto* cancel = static_cast<GCancellable*>(g_object_ref(m_readCancel));
    std::shared_ptr<GCancellable> cancellable(cancel, [](GCancellable* c) { g_object_unref(c); });
    return [folder = m_folder, evolution = m_evolution, answered = m_evolutionAnswered, cancellable, from, to,
            reader = m_readerLimits] {
        ExpansionLimits limits;
        limits.deadline = QDeadlineTimer(readBudget);
        limits.cancellable = cancellable.get();
        EventRead read = readFolder(folder, from, to, limits, reader);
        if (evolution && !g_cancellable_is_cancelled(cancellable.get())) {
            EventRead service = readEvolution(from, to, cancellable.get(), limits, reader);
            answered->store(service.answered);
            read.answered = read.answered || service.answered;
            read.entries += service.entries.first(
                std::min<qsizetype>(service.entries.size(), std::max<qsizetype>(0, entryLimit - read.entries.size())));
            read.skipped += service.skipped;
            read.cut += service.cut;
        }
        return read;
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
        if (m_evolutionWatch)
            CalendarEngine::load()->unwatch(m_evolutionWatch);
        m_evolutionWatch = nullptr;
        m_settle.stop();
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
    if (m_evolution) {
        if (const CalendarEngine* engine = CalendarEngine::load()) {
            const auto notice = [](void* source) { static_cast<DesktopEventSource*>(source)->noteChange(); };
            m_evolutionWatch = engine->watch(notice, this);
        }
    }
}

// The folder, each calendar file in it, and the folder above so the folder's creation is seen.
void DesktopEventSource::rewatchFolder() {
    if (!m_folderWatch)
        return;
    QStringList wanted;
    const QFileInfo info(m_folder);
    if (QFileInfo(info.absolutePath()).isDir())
        wanted << info.absolutePath();
    if (info.isDir() && !info.isSymLink()) {
        wanted << m_folder;
        const QStringList names = QDir(m_folder).entryList({QStringLiteral("*.ics")}, QDir::Files | QDir::NoSymLinks);
        for (const QString& name : names.mid(0, fileLimit))
            wanted << m_folder + u'/' + name;
    }
    const QStringList watched = m_folderWatch->files() + m_folderWatch->directories();
    for (const QString& path : watched)
        if (!wanted.contains(path))
            m_folderWatch->removePath(path);
    for (const QString& path : std::as_const(wanted))
        if (!watched.contains(path))
            m_folderWatch->addPath(path);
}

void DesktopEventSource::noteChange() {
    if (m_watching)
        m_settle.start();
}

QString DesktopEventSource::makeFolder() {
    return PrivateFiles::makePrivateFolder(m_folder) ? m_folder : QString();
}

}  // namespace quillmoor
