#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>

#include "core/foundation/boot_timer.h"

namespace quillmoor {
namespace {

// Waits for what must come end on their event; this only ends a hang.
constexpr int kBootTimerHangGuardMs = 60'000;

// Runs the event loop until `done` holds or the time is up.
template <typename Done>
void spin(int milliseconds, Done done) {
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

TEST(BootTimer, FiresOnce) {
    BootTimer timer;
    int fired = 0;
    QObject::connect(&timer, &BootTimer::fired, [&] { ++fired; });
    timer.start(0.05);
    EXPECT_TRUE(timer.isActive());
    spin(kBootTimerHangGuardMs, [&] { return fired > 0; });
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer.isActive());
    spin(150, [] { return false; });
    EXPECT_EQ(fired, 1);
}

// Not before its time: an hour's arming does not fire while the loop turns, however slow
// the machine.
TEST(BootTimer, DoesNotFireBeforeItsTime) {
    BootTimer timer;
    int fired = 0;
    QObject::connect(&timer, &BootTimer::fired, [&] { ++fired; });
    timer.start(3600);
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(timer.isActive());
    timer.cancel();
}

TEST(BootTimer, CancelledTimerNeverFires) {
    BootTimer timer;
    int fired = 0;
    QObject::connect(&timer, &BootTimer::fired, [&] { ++fired; });
    timer.start(0.02);
    timer.cancel();
    spin(150, [] { return false; });
    EXPECT_EQ(fired, 0);

    // Re-arming replaces the earlier wait.
    timer.start(10);
    timer.start(0.01);
    spin(kBootTimerHangGuardMs, [&] { return fired > 0; });
    EXPECT_EQ(fired, 1);
}

TEST(BootTimerSource, DroppingAWaitCancelsIt) {
    BootTimerSource source;
    int fired = 0;
    auto kept = source.after(0.01, [&] { ++fired; });
    auto dropped = source.after(0.01, [&] { fired += 10; });
    dropped.reset();
    spin(kBootTimerHangGuardMs, [&] { return fired > 0; });
    spin(50, [] { return false; });
    EXPECT_EQ(fired, 1);

    // A wait may drop itself from its own callback.
    std::unique_ptr<TimerSource::Pending> self;
    bool ran = false;
    self = source.after(0, [&] {
        ran = true;
        self.reset();
    });
    spin(kBootTimerHangGuardMs, [&] { return ran; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(self, nullptr);
}

}  // namespace
}  // namespace quillmoor
