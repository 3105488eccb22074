#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>

#include "core/foundation/wall_clock_timer.h"

namespace quillmoor {
namespace {

// Runs the event loop until `done` holds; a minute bounds a timer that never comes.
template <typename Done>
bool spinUntil(Done done) {
    QDeadlineTimer deadline(60'000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    return done();
}

// A second timer armed in the past fires: every signal armed before it has come by then.
bool anotherTimerFired() {
    WallClockTimer sentinel;
    bool fired = false;
    QObject::connect(&sentinel, &WallClockTimer::fired, [&] { fired = true; });
    sentinel.startAt(WallClockTimer::now() - 1);
    return spinUntil([&] { return fired; });
}

TEST(WallClockTimer, FiresOnceAtTheWallClockMoment) {
    WallClockTimer timer;
    int fired = 0;
    double firedAt = 0;
    QObject::connect(&timer, &WallClockTimer::fired, [&] {
        ++fired;
        firedAt = WallClockTimer::now();
    });
    const double at = WallClockTimer::now() + 0.05;
    timer.startAt(at);
    EXPECT_TRUE(timer.isActive());
    EXPECT_DOUBLE_EQ(timer.armedFor(), at);
    ASSERT_TRUE(spinUntil([&] { return fired > 0; }));
    EXPECT_GE(firedAt, at);
    EXPECT_FALSE(timer.isActive());

    // One arming, one signal: a later past moment on another timer comes first.
    ASSERT_TRUE(anotherTimerFired());
    EXPECT_EQ(fired, 1);
}

TEST(WallClockTimer, APastMomentFiresAtOnceAndCancelOrRearmingDropsTheOldOne) {
    WallClockTimer timer;
    int fired = 0;
    QObject::connect(&timer, &WallClockTimer::fired, [&] { ++fired; });

    // Long past: the kernel has already expired it when cancel comes.
    timer.startAt(WallClockTimer::now() - 3600);
    timer.cancel();
    EXPECT_FALSE(timer.isActive());
    // An arming a day ahead, replaced by one in the past.
    timer.startAt(WallClockTimer::now() + 86400);
    timer.startAt(0);
    ASSERT_TRUE(spinUntil([&] { return fired > 0; }));

    ASSERT_TRUE(anotherTimerFired());
    EXPECT_EQ(fired, 1);
}

TEST(WallClockTimerSource, DroppingAWaitCancelsItAndAWaitMayDropItself) {
    WallClockTimerSource source;
    int fired = 0;
    auto dropped = source.after(0, [&] { fired += 10; });
    auto kept = source.after(0, [&] { ++fired; });
    dropped.reset();
    ASSERT_TRUE(spinUntil([&] { return fired > 0; }));
    auto sentinel = source.after(0, [&] { fired += 100; });
    ASSERT_TRUE(spinUntil([&] { return fired >= 100; }));
    EXPECT_EQ(fired, 101);

    std::unique_ptr<TimerSource::Pending> self;
    bool ran = false;
    self = source.after(-5, [&] {
        ran = true;
        self.reset();
    });
    ASSERT_TRUE(spinUntil([&] { return ran; }));
    EXPECT_EQ(self, nullptr);
}

}  // namespace
}  // namespace quillmoor
