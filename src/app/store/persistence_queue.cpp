#include "app/store/persistence_queue.h"
#include "app/platform/thread_names.h"

#include <algorithm>
#include <limits>

#include <QtCore/QLoggingCategory>
#include <QtCore/QRunnable>
#include <QtCore/QThreadPool>

namespace quillmoor {

namespace {
Q_LOGGING_CATEGORY(lcPersistence, "app.quillmoor.Persistence")
}

PersistenceQueue::PersistenceQueue(ThreadName name) : m_pool(std::make_unique<QThreadPool>()) {
    // One thread that never expires keeps the jobs strictly serial and in order.
    m_pool->setMaxThreadCount(1);
    m_pool->setExpiryTimeout(-1);
    nameThreadPool(m_pool.get(), name);
}

PersistenceQueue::~PersistenceQueue() {
    if (waitForDone(kShutdownBound))
        return;
    // Deleting the pool would wait for the stuck job without limit. The pool and its
    // thread are let go instead: the jobs own their data, and the process can end.
    qCWarning(lcPersistence, "File work still running after %lld ms; not waiting for it",
              qint64(kShutdownBound.count()));
    (void)m_pool.release();
}

void PersistenceQueue::run(std::function<void()> job) {
    m_pool->start(QRunnable::create(std::move(job)));
}

void PersistenceQueue::waitForDone() {
    m_pool->waitForDone();
}

bool PersistenceQueue::waitForDone(std::chrono::milliseconds bound) {
    return m_pool->waitForDone(int(std::clamp<qint64>(bound.count(), 0, std::numeric_limits<int>::max())));
}

}  // namespace quillmoor
