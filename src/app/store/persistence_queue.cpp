#include "app/store/persistence_queue.h"

#include <algorithm>
#include <limits>

#include <QtCore/QRunnable>

namespace quillmoor {

PersistenceQueue::PersistenceQueue() {
    // One thread that never expires keeps the jobs strictly serial and in order.
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
    m_pool.setObjectName(QStringLiteral("app.quillmoor.persistence"));
}

PersistenceQueue::~PersistenceQueue() {
    m_pool.waitForDone();
}

void PersistenceQueue::run(std::function<void()> job) {
    m_pool.start(QRunnable::create(std::move(job)));
}

void PersistenceQueue::waitForDone() {
    m_pool.waitForDone();
}

bool PersistenceQueue::waitForDone(std::chrono::milliseconds bound) {
    return m_pool.waitForDone(int(std::min<qint64>(bound.count(), std::numeric_limits<int>::max())));
}

}  // namespace quillmoor
