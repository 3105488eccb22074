#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QtCore/QSemaphore>
#include <QtCore/QThreadPool>

namespace quillmoor::testing {

// Holds every thread of a pool busy until released (or the end of its scope), as jobs
// stuck on a hung disk or service would; returns once all of them are held.
class PoolStall {
public:
    explicit PoolStall(QThreadPool* pool) : m_pool(pool), m_threads(pool->maxThreadCount()) {
        for (int i = 0; i < m_threads; ++i) {
            m_pool->start([gate = m_gate, held = m_held] {
                held->release();
                gate->acquire();
            });
        }
        if (!m_held->tryAcquire(m_threads, 60000)) {
            std::fprintf(stderr, "PoolStall: the pool's threads never started\n");
            std::abort();
        }
    }
    ~PoolStall() { release(); }
    PoolStall(const PoolStall&) = delete;
    PoolStall& operator=(const PoolStall&) = delete;

    void release() {
        if (m_released)
            return;
        m_released = true;
        m_gate->release(m_threads);
    }

private:
    QThreadPool* m_pool;
    int m_threads;
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> m_held = std::make_shared<QSemaphore>();
    bool m_released = false;
};

}  // namespace quillmoor::testing
