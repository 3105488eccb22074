/*
 * Checks a set of three clocks, a pomodoro, a countdown timer and a stopwatch, that are kept side
 * by side and read against a time the caller passes in. No clock ticks by itself: a running one
 * stores a single moment and a paused one stores an amount of seconds, and readings are worked out
 * from these. For the countdowns the moment is the deadline, for the stopwatch it is the start
 * shifted by earlier pauses. The tests also cover which clock is featured, the limits on the
 * configuration and the stored names.
 */
#include <gtest/gtest.h>

#include <QtCore/QtNumeric>

#include "core/productivity/focus_timer.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// A whole number of seconds; at this size a double still holds whole seconds exactly, so sums such
// as t + 1500 can be compared with EXPECT_EQ.
constexpr double t = 1'700'000'000;

TEST(FocusTimer, ANewTimerIsIdleWithFullLengths) {
    const FocusTimer timer;
    EXPECT_EQ(timer.featured(), std::nullopt);
    EXPECT_EQ(timer.remaining(FocusMode::pomodoro, t), 1500);
    EXPECT_EQ(timer.remaining(FocusMode::timer, t), 300);
    for (FocusMode mode : kAllFocusModes) {
        EXPECT_EQ(timer.clock(mode), FocusClock::idle());
        EXPECT_EQ(timer.progress(mode, t), 0);
        EXPECT_EQ(timer.elapsed(mode, t), 0);
    }
}

TEST(FocusTimer, PomodoroPausesAndResumesWithTheTimeLeft) {
    FocusTimer timer;
    timer.start(FocusMode::pomodoro, t);
    EXPECT_EQ(timer.clock(FocusMode::pomodoro), FocusClock::running(t + 1500));
    timer.pause(FocusMode::pomodoro, t + 100);
    EXPECT_EQ(timer.clock(FocusMode::pomodoro), FocusClock::paused(1400));
    EXPECT_EQ(timer.remaining(FocusMode::pomodoro, t + 500), 1400);
    // Resuming sets a new deadline from what was left: t + 1000 + 1400 = t + 2400. At t + 1650
    // there are 750 of 1500 seconds left, which is half.
    timer.start(FocusMode::pomodoro, t + 1000);
    EXPECT_EQ(timer.clock(FocusMode::pomodoro), FocusClock::running(t + 2400));
    EXPECT_DOUBLE_EQ(timer.progress(FocusMode::pomodoro, t + 1650), 0.5);
    // Past the deadline the readings stay in range.
    EXPECT_EQ(timer.remaining(FocusMode::pomodoro, t + 9999), 0);
    EXPECT_EQ(timer.progress(FocusMode::pomodoro, t + 9999), 1);
    EXPECT_EQ(timer.remaining(FocusMode::pomodoro, qQNaN()), 0);  // never a reading that is not a number
}

TEST(FocusTimer, StopwatchCountsUpAcrossPauses) {
    FocusTimer timer;
    timer.start(FocusMode::stopwatch, t);
    timer.pause(FocusMode::stopwatch, t + 30);
    EXPECT_EQ(timer.elapsed(FocusMode::stopwatch, t + 50), 30);
    // The 30 seconds already counted move the start back, t + 100 - 30 = t + 70, so the time spent
    // paused is not counted and t + 110 reads 40.
    timer.start(FocusMode::stopwatch, t + 100);
    EXPECT_EQ(timer.clock(FocusMode::stopwatch), FocusClock::running(t + 70));
    EXPECT_EQ(timer.elapsed(FocusMode::stopwatch, t + 110), 40);
    EXPECT_EQ(timer.elapsed(FocusMode::stopwatch, t), 0);  // never negative
    EXPECT_EQ(timer.remaining(FocusMode::stopwatch, t + 110), 0);
    EXPECT_EQ(timer.progress(FocusMode::stopwatch, t + 110), 0);
}

