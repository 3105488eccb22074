// The stall probe the scale tests hold the app's GUI thread against: it counts what the GUI
// thread itself runs, not the time it waits for a lock whose holder other programs' load
// keeps from a processor.

#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtTest/QTest>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

#include "support/main_thread_stall_probe.h"
#include "support/thread_cpu_cost.h"

namespace quillmoor::main_thread_stall_probe_test {
namespace {

// Keeps the calling thread on a processor for `span` of its own time, however long the
// machine makes that take.
void runOnProcessorFor(std::chrono::milliseconds span) {
    const std::chrono::nanoseconds start = testing::threadCpuTime();
    volatile std::uint64_t sink = 0;
    while (testing::threadCpuTime() - start < span)
        sink = sink + testing::referenceWork();
}

TEST(MainThreadStallProbe, WorkOnTheGuiThreadIsAStall) {
    testing::MainThreadStallProbe probe;
    const std::chrono::milliseconds span(probe.stallLimitMs() * 3);
    bool done = false;
    QTimer::singleShot(0, [&] {
        runOnProcessorFor(span);
        done = true;
    });
    ASSERT_TRUE(probe.runUntil([&] { return done; }));
    EXPECT_FALSE(probe.noStall("work on the GUI thread"));
    EXPECT_GE(probe.longestStallMs(), span.count() / 2);
}

// The lock's holder runs on another thread: the GUI thread's wait for it, as long as a
// stall, is not its own work.
TEST(MainThreadStallProbe, WaitingForALockIsNotAStallOfTheGuiThread) {
    testing::MainThreadStallProbe probe;
    const std::chrono::milliseconds span(probe.stallLimitMs() * 3);
    std::mutex shared;
    std::atomic<bool> held = false;
    std::thread holder([&] {
        const std::lock_guard hold(shared);
        held = true;
        runOnProcessorFor(span);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.load(); }, 60'000));
    bool done = false;
    QTimer::singleShot(0, [&] {
        const std::lock_guard wait(shared);
        done = true;
    });
    const bool ended = probe.runUntil([&] { return done; });
    holder.join();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(probe.noStall("waiting for a lock"));
    // The beats were held back longer than a stall.
    EXPECT_GE(probe.longestAnswerMs(), span.count() / 2);
}

}  // namespace
}  // namespace quillmoor::main_thread_stall_probe_test
