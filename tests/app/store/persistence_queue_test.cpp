#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "app/store/persistence_queue.h"

namespace quillmoor {
namespace {

using namespace std::chrono_literals;

// A job stuck on a hung disk does not hold the end of the queue (and with it the quit)
// for longer than its bound; the job itself still finishes once it can.
TEST(PersistenceQueue, EndingWaitsOnlyABoundedTimeForAStuckJob) {
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> done = finished->get_future();
    auto queue = std::make_unique<PersistenceQueue>();
    queue->run([gate, finished] {
        gate.wait();
        finished->set_value();
    });

    auto ended = std::async(std::launch::async, [&queue] { queue.reset(); });
    const bool endedInTime = ended.wait_for(PersistenceQueue::kShutdownBound + 10s) == std::future_status::ready;
    release.set_value();
    ended.wait();
    EXPECT_TRUE(endedInTime);
    EXPECT_EQ(done.wait_for(60s), std::future_status::ready);
}

TEST(PersistenceQueue, JobsRunInOrderAndEndingWaitsForQuickOnes) {
    auto order = std::make_shared<std::vector<int>>();
    std::promise<void> ending;
    const std::shared_future<void> endingBegun = ending.get_future().share();
    auto queue = std::make_unique<PersistenceQueue>();
    // The first job holds the others back until the queue is being ended, so the end has
    // queued work to wait for.
    for (int i = 0; i < 5; ++i)
        queue->run([order, i, endingBegun] {
            if (i == 0)
                endingBegun.wait();
            order->push_back(i);
        });
    ending.set_value();
    queue.reset();
    EXPECT_EQ(*order, (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace quillmoor
