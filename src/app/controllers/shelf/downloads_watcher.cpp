#include "app/controllers/shelf/downloads_watcher.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QSocketNotifier>
#include <QtCore/QThreadPool>

#include "app/platform/thread_names.h"
#include "core/foundation/boot_timer.h"
#include "core/foundation/paths.h"

namespace quillmoor {

namespace {

constexpr uint32_t kDownloadsEventMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB | IN_ONLYDIR;

// Quitting never waits longer than this for a listing.
constexpr int kDownloadsStopWaitMs = 2000;

}  // namespace

DownloadsWatcher::DownloadsWatcher(TimerSource* timers, QObject* parent)
    : QObject(parent), m_timers(timers), m_queue(std::make_unique<QThreadPool>()) {
    if (!m_timers) {
        m_ownTimers = std::make_unique<BootTimerSource>();
        m_timers = m_ownTimers.get();
    }
    m_queue->setMaxThreadCount(1);
    nameThreadPool(m_queue.get(), ThreadName::downloads);
    folder = [] { return paths::downloadsDirectory(); };
}

DownloadsWatcher::~DownloadsWatcher() {
    stop();
    if (!m_queue->waitForDone(kDownloadsStopWaitMs))
        (void)m_queue.release();
}

void DownloadsWatcher::start() {
    if (m_fd >= 0)
        return;
    const std::optional<QString> path = folder ? folder() : std::nullopt;
    if (!path)
        return;
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return;
    if (::inotify_add_watch(fd, QFile::encodeName(*path).constData(), kDownloadsEventMask) < 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
    // Read only once the baseline is in, so no change can start a scan before it.
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    m_notifier->setEnabled(false);
    connect(m_notifier, &QSocketNotifier::activated, this, &DownloadsWatcher::readEvents);
    const quint64 generation = ++m_generation;
    QPointer<DownloadsWatcher> self(this);
    inBackground([self, generation, path = *path]() -> std::function<void()> {
        auto [existing, complete] = names(path);
        return [self, generation, existing = std::move(existing), complete] {
            if (!self || self->m_generation != generation || !self->m_notifier)
                return;
            self->m_watch = DownloadWatch(existing, complete);
            self->m_notifier->setEnabled(true);
        };
    });
}

void DownloadsWatcher::stop() {
    ++m_generation;
    m_pending.reset();
    if (m_notifier) {
        m_notifier->setEnabled(false);
        delete m_notifier;
        m_notifier = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_watch.reset();
}

void DownloadsWatcher::readEvents() {
    // Only that something changed matters: the listing says what.
    alignas(inotify_event) char buffer[16384];
    bool any = false;
    for (;;) {
        const ssize_t read = ::read(m_fd, buffer, sizeof buffer);
        if (read > 0) {
            any = true;
            continue;
        }
        if (read < 0 && errno == EINTR)
            continue;
        break;
    }
    if (any)
        scheduleScan();
}

void DownloadsWatcher::scheduleScan() {
    QPointer<DownloadsWatcher> self(this);
    m_pending = m_timers->after(debounceSeconds, [self] {
        if (self)
            self->scan();
    });
}

void DownloadsWatcher::scan() {
    m_pending.reset();
    const std::optional<QString> path = folder ? folder() : std::nullopt;
    if (!path || !m_watch)
        return;
    const quint64 generation = m_generation;
    QPointer<DownloadsWatcher> self(this);
    inBackground([self, generation, path = *path]() -> std::function<void()> {
        return [self, generation, path, listing = list(path)] {
            if (!self || self->m_generation != generation || !self->m_watch)
                return;
            const QList<QString> offered = self->m_watch->finished(listing.entries, listing.complete);
            if (offered.isEmpty() || !self->onFinished)
                return;
            QList<QUrl> urls;
            for (const QString& name : offered)
                urls.append(QUrl::fromLocalFile(path + u'/' + name));
            self->onFinished(urls);
        };
    });
}

void DownloadsWatcher::inBackground(std::function<std::function<void()>()> work) {
    m_queue->start([work = std::move(work)] {
        std::function<void()> then = work();
        QObject* context = QCoreApplication::instance();
        if (!context)
            return;
        QMetaObject::invokeMethod(context, std::move(then), Qt::QueuedConnection);
    });
}

DownloadsWatcher::Listing DownloadsWatcher::list(const QString& folder) {
    Listing listing;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        if (listing.entries.size() >= listingLimit) {
            listing.complete = false;
            break;
        }
        it.next();
        const QFileInfo info = it.fileInfo();
        listing.entries.append(
            DownloadEntry{info.fileName(), info.isDir() ? 0 : std::max<qint64>(info.size(), 0), info.isDir()});
    }
    return listing;
}

std::pair<QSet<QString>, bool> DownloadsWatcher::names(const QString& folder) {
    QSet<QString> found;
    // Names only: nothing is asked of each entry, so a crowded folder reads quickly.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        if (found.size() >= baselineLimit)
            return {std::move(found), false};
        found.insert(QFileInfo(it.next()).fileName());
    }
    return {std::move(found), true};
}

bool DownloadsWatcher::waitForListing(int timeoutMs) {
    return m_queue->waitForDone(timeoutMs);
}

}  // namespace quillmoor
