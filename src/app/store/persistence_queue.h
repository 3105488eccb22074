#pragma once

// The store's one background worker for file work: every write, removal and read of
// the store runs here, one job at a time, in the order it was queued. Results come
// back to the GUI thread with queued invocations.

#include <chrono>
#include <functional>

#include <QtCore/QThreadPool>

namespace quillmoor {

class PersistenceQueue {
public:
    PersistenceQueue();
    ~PersistenceQueue();
    PersistenceQueue(const PersistenceQueue&) = delete;
    PersistenceQueue& operator=(const PersistenceQueue&) = delete;

    void run(std::function<void()> job);
    // Blocks until every queued job has finished (tests, destruction).
    void waitForDone();
    // Waits at most `bound` for the queued jobs; false when they are still running.
    bool waitForDone(std::chrono::milliseconds bound);

private:
    QThreadPool m_pool;
};

}  // namespace quillmoor
