/*
 * Turns inotify events on one folder into lists of finished downloads. start opens the watch and
 * reads a baseline on a one-thread pool. readEvents gathers changed names in m_changes and
 * restarts a timer, then scan hands them with a copy of the watch state to look on that pool. The
 * result returns to the main thread, which stores the new state and runs the callbacks. Worker
 * code uses copies only, and m_generation, raised by start and stop, makes results of an earlier
 * run fall away.
 */
#include "app/controllers/shelf/downloads_watcher.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QSocketNotifier>
#include <QtCore/QThreadPool>

#include "app/platform/thread_names.h"
#include "core/foundation/boot_timer.h"
#include "core/foundation/paths.h"

namespace quillmoor {

namespace {

// IN_MODIFY is left out, so a growing file raises no event for each write, only when it is closed.
// IN_ONLYDIR makes the watch fail on a path that is not a directory.
constexpr uint32_t kDownloadsEventMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB | IN_ONLYDIR;

// Quitting never waits longer than this for a listing.
constexpr int kDownloadsStopWaitMs = 2000;

}  // namespace

DownloadsWatcher::DownloadsWatcher(TimerSource* timers, QObject* parent)
    : QObject(parent), m_timers(timers), m_queue(std::make_unique<QThreadPool>()) {
    // m_timers points either at the caller's source, which must then outlive the watcher, or at
    // one owned here.
    if (!m_timers) {
        m_ownTimers = std::make_unique<BootTimerSource>();
        m_timers = m_ownTimers.get();
    }
    // One thread runs the jobs in the order they were queued, so the baseline is read before any
    // look.
    m_queue->setMaxThreadCount(1);
    nameThreadPool(m_queue.get(), ThreadName::downloads);
    folder = [] { return paths::downloadsDirectory(); };
}

DownloadsWatcher::~DownloadsWatcher() {
    stop();
    // The destructor of QThreadPool waits without limit, so after the timeout the pool is given up
    // instead of destroyed. A job still running holds only copies and a guarded pointer.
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
    // The watch is already active, so changes made during the baseline read queue up in the
    // descriptor and are delivered once the notifier is enabled.
    m_notifier->setEnabled(false);
    connect(m_notifier, &QSocketNotifier::activated, this, &DownloadsWatcher::readEvents);
    const quint64 generation = ++m_generation;
    QPointer<DownloadsWatcher> self(this);
    inBackground([self, generation, path = *path]() -> std::function<void()> {
        auto [existing, complete] = names(path);
        return [self, generation, existing = std::move(existing), complete] {
            // A stop in the meantime, even one followed by a new start, has changed the
            // generation, so an old baseline is never installed over newer state.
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
    m_changes = {};
    // A look cut off by stop returns before it would clear this flag, so without the reset no look
    // could begin after a restart.
    m_looking = false;
    if (m_notifier) {
        // The notifier goes before the descriptor is closed, because the system may hand the same
        // number to another file.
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
    // The kernel returns whole events only. With names of up to 255 bytes an event takes at most
    // 16 + 256 bytes, so one read has room for at least 60.
    alignas(inotify_event) char buffer[16384];
    bool any = false;
    for (;;) {
        const ssize_t read = ::read(m_fd, buffer, sizeof buffer);
        if (read > 0) {
            any = true;
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= read;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // The length covers the zero padding after the name, which is why the name itself
                // is measured with qstrnlen.
                at += ssize_t(sizeof(inotify_event)) + event->len;
                if (event->mask & IN_Q_OVERFLOW) {
                    m_changes.everything = true;
                } else if (event->len > 0 && !m_changes.everything) {
                    m_changes.names.insert(
                        shownName(QByteArray(event->name, qstrnlen(event->name, event->len)), &m_changes.unnamed));
                }
                // The 5001st distinct name switches to a whole-folder look. The names are then
                // dropped, as such a look lists the folder itself.
                if (m_changes.names.size() > changedLimit)
                    m_changes.everything = true;
                if (m_changes.everything) {
                    m_changes.names.clear();
                    m_changes.unnamed.clear();
                }
            }
            continue;
        }
        if (read < 0 && errno == EINTR)
            continue;
        // The descriptor does not block, so an emptied queue ends the loop here with EAGAIN.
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
    // A look under way is followed by another for what changed meanwhile.
    if (!path || !m_watch || m_looking || (m_changes.names.isEmpty() && !m_changes.everything))
        return;
    m_looking = true;
    const quint64 generation = m_generation;
    QPointer<DownloadsWatcher> self(this);
    // The exchange leaves m_changes empty, so events that arrive during this look collect for the
    // next one.
    inBackground([self, generation, path = *path, changes = std::exchange(m_changes, {}),
                  watch = *m_watch]() mutable -> std::function<void()> {
        QStringList unnamed;
        QList<QString> offered = look(path, changes, watch, &unnamed);
        return [self, generation, path, watch = std::move(watch), offered = std::move(offered),
                unnamed = std::move(unnamed)] {
            if (!self || self->m_generation != generation || !self->m_watch)
                return;
            self->m_looking = false;
            self->m_watch = watch;
            if (!offered.isEmpty() && self->onFinished) {
                QList<QUrl> urls;
                for (const QString& name : offered)
                    urls.append(QUrl::fromLocalFile(path + u'/' + name));
                self->onFinished(urls);
            }
            // A callback may have destroyed the watcher, so the pointer is checked again before
            // each further use.
            if (self && !unnamed.isEmpty() && self->onUnnamed)
                self->onUnnamed(unnamed);
            // This returns at once when nothing changed meanwhile, or when a callback stopped the
            // watcher and so emptied m_watch.
            if (self)
                self->scan();
        };
    });
}

void DownloadsWatcher::inBackground(std::function<std::function<void()>()> work) {
    m_queue->start([work = std::move(work)] {
        std::function<void()> then = work();
        // The application object carries the call because the watcher may be gone by then. With no
        // application left the result is dropped.
        QObject* context = QCoreApplication::instance();
        if (!context)
            return;
        QMetaObject::invokeMethod(context, std::move(then), Qt::QueuedConnection);
    });
}

QList<QString> DownloadsWatcher::look(const QString& folder, const Changes& changes, DownloadWatch& watch,
                                      QStringList* unnamedOut) {
    if (watch.blind())
        return {};
    QSet<QString> candidates;
    QSet<QString> gone;
    QHash<QString, QByteArray> unnamed = changes.unnamed;
    if (changes.everything) {
        const auto [present, complete] = names(folder, &unnamed);
        for (const QString& name : present) {
            if (!watch.seen(name))
                candidates.insert(name);
        }
        // Only a full listing proves that a name is absent; in a cut one it may just not have been
        // read.
        if (complete) {
            for (const QString& name : watch.reported()) {
                if (!present.contains(name))
                    gone.insert(name);
            }
        }
    } else {
        candidates = changes.names;
        // A partial download that came or went decides about the name it will become.
        for (const QString& name : changes.names) {
            // For a partial extension x, "a.iso.x" also adds "a.iso". A dot at 0 would leave an
            // empty name and is skipped.
            const qsizetype dot = name.lastIndexOf(u'.');
            if (dot <= 0)
                continue;
            const QString extension = name.sliced(dot + 1).toLower();
            if (std::ranges::any_of(DownloadWatch::partialExtensions,
                                    [&](const char* partial) { return extension == QLatin1StringView(partial); }))
                candidates.insert(name.left(dot));
        }
    }
    QStringList ordered(candidates.cbegin(), candidates.cend());
    ordered.sort();
    QList<DownloadEntry> examined;
    QSet<QString> added;
    const QByteArray folderBytes = QFile::encodeName(folder) + '/';
    // The file's own bytes: a name that is not UTF-8 is stat'ed by them, as its shown
    // form names no file.
    const auto bytesOf = [&](const QString& name) -> QByteArray {
        const auto raw = unnamed.constFind(name);
        return folderBytes + (raw != unnamed.cend() ? *raw : QFile::encodeName(name));
    };
    const auto add = [&](const QString& name) {
        const QByteArray path = bytesOf(name);
        struct stat info {};
        const bool exists = ::stat(path.constData(), &info) == 0;
        struct stat own {};
        // A symbolic link whose target is missing still counts as present, with size 0.
        if (!exists && !(::lstat(path.constData(), &own) == 0 && S_ISLNK(own.st_mode)))
            return false;
        if (!added.contains(name)) {
            added.insert(name);
            const bool folderEntry = exists && S_ISDIR(info.st_mode);
            examined.append(DownloadEntry{name, exists && !folderEntry ? std::max<qint64>(info.st_size, 0) : 0,
                                          folderEntry});
        }
        return true;
    };
    for (const QString& name : std::as_const(ordered)) {
        if (!add(name)) {
            gone.insert(name);
            continue;
        }
        // A partial download beside a name that is not UTF-8 is not UTF-8 either.
        const auto raw = unnamed.constFind(name);
        // The partial files beside a name are examined with it. Most names have none, so the
        // result of add is ignored.
        for (const char* partial : DownloadWatch::partialExtensions) {
            const QString partialName = name + u'.' + QLatin1StringView(partial);
            if (raw != unnamed.cend())
                unnamed.insert(partialName, QByteArray(*raw + '.' + partial));
            add(partialName);
        }
    }
    QList<QString> finished = watch.examine(examined, gone);
    if (unnamedOut) {
        finished.removeIf([&](const QString& name) {
            if (!unnamed.contains(name))
                return false;
            unnamedOut->append(name);
            return true;
        });
    }
    return finished;
}

QString DownloadsWatcher::shownName(const QByteArray& bytes, QHash<QString, QByteArray>* unnamed) {
    QString name = QFile::decodeName(bytes);
    // A lone byte E9 decodes to U+FFFD, which encodes to EF BF BD. The round trip differs, so the
    // original bytes are kept.
    if (unnamed && QFile::encodeName(name) != bytes)
        unnamed->insert(name, bytes);
    return name;
}

std::pair<QSet<QString>, bool> DownloadsWatcher::names(const QString& folder, QHash<QString, QByteArray>* unnamed) {
    QSet<QString> found;
    // Names only, as the file system holds them: nothing is asked of each entry, so a
    // crowded folder reads quickly, and a name that is not UTF-8 keeps its bytes.
    DIR* listing = ::opendir(QFile::encodeName(folder).constData());
    if (!listing)
        return {std::move(found), true};
    bool complete = true;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        // Tested before the insert, so exactly 200000 names still count as complete and one more
        // clears the flag.
        if (found.size() >= baselineLimit) {
            complete = false;
            break;
        }
        found.insert(shownName(QByteArray(name.data(), qsizetype(name.size())), unnamed));
    }
    ::closedir(listing);
    return {std::move(found), complete};
}

bool DownloadsWatcher::waitForListing(int timeoutMs) {
    return m_queue->waitForDone(timeoutMs);
}

}  // namespace quillmoor

#include "moc_downloads_watcher.cpp"