TEST(FocusTimer, PausingACountDownAtItsDeadlineKeepsItRunning) {
    FocusTimer timer;
    timer.start(FocusMode::timer, t);
    // The deadline is t + 300, so nothing is left to pause. The clock stays running rather than
    // becoming paused with zero seconds, and a time that is not a number is turned away in the
    // same way.
    timer.pause(FocusMode::timer, t + 300);
    EXPECT_TRUE(timer.isRunning(FocusMode::timer));
    timer.pause(FocusMode::timer, qQNaN());
    EXPECT_TRUE(timer.isRunning(FocusMode::timer));
}

TEST(FocusTimer, FeaturedPrefersRunningClocksThenListOrder) {
    FocusTimer timer;
    timer.start(FocusMode::pomodoro, t);
    timer.pause(FocusMode::pomodoro, t + 1);
    timer.start(FocusMode::stopwatch, t);
    // The paused pomodoro gives way to the running stopwatch.
    EXPECT_EQ(timer.featured(), FocusMode::stopwatch);
    timer.start(FocusMode::timer, t);
    // Two clocks run now, so the order of the modes decides and puts the timer ahead of the
    // stopwatch.
    EXPECT_EQ(timer.featured(), FocusMode::timer);
    const std::array<FocusMode, 1> pomodoroOnly{FocusMode::pomodoro};
    // The search is limited to the modes given, and a paused clock is still chosen when no running
    // one is among them.
    EXPECT_EQ(timer.featured(pomodoroOnly), FocusMode::pomodoro);
    EXPECT_EQ(timer.featured(std::span<const FocusMode>()), std::nullopt);
}

TEST(FocusTimer, ConfigurationIsHeldClamped) {
    FocusConfiguration wild;
    wild.focusMinutes = 0;
    wild.shortBreakMinutes = 61;
    wild.longBreakMinutes = 500;
    wild.sessionsPerLongBreak = 1;
    // The values are clamped on the way in, so durations derive from the held ones: 90 x 60 = 5400
    // for the long break and 1 x 60 = 60 for the focus phase.
    const FocusTimer timer(wild);
    EXPECT_EQ(timer.configuration().focusMinutes, 1);
    EXPECT_EQ(timer.configuration().shortBreakMinutes, 60);
    EXPECT_EQ(timer.configuration().longBreakMinutes, 90);
    EXPECT_EQ(timer.configuration().sessionsPerLongBreak, 2);
    EXPECT_EQ(timer.duration(FocusPhase::longBreak), 5400);
    EXPECT_EQ(timer.duration(FocusMode::pomodoro), 60);
}

TEST(FocusTimer, ModeAndPhaseRawValuesAreTheCaseNames) {
    EXPECT_EQ(toRaw(FocusMode::stopwatch), u"stopwatch"_s);
    EXPECT_EQ(focusModeFromRaw(u"timer"), FocusMode::timer);
    // The lookup is case-sensitive, and an unknown name gives nothing rather than a default mode.
    EXPECT_EQ(focusModeFromRaw(u"Timer"), std::nullopt);
    EXPECT_EQ(toRaw(FocusPhase::shortBreak), u"shortBreak"_s);
    EXPECT_EQ(focusPhaseFromRaw(u"longBreak"), FocusPhase::longBreak);
}

TEST(FocusTimer, AnyStartedClockCountsAsAFocusSession) {
    struct Case {
        FocusMode mode;
        bool pauseAfterwards;
    };
    for (const Case& c : {Case{FocusMode::pomodoro, false}, Case{FocusMode::pomodoro, true},
                          Case{FocusMode::timer, false}, Case{FocusMode::stopwatch, true}}) {
        FocusTimer timer;
        EXPECT_FALSE(timer.isInFocusSession());
        timer.start(c.mode, 1000);
        if (c.pauseAfterwards)
            timer.pause(c.mode, 1010);
        // A paused clock still counts; only an idle one does not.
        EXPECT_TRUE(timer.isInFocusSession()) << toRaw(c.mode).toStdString() << " paused " << c.pauseAfterwards;
    }
}

}  // namespace
}  // namespace quillmoor
