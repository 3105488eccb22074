#include "app/platform/background_pool.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QList>
#include <QtCore/QLoggingCategory>
#include <QtCore/QRunnable>
#include <QtCore/QThreadPool>

Q_LOGGING_CATEGORY(lcBackground, "app.quillmoor.Background")

namespace quillmoor {

namespace {

std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

QList<BackgroundPool*>& registry() {
    static auto* pools = new QList<BackgroundPool*>;
    return *pools;
}

int boundedMs(qint64 ms) {
    return int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max()));
}

}  // namespace

BackgroundPool::BackgroundPool(ThreadName name, int maxThreads)
    : m_name(QString::fromLatin1(threadNameText(name))), m_pool(new QThreadPool) {
    nameThreadPool(m_pool, name);
    m_pool->setMaxThreadCount(std::max(1, maxThreads));
    const std::lock_guard lock(registryMutex());
    registry().append(this);
}

BackgroundPool::~BackgroundPool() {
    {
        const std::lock_guard lock(registryMutex());
        registry().removeAll(this);
    }
    m_pool->clear();
    if (m_pool->waitForDone(1000))
        delete m_pool;
}

void BackgroundPool::start(std::function<void()> job) {
    m_pool->start(QRunnable::create(std::move(job)));
}

int BackgroundPool::maxThreads() const {
    return m_pool->maxThreadCount();
}

bool BackgroundPool::waitForDone(std::chrono::milliseconds bound) {
    return m_pool->waitForDone(boundedMs(bound.count()));
}

bool BackgroundPool::stopAll(std::chrono::milliseconds bound) {
    QList<BackgroundPool*> pools;
    {
        const std::lock_guard lock(registryMutex());
        pools = registry();
    }
    for (BackgroundPool* pool : pools)
        pool->m_pool->clear();
    const QDeadlineTimer deadline(bound);
    bool done = true;
    for (BackgroundPool* pool : pools) {
        if (pool->m_pool->waitForDone(boundedMs(deadline.remainingTime())))
            continue;
        qCWarning(lcBackground, "Work of %s still running at quit; not waiting for it", qPrintable(pool->m_name));
        done = false;
    }
    return done;
}

namespace BackgroundPools {

// Leaked on purpose: a pool's destructor would wait for its jobs without a bound.
#define QUILLMOOR_BACKGROUND_POOL(function, name, threads)    \
    BackgroundPool& function() {                             \
        static auto* pool = new BackgroundPool(name, threads); \
        return *pool;                                        \
    }

QUILLMOOR_BACKGROUND_POOL(approvalScans, ThreadName::approvalScans, 1)
QUILLMOOR_BACKGROUND_POOL(approvalAnswers, ThreadName::approvalAnswers, 2)
QUILLMOOR_BACKGROUND_POOL(notes, ThreadName::notes, 1)
QUILLMOOR_BACKGROUND_POOL(images, ThreadName::images, 2)
QUILLMOOR_BACKGROUND_POOL(machines, ThreadName::machines, 2)
QUILLMOOR_BACKGROUND_POOL(feeds, ThreadName::feeds, 2)
QUILLMOOR_BACKGROUND_POOL(settings, ThreadName::settings, 2)
QUILLMOOR_BACKGROUND_POOL(sources, ThreadName::sources, 2)
QUILLMOOR_BACKGROUND_POOL(sessions, ThreadName::sessions, 2)
QUILLMOOR_BACKGROUND_POOL(recording, ThreadName::recording, 4)
QUILLMOOR_BACKGROUND_POOL(removal, ThreadName::removal, 1)
QUILLMOOR_BACKGROUND_POOL(devices, ThreadName::devices, 1)

#undef QUILLMOOR_BACKGROUND_POOL

}  // namespace BackgroundPools

}  // namespace quillmoor
