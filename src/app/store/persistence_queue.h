#pragma once

// The store's one background worker for file work: every write, removal and read of
// the store runs here, one job at a time, in the order it was queued. Results come
// back to the GUI thread with queued invocations.

#include <chrono>
#include <functional>
#include <memory>

#include "app/platform/thread_names.h"

class QThreadPool;

namespace quillmoor {

class PersistenceQueue {
public:
    // The longest destruction waits for jobs still running. The quit order has already
    // waited (bounded) for them; a job stuck on a hung disk must not hold the exit.
    static constexpr std::chrono::milliseconds kShutdownBound{1000};

    // Its one thread is named `name`.
    explicit PersistenceQueue(ThreadName name = ThreadName::persistence);
    // Waits at most `kShutdownBound`; jobs still running then finish on their own.
    ~PersistenceQueue();
    PersistenceQueue(const PersistenceQueue&) = delete;
    PersistenceQueue& operator=(const PersistenceQueue&) = delete;

    // Jobs must own what they touch: one may outlive the queue (see the destructor).
    void run(std::function<void()> job);
    // Blocks until every queued job has finished (tests).
    void waitForDone();
    // Waits at most `bound` for the queued jobs; false when they are still running.
    bool waitForDone(std::chrono::milliseconds bound);

private:
    std::unique_ptr<QThreadPool> m_pool;
};

}  // namespace quillmoor
