#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "app/store/persistence_queue.h"

namespace quillmoor {
namespace {

using namespace std::chrono_literals;

// A job stuck on a hung disk does not hold the end of the queue (and with it the quit)
// for longer than its bound; the job itself still finishes once it can.
TEST(PersistenceQueue, EndingWaitsOnlyABoundedTimeForAStuckJob) {
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    auto queue = std::make_unique<PersistenceQueue>();
    queue->run([gate, finished] {
        gate.wait();
        *finished = true;
    });

    auto ended = std::async(std::launch::async, [&queue] { queue.reset(); });
    const bool endedInTime = ended.wait_for(PersistenceQueue::kShutdownBound + 10s) == std::future_status::ready;
    release.set_value();
    ended.wait();
    EXPECT_TRUE(endedInTime);
    for (int i = 0; i < 500 && !*finished; ++i)
        std::this_thread::sleep_for(10ms);  // fixed wait: polls for the event under a hang guard
    EXPECT_TRUE(*finished);
}

TEST(PersistenceQueue, JobsRunInOrderAndEndingWaitsForQuickOnes) {
    auto order = std::make_shared<std::vector<int>>();
    {
        PersistenceQueue queue;
        for (int i = 0; i < 5; ++i)
            queue.run([order, i] {
                std::this_thread::sleep_for(5ms);  // fixed wait: slow jobs, so ending has real work to wait for
                order->push_back(i);
            });
    }
    EXPECT_EQ(*order, (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace quillmoor
