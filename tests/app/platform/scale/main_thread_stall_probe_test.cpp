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
}

// The lock's holder runs on another thread: the GUI thread's wait for it, as long as a
// stall, is not its own work.
TEST(MainThreadStallProbe, WaitingForALockIsNotAStallOfTheGuiThread) {
    testing::MainThreadStallProbe probe;
    const std::chrono::milliseconds span(probe.stallLimitMs() * 3);
    std::mutex shared;
    std::atomic<bool> held = false;
    std::atomic<bool> trying = false;
    std::atomic<bool> over = false;
    // Holds the lock from before the GUI thread asks for it until it has run `span` after.
    std::thread holder([&] {
        const std::lock_guard hold(shared);
        held = true;
        while (!trying && !over)
            std::this_thread::yield();
        runOnProcessorFor(span);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.load(); }, 60'000));
    bool contended = false;
    bool done = false;
    QTimer::singleShot(0, [&] {
        trying = true;
        contended = !shared.try_lock();
        if (contended)
            shared.lock();
        shared.unlock();
        done = true;
    });
    const bool ended = probe.runUntil([&] { return done; });
    over = true;
    holder.join();
    ASSERT_TRUE(ended);
    ASSERT_TRUE(contended) << "the GUI thread waited for the lock";
    EXPECT_TRUE(probe.noStall("waiting for a lock"));
}

}  // namespace
}  // namespace quillmoor::main_thread_stall_probe_test
