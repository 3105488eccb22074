/*
 * Looks through the descriptor links of the processes for one that leads to a video node, and
 * looks again whenever inotify reports something. An event wakes drain, which renews the watches
 * if nodes came or went and then asks for a scan. The scan runs anyOpen on a background pool, and
 * its result is stored and announced back on this object's thread, so the members are touched
 * there only.
 */
#include "app/platform/camera_users.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QFutureWatcher>
#include <QtCore/QPointer>
#include <QtCore/QSocketNotifier>

#include "app/platform/background_pool.h"

namespace quillmoor {

CameraUsers::CameraUsers(QString processes, QString devices, QObject* parent)
    : QObject(parent), m_processes(std::move(processes)), m_devices(std::move(devices)) {}

CameraUsers::~CameraUsers() {
    // Closing the descriptor also removes every watch made on it.
    if (m_inotify >= 0)
        ::close(m_inotify);
}

QStringList CameraUsers::nodes(const QString& devices) {
    QStringList found;
    const QDir folder(devices);
    // Device nodes are listed only with QDir::System, while QDir::Files lets plain files in a test
    // folder count too. Sorting by name makes two listings comparable in watchNodes.
    for (const QString& name : folder.entryList({QStringLiteral("video*")}, QDir::System | QDir::Files, QDir::Name))
        found.append(folder.filePath(name));
    return found;
}

bool CameraUsers::anyOpen(const QString& processes, const QString& devices) {
    // For /dev this is "/dev/video", so a link to /dev/video0 matches without the nodes being
    // listed.
    const QString prefix = QDir(devices).filePath(QStringLiteral("video"));
    const QDir root(processes);
    for (const QString& pid : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Only folders named by a number are processes; others in /proc, such as "sys", are passed
        // over.
        bool number = false;
        pid.toLongLong(&number);
        if (!number)
            continue;
        // Other users' descriptors cannot be listed; those processes are not seen.
        const QDir fds(root.filePath(pid + QStringLiteral("/fd")));
        for (const QString& fd : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
            const QString target = QFileInfo(fds.filePath(fd)).symLinkTarget();
            if (target.startsWith(prefix))
                return true;
        }
    }
    return false;
}

void CameraUsers::start() {
    if (m_started)
        return;
    m_started = true;
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Without inotify the scan at the end still gives a first answer, but no later events arrive.
    if (m_inotify >= 0) {
        // Nodes that come and go (a camera plugged in) show in their folder.
        ::inotify_add_watch(m_inotify, QFile::encodeName(m_devices).constData(), IN_CREATE | IN_DELETE);
        m_notifier = new QSocketNotifier(m_inotify, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &CameraUsers::drain);
        watchNodes();
    }
    scan();
}

void CameraUsers::watchNodes() {
    const QStringList now = nodes(m_devices);
    if (now == m_watchedNodes)
        return;
    // The watch on the folder is not in m_watches and stays in place. Each removal queues an event
    // of its own, which leads to one more drain and scan but not back here.
    for (int watch : std::as_const(m_watches))
        ::inotify_rm_watch(m_inotify, watch);
    m_watches.clear();
    for (const QString& node : now) {
        const int watch = ::inotify_add_watch(m_inotify, QFile::encodeName(node).constData(), IN_OPEN | IN_CLOSE);
        if (watch >= 0)
            m_watches.append(watch);
    }
    m_watchedNodes = now;
}

void CameraUsers::drain() {
    // Aligned because the bytes are read in place as inotify_event.
    alignas(inotify_event) char buffer[4096];
    bool nodesChanged = false;
    bool any = false;
    // Reads until the non-blocking descriptor has nothing left, so a burst of events ends in one
    // request for a scan.
    for (;;) {
        const ssize_t length = ::read(m_inotify, buffer, sizeof buffer);
        if (length <= 0)
            break;
        any = true;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            if (event->mask & (IN_CREATE | IN_DELETE))
                nodesChanged = true;
            // Events vary in length, as a name may follow the 16-byte header: one without a name
            // advances 16 bytes, one with a 16-byte name field 32.
            offset += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    // New nodes are watched before the scan, so a camera opened while it runs still raises an
    // event.
    if (nodesChanged)
        watchNodes();
    if (any)
        scan();
}

// One scan at a time; events meanwhile lead to exactly one more.
void CameraUsers::scan() {
    if (m_scanning) {
        m_scanAgain = true;
        return;
    }
    m_scanning = true;
    auto* watcher = new QFutureWatcher<bool>(this);
    QPointer<CameraUsers> self(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher] {
        const bool open = watcher->result();
        watcher->deleteLater();
        m_scanning = false;
        // Set before the signals, because CallSignalMonitor::changed tests scanned() while
        // handling scannedNow.
        m_scanned = true;
        // Compared before m_inUse is overwritten. It starts as false, so a first scan that finds
        // no camera open emits scannedNow but not changed.
        const bool differs = open != m_inUse;
        m_inUse = open;
        Q_EMIT scannedNow();
        if (differs)
            Q_EMIT changed();
        if (m_scanAgain) {
            m_scanAgain = false;
            scan();
        }
    });
    // Set only after the connection is made, so a quick scan cannot finish unheard. The worker
    // gets copies of both paths and does not touch this object.
    watcher->setFuture(QtConcurrent::run(BackgroundPools::devices().threads(), &CameraUsers::anyOpen, m_processes, m_devices));
}

}  // namespace quillmoor

#include "moc_camera_users.cpp"
