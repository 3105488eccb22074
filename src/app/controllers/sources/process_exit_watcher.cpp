#include "app/controllers/sources/process_exit_watcher.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include <sys/syscall.h>
#include <unistd.h>

#include <QtCore/QObject>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>

namespace quillmoor {

// One watched process: its pidfd and the notifier that fires once it has exited. A
// process already gone has neither and has reported its exit through a queued call.
struct ProcessExitWatcher::Source {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    QObject context;  // queued reports die with the source

    ~Source() {
        notifier.reset();
        if (fd >= 0)
            ::close(fd);
    }
};

ProcessExitWatcher::ProcessExitWatcher(std::function<void()> onExit) : m_onExit(std::move(onExit)) {}

ProcessExitWatcher::~ProcessExitWatcher() = default;

void ProcessExitWatcher::watch(const QSet<qint64>& pids) {
    for (auto it = m_sources.begin(); it != m_sources.end();) {
        if (!pids.contains(it.key()))
            it = m_sources.erase(it);
        else
            ++it;
    }
    for (const qint64 pid : pids) {
        if (pid <= 0 || pid > std::numeric_limits<qint32>::max() || m_sources.contains(pid))
            continue;
        auto source = std::make_shared<Source>();
        source->fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
        if (source->fd >= 0) {
            source->notifier = std::make_unique<QSocketNotifier>(source->fd, QSocketNotifier::Read);
            QSocketNotifier* notifier = source->notifier.get();
            QObject::connect(notifier, &QSocketNotifier::activated, &source->context, [this, notifier] {
                // A pidfd stays readable after the exit: one report, then quiet.
                notifier->setEnabled(false);
                if (m_onExit)
                    m_onExit();
            });
        } else if (errno == ESRCH) {
            QTimer::singleShot(0, &source->context, [this] {
                if (m_onExit)
                    m_onExit();
            });
        }
        m_sources.insert(pid, source);
    }
}

QList<qint64> ProcessExitWatcher::watched() const {
    QList<qint64> ids = m_sources.keys();
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace quillmoor
