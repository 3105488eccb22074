#include "app/platform/desktop_event_source.h"

#include <gio/gio.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QLoggingCategory>

#include "app/platform/loadable_library.h"
#include "core/foundation/paths.h"
#include "core/foundation/private_files.h"

Q_LOGGING_CATEGORY(lcCalendarSource, "app.quillmoor.Calendar")

namespace quillmoor {

const CalendarEngine* CalendarEngine::load() {
    static const CalendarEngine* const engine = LoadableLibrary::call<const CalendarEngine*>(kLibrary, kEntry);
    return engine;
}

// ---------------------------------------------------------------- reading

QList<CalendarEntry> DesktopEventSource::readCalendarText(const QByteArray& text, const QString& calendarName,
                                                          double from, double to, const QString& ownAddress,
                                                          const ExpansionLimits& limits) {
    const CalendarEngine* engine = CalendarEngine::load();
    return engine ? engine->readText(text, calendarName, from, to, ownAddress, limits) : QList<CalendarEntry>();
}

EventRead DesktopEventSource::readFolder(const QString& folder, double from, double to, const ExpansionLimits& limits) {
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
        if (++count > fileLimit)
            break;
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
        read.entries += readCalendarText(*bytes, QFileInfo(name).completeBaseName(), from, to, {}, limits);
    }
    return read;
}

EventRead DesktopEventSource::readEvolution(double from, double to, GCancellable* cancellable,
                                            ExpansionLimits limits) {
    limits.cancellable = cancellable;
    const CalendarEngine* engine = CalendarEngine::load();
    return engine ? engine->readService(from, to, limits) : EventRead();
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
    return [folder = m_folder, evolution = m_evolution, answered = m_evolutionAnswered, cancellable, from, to] {
        ExpansionLimits limits;
        limits.deadline = QDeadlineTimer(readBudget);
        limits.cancellable = cancellable.get();
        EventRead read = readFolder(folder, from, to, limits);
        if (evolution && !g_cancellable_is_cancelled(cancellable.get())) {
            EventRead service = readEvolution(from, to, cancellable.get(), limits);
            answered->store(service.answered);
            read.answered = read.answered || service.answered;
            read.entries += service.entries;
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
