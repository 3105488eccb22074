/*
 * Checks the focus timer, which keeps separate clocks for pomodoro, timer and stopwatch, and its
 * stored form. Nothing ticks by itself: callers pass the current moment to every reading and
 * change, and advance turns passed deadlines into transitions. A running countdown stores its
 * deadline, a running stopwatch its shifted start, and a paused clock the seconds left or counted.
 * The pomodoro also moves through focus and break phases, with a cycle count that decides when the
 * long break comes. Values read from storage or configuration are held within limits by the timer.
 */
#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>
#include <QtCore/QtNumeric>

#include "core/focus/focus_timer.h"
#include "core/foundation/json.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// Tests work with offsets from this base moment. At this size a double still holds whole and
// quarter seconds exactly, so most results can be compared with plain equality.
constexpr double t = 1'700'000'000;

TEST(FocusTimer, ANewTimerIsIdleWithFullLengths) {
    const FocusTimer timer;
    EXPECT_EQ(timer.featured(), std::nullopt);
    // The full lengths are 25 minutes and 5 minutes, given in seconds.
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
    // For a countdown the running clock holds the deadline, not the start.
    EXPECT_EQ(timer.clock(FocusMode::pomodoro), FocusClock::running(t + 1500));
    timer.pause(FocusMode::pomodoro, t + 100);
    EXPECT_EQ(timer.clock(FocusMode::pomodoro), FocusClock::paused(1400));
    // A paused countdown ignores the moment it is asked about, so 400 s later there are still 1400
    // s left.
    EXPECT_EQ(timer.remaining(FocusMode::pomodoro, t + 500), 1400);
    timer.start(FocusMode::pomodoro, t + 1000);
    // Resuming sets a new deadline from the time left: 1000 + 1400 = 2400.
    EXPECT_EQ(timer.clock(FocusMode::pomodoro), FocusClock::running(t + 2400));
    // At t + 1650 there are 750 of 1500 s left, which is half.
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
    timer.start(FocusMode::stopwatch, t + 100);
    // The stopwatch holds a start moment, moved forward by the length of the pause: resuming at t
    // + 100 with 30 s counted gives t + 70. At t + 110 it therefore reads 40.
    EXPECT_EQ(timer.clock(FocusMode::stopwatch), FocusClock::running(t + 70));
    EXPECT_EQ(timer.elapsed(FocusMode::stopwatch, t + 110), 40);
    EXPECT_EQ(timer.elapsed(FocusMode::stopwatch, t), 0);  // never negative
    // A stopwatch has no length, so its time left and progress are 0 even while it runs.
    EXPECT_EQ(timer.remaining(FocusMode::stopwatch, t + 110), 0);
    EXPECT_EQ(timer.progress(FocusMode::stopwatch, t + 110), 0);
}

TEST(FocusTimer, PausingACountDownAtItsDeadlineKeepsItRunning) {
    FocusTimer timer;
    timer.start(FocusMode::timer, t);
    // With no time left the pause is ignored, so the clock keeps its deadline and advance can
    // still report the timer as finished. A moment that is not a number is ignored too.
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
    // The running stopwatch comes before the paused pomodoro.
    EXPECT_EQ(timer.featured(), FocusMode::stopwatch);
    timer.start(FocusMode::timer, t);
    // Now two clocks run, and the timer comes before the stopwatch in list order.
    EXPECT_EQ(timer.featured(), FocusMode::timer);
    const std::array<FocusMode, 1> pomodoroOnly{FocusMode::pomodoro};
    // The caller can limit the choice. The paused pomodoro is featured here because nothing else
    // is allowed, and an empty list features nothing.
    EXPECT_EQ(timer.featured(pomodoroOnly), FocusMode::pomodoro);
    EXPECT_EQ(timer.featured(std::span<const FocusMode>()), std::nullopt);
}

TEST(FocusTimer, ConfigurationIsHeldClamped) {
    // Each value lies outside its limits and is moved to the nearest one: 0 to 1, 61 to 60, 500 to
    // 90 and 1 to 2. The durations come from the limited values, so the long break lasts 90 * 60 =
    // 5400 s.
    FocusConfiguration wild;
    wild.focusMinutes = 0;
    wild.shortBreakMinutes = 61;
    wild.longBreakMinutes = 500;
    wild.sessionsPerLongBreak = 1;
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
    // Names are matched with their case, because they are also the stored form.
    EXPECT_EQ(focusModeFromRaw(u"Timer"), std::nullopt);
    EXPECT_EQ(toRaw(FocusPhase::shortBreak), u"shortBreak"_s);
    EXPECT_EQ(focusPhaseFromRaw(u"longBreak"), FocusPhase::longBreak);
}

TEST(FocusTimer, AnyStartedClockCountsAsAFocusSession) {
    struct Case {
        FocusMode mode;
        bool pauseAfterwards;
    };
    // Covers running and paused clocks, since a pause does not end the session.
    for (const Case& c : {Case{FocusMode::pomodoro, false}, Case{FocusMode::pomodoro, true},
                          Case{FocusMode::timer, false}, Case{FocusMode::stopwatch, true}}) {
        FocusTimer timer;
        EXPECT_FALSE(timer.isInFocusSession());
        timer.start(c.mode, 1000);
        if (c.pauseAfterwards)
            timer.pause(c.mode, 1010);
        EXPECT_TRUE(timer.isInFocusSession()) << toRaw(c.mode).toStdString() << " paused " << c.pauseAfterwards;
    }
}


TEST(FocusTimer, TitlesAndSummaryFlags) {
    EXPECT_EQ(title(FocusMode::pomodoro), u"Pomodoro"_s);
    EXPECT_EQ(title(FocusMode::stopwatch), u"Stopwatch"_s);
    EXPECT_EQ(title(FocusPhase::shortBreak), u"Short break"_s);
    EXPECT_EQ(title(FocusPhase::longBreak), u"Long break"_s);
    EXPECT_TRUE(countsDown(FocusMode::timer));
    EXPECT_FALSE(countsDown(FocusMode::stopwatch));
    EXPECT_EQ(FocusTransition::timerFinished(60).mode(), FocusMode::timer);
    EXPECT_EQ(FocusTransition::breakCompleted(true).mode(), FocusMode::pomodoro);

    FocusTimer timer;
    EXPECT_FALSE(timer.isAnyRunning());
    EXPECT_FALSE(timer.isAnyActive());
    EXPECT_EQ(timer.deadline(), std::nullopt);
    timer.start(FocusMode::stopwatch, t);
    EXPECT_TRUE(timer.isFocusing());
    EXPECT_EQ(timer.deadline(), std::nullopt);  // the stopwatch has none
    timer.toggle(FocusMode::stopwatch, t + 5);
    EXPECT_EQ(timer.clock(FocusMode::stopwatch), FocusClock::paused(5));
    EXPECT_TRUE(timer.isAnyActive());
    EXPECT_FALSE(timer.isAnyRunning());
    // Focusing needs a running clock, while a focus session also lasts through a pause.
    EXPECT_FALSE(timer.isFocusing());
    EXPECT_TRUE(timer.isInFocusSession());

    FocusTimer onBreak;
    // Skipping on a new timer moves the pomodoro to the short break and leaves it idle. Once
    // started it runs for 300 s, but a break counts neither as focusing nor as a focus session.
    onBreak.skip();
    onBreak.start(FocusMode::pomodoro, t);
    EXPECT_TRUE(onBreak.isAnyRunning());
    EXPECT_FALSE(onBreak.isFocusing());
    EXPECT_FALSE(onBreak.isInFocusSession());
    EXPECT_EQ(onBreak.deadline(FocusMode::pomodoro), t + 300);
}

TEST(FocusTimer, DeadlineIsTheEarliestRunningCountDown) {
    FocusTimer timer;
    timer.start(FocusMode::pomodoro, t);
    EXPECT_EQ(timer.deadline(), t + 1500);
    timer.start(FocusMode::timer, t);
    EXPECT_EQ(timer.deadline(), t + 300);
    // A paused clock has no deadline, so the overall deadline falls back to the pomodoro's.
    timer.pause(FocusMode::timer, t + 10);
    EXPECT_EQ(timer.deadline(FocusMode::timer), std::nullopt);
    EXPECT_EQ(timer.deadline(), t + 1500);
}

TEST(FocusTimer, PausingThenResumingMovesTheDeadline) {
    FocusTimer timer;
    // Toggle starts an idle clock, pauses a running one and resumes a paused one.
    timer.toggle(FocusMode::pomodoro, t);
    timer.toggle(FocusMode::pomodoro, t + 100);
    EXPECT_EQ(timer.remaining(FocusMode::pomodoro, t + 100), 1400);
    timer.toggle(FocusMode::pomodoro, t + 1000);
    EXPECT_EQ(timer.deadline(), t + 2400);
}

TEST(FocusTimer, CatchUpRunsPhasesBackToBackAtMostSixteenAtATime) {
    FocusConfiguration configuration;
    // Breaks already start by themselves by default. With focus doing so too, the phases follow
    // each other without end, and only the limit per call stops the loop.
    configuration.autoStartFocus = true;
    FocusTimer timer(configuration);
    timer.start(FocusMode::pomodoro, t);
    // Eight hours are 480 minutes, but 16 transitions cover just 260 of them. The rest waits for
    // the next call.
    const QList<FocusTransition> transitions = timer.advance(t + 8 * 3600);
    ASSERT_EQ(transitions.size(), 16);

    // Four focus phases make a cycle of 25+5+25+5+25+5+25+15 = 130 minutes.
    double expectedEnd = t;
    // Works out the expected list independently: even positions end a focus phase, odd ones a
    // break, and position 6 is the fourth focus phase, which leads to the long break.
    for (qsizetype i = 0; i < transitions.size(); ++i) {
        const qsizetype inCycle = i % 8;
        if (inCycle % 2 == 0) {
            expectedEnd += 1500;
            const FocusPhase next = inCycle == 6 ? FocusPhase::longBreak : FocusPhase::shortBreak;
            EXPECT_EQ(transitions[i], FocusTransition::focusCompleted(25, expectedEnd, next, true)) << i;
            // The next phase starts at the previous deadline and not at the moment of the call, so
            // a late call causes no drift.
            expectedEnd += next == FocusPhase::longBreak ? 900 : 300;
        } else {
            EXPECT_EQ(transitions[i], FocusTransition::breakCompleted(true)) << i;
        }
    }
    // 16 completions end at t + 260 minutes; the next focus phase runs from there.
    EXPECT_EQ(expectedEnd, t + 260 * 60);
    EXPECT_EQ(timer.phase(), FocusPhase::focus);
    // The second long break has just ended, which sets the cycle count back to 0.
    EXPECT_EQ(timer.cycleSessions(), 0);
    EXPECT_EQ(timer.deadline(), t + 260 * 60 + 1500);

    // Calling again with the same moment goes on with the 17th completion, so a caller that is far
    // behind has to repeat the call to catch up.
    const QList<FocusTransition> more = timer.advance(t + 8 * 3600);
    ASSERT_FALSE(more.isEmpty());
    EXPECT_EQ(more[0], FocusTransition::focusCompleted(25, t + 260 * 60 + 1500, FocusPhase::shortBreak, true));
}

TEST(FocusTimer, WithoutAutoStartAFocusCompletionStopsInTheBreak) {
    FocusConfiguration configuration;
    configuration.autoStartBreaks = false;
    FocusTimer timer(configuration);
    timer.start(FocusMode::pomodoro, t);
    // One second before the deadline nothing is due.
    EXPECT_TRUE(timer.advance(t + 1499).isEmpty());
    // However late the call is, one completion is all it reports, because the break waits to be
    // started.
    const auto transitions = timer.advance(t + 8 * 3600);
    EXPECT_EQ(transitions, (QList<FocusTransition>{FocusTransition::focusCompleted(25, t + 1500, FocusPhase::shortBreak, false)}));
    EXPECT_EQ(timer.clock(FocusMode::pomodoro), FocusClock::idle());
    EXPECT_EQ(timer.phase(), FocusPhase::shortBreak);
    EXPECT_EQ(timer.cycleSessions(), 1);

    // The break, started by hand, ends and leaves focus idle (auto-start for focus is off).
    timer.start(FocusMode::pomodoro, t + 9000);
    // Started at t + 9000, the 300 s break is due exactly at t + 9300. A deadline counts as
    // reached at its own moment.
    EXPECT_EQ(timer.advance(t + 9300), (QList<FocusTransition>{FocusTransition::breakCompleted(false)}));
    EXPECT_EQ(timer.clock(FocusMode::pomodoro), FocusClock::idle());
    EXPECT_EQ(timer.phase(), FocusPhase::focus);
}

TEST(FocusTimer, TimerDueWithThePomodoroIsReportedFirst) {
    FocusTimer timer;
    timer.start(FocusMode::pomodoro, t);
    // The length must be set before the start, because a running timer refuses the change. It now
    // ends together with the pomodoro.
    timer.setTimerDuration(1500);
    timer.start(FocusMode::timer, t);
    timer.pause(FocusMode::timer, t + 1500);  // at the deadline: keeps running
    const auto transitions = timer.advance(t + 1500);
    ASSERT_EQ(transitions.size(), 2);
    EXPECT_EQ(transitions[0], FocusTransition::timerFinished(1500));
    EXPECT_EQ(transitions[1], FocusTransition::focusCompleted(25, t + 1500, FocusPhase::shortBreak, true));
    // A finished timer goes back to idle, so it is not reported twice.
    EXPECT_EQ(timer.clock(FocusMode::timer), FocusClock::idle());
    EXPECT_TRUE(timer.advance(qQNaN()).isEmpty());
}

TEST(FocusTimer, SkipMovesOnUncountedAndResetReturnsToFocus) {
    FocusConfiguration configuration;
    configuration.autoStartFocus = true;
    FocusTimer timer(configuration);
    timer.start(FocusMode::pomodoro, t);
    // Three focus phases and their breaks complete: the fourth focus phase runs.
    EXPECT_EQ(timer.advance(t + 3 * 1800).size(), 6);
    EXPECT_EQ(timer.phase(), FocusPhase::focus);
    EXPECT_EQ(timer.cycleSessions(), 3);
    // Skipping the fourth focus phase does not add it to the cycle, so the count stays at 3 and a
    // short break follows instead of the long one.
    timer.skip();
    EXPECT_EQ(timer.phase(), FocusPhase::shortBreak);
    EXPECT_EQ(timer.cycleSessions(), 3);
    EXPECT_EQ(timer.clock(FocusMode::pomodoro), FocusClock::idle());
    timer.skip();
    EXPECT_EQ(timer.phase(), FocusPhase::focus);

    // A focus phase skipped after four completed ones leads to the long break.
    auto four = json::decode<FocusTimer>(R"({"cycleSessions":4})", json::KeyStyle::Exact);
    ASSERT_TRUE(four);
    // Four completed phases match the default number per long break, so this skip leads to the
    // long break. The count is cleared on leaving that break, not on entering it.
    four->skip();
    EXPECT_EQ(four->phase(), FocusPhase::longBreak);
    EXPECT_EQ(four->cycleSessions(), 4);
    // A copy, so that leaving the long break can be tried both by reset and by skip. Either way
    // ends in focus with a count of 0.
    FocusTimer resetInLongBreak = *four;
    resetInLongBreak.reset(FocusMode::pomodoro);
    EXPECT_EQ(resetInLongBreak.phase(), FocusPhase::focus);
    EXPECT_EQ(resetInLongBreak.cycleSessions(), 0);
    four->skip();
    EXPECT_EQ(four->phase(), FocusPhase::focus);
    EXPECT_EQ(four->cycleSessions(), 0);

    FocusTimer onShortBreak;
    onShortBreak.start(FocusMode::pomodoro, t);
    // The focus phase completes and the break starts by itself. Resetting during a short break
    // returns to focus but keeps the completed phase in the count.
    onShortBreak.advance(t + 1500);
    onShortBreak.reset(FocusMode::pomodoro);
    EXPECT_EQ(onShortBreak.phase(), FocusPhase::focus);
    EXPECT_EQ(onShortBreak.cycleSessions(), 1);
}

TEST(FocusTimer, TimerLengthIsWholeSecondsInRangeAndOnlyWhileIdle) {
    struct Case {
        double given;
        double stored;
    };
    // Lengths are rounded to whole seconds and then held between 1 and 86400: 90.5 becomes 91, and
    // -90.5 becomes 1. Infinite values and NaN are ignored, which leaves the default of 300.
    for (const Case& c : {Case{90.5, 91}, Case{-90.5, 1}, Case{0, 1}, Case{100000, 86400}, Case{qInf(), 300},
                          Case{qQNaN(), 300}, Case{59.4, 59}}) {
        FocusTimer timer;
        timer.setTimerDuration(c.given);
        EXPECT_EQ(timer.timerDuration(), c.stored) << c.given;
    }
    FocusTimer running;
    running.start(FocusMode::timer, t);
    // Ignored while the clock runs, and also while it is paused below. Only after the reset does
    // the new length apply; the reset itself keeps the old one.
    running.setTimerDuration(60);
    EXPECT_EQ(running.timerDuration(), 300);
    running.pause(FocusMode::timer, t + 1);
    running.setTimerDuration(60);
    EXPECT_EQ(running.timerDuration(), 300);
    running.reset(FocusMode::timer);
    EXPECT_EQ(running.timerDuration(), 300);
    running.setTimerDuration(60);
    EXPECT_EQ(running.timerDuration(), 60);
}

TEST(FocusTimer, ChangingTheCurrentPhaseLengthMovesThePomodoro) {
    FocusConfiguration shorter;
    shorter.focusMinutes = 20;

    FocusTimer running;
    running.start(FocusMode::pomodoro, t);
    running.start(FocusMode::timer, t);
    // The focus phase gets 300 s shorter, so its deadline moves from t + 1500 to t + 1200. The
    // separate timer is not touched.
    running.setConfiguration(shorter);
    EXPECT_EQ(running.deadline(FocusMode::pomodoro), t + 1200);
    EXPECT_EQ(running.deadline(FocusMode::timer), t + 300);

    FocusTimer paused;
    paused.start(FocusMode::pomodoro, t);
    paused.pause(FocusMode::pomodoro, t + 1300);  // 200 s left
    // 200 s left minus the 300 s taken away would be negative, so the paused clock keeps the
    // minimum of 1 s and can still run out normally.
    paused.setConfiguration(shorter);
    EXPECT_EQ(paused.clock(FocusMode::pomodoro), FocusClock::paused(1));

    FocusTimer onBreak;
    onBreak.skip();
    onBreak.start(FocusMode::pomodoro, t);
    // Only the length of the current phase matters, so a new focus length does not move a running
    // break.
    onBreak.setConfiguration(shorter);
    EXPECT_EQ(onBreak.deadline(), t + 300);

    FocusConfiguration wild;
    wild.focusMinutes = 0;
    FocusTimer idle;
    // A later change goes through the same limits as the constructor: 0 becomes 1 and 500 becomes
    // 180.
    idle.setConfiguration(wild);
    EXPECT_EQ(idle.configuration().focusMinutes, 1);
    wild.focusMinutes = 500;
    idle.setConfiguration(wild);
    EXPECT_EQ(idle.configuration().focusMinutes, 180);
    EXPECT_EQ(idle.clock(FocusMode::pomodoro), FocusClock::idle());
}

// --- stored form ---

json::Result<FocusTimer> readTimer(const char* text) {
    return json::decode<FocusTimer>(QByteArray(text), json::KeyStyle::Exact);
}

TEST(FocusTimerStoredForm, ANewTimerWritesTheDocumentedDefault) {
    const QByteArray expected =
        R"({"configuration":{"focusMinutes":25,"shortBreakMinutes":5,"longBreakMinutes":15,"sessionsPerLongBreak":4,)"
        R"("autoStartBreaks":true,"autoStartFocus":false},"mode":"pomodoro","phase":"focus","cycleSessions":0,)"
        R"("timerDuration":300,"clocks":{"pomodoro":{"idle":{}},"timer":{"idle":{}},"stopwatch":{"idle":{}}}})";
    // Compares parsed objects and not text, so the order of the keys does not matter.
    EXPECT_EQ(FocusTimer().toJson(), QJsonDocument::fromJson(expected).object());
    EXPECT_EQ(readTimer(expected), FocusTimer());
    // An empty object reads as a new timer, so every key is optional.
    EXPECT_EQ(readTimer("{}"), FocusTimer());
}

TEST(FocusTimerStoredForm, WrittenTimersReadBackEqual) {
    // Gives each part of the timer a value other than its default, so that a field lost in writing
    // or reading would show up. The timer length is set first because it can only change while
    // that clock is idle.
    FocusTimer timer;
    timer.select(FocusMode::stopwatch);
    timer.setTimerDuration(1234);
    timer.start(FocusMode::pomodoro, t + 0.25);
    // Passes the first deadline at t + 1500.25, so the stored state has a running short break and
    // one counted phase.
    timer.advance(t + 1600);
    timer.start(FocusMode::timer, t);
    timer.pause(FocusMode::timer, t + 34.5);
    timer.start(FocusMode::stopwatch, t - 7);
    const auto back = json::decode<FocusTimer>(QJsonDocument(timer.toJson().toObject()).toJson(), json::KeyStyle::Exact);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, timer);
}

TEST(FocusTimerStoredForm, TheOlderFormWithOneClockReads) {
    // The older form has a single clock, which goes to the selected mode; the other two read as
    // idle.
    const auto old = readTimer(R"({"mode":"timer","clock":{"paused":{"value":42}}})");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->selected(), FocusMode::timer);
    EXPECT_EQ(old->clock(FocusMode::timer), FocusClock::paused(42));
    EXPECT_EQ(old->clock(FocusMode::pomodoro), FocusClock::idle());
    EXPECT_EQ(old->clock(FocusMode::stopwatch), FocusClock::idle());
    EXPECT_EQ(old->configuration(), FocusConfiguration());
    EXPECT_EQ(old->phase(), FocusPhase::focus);
    EXPECT_EQ(old->cycleSessions(), 0);
    EXPECT_EQ(old->timerDuration(), 300);

    const auto noMode = readTimer(R"({"clock":{"running":{"anchor":5}}})");
    ASSERT_TRUE(noMode);
    // Without a mode the single clock goes to the pomodoro, the default mode.
    EXPECT_EQ(noMode->clock(FocusMode::pomodoro), FocusClock::running(5));
    const auto clocksNull = readTimer(R"({"clocks":null,"clock":{"running":{"anchor":5}}})");
    ASSERT_TRUE(clocksNull);
    // The newer key wins as soon as it is present, even as null, so the old clock is ignored and a
    // new timer results.
    EXPECT_EQ(*clocksNull, FocusTimer());
    EXPECT_FALSE(FocusTimer().toJson().toObject().contains(u"clock"_s));
}

TEST(FocusTimerStoredForm, AClockHoldsExactlyOneCase) {
    struct Case {
        const char* clock;
        std::optional<FocusClock> read;  // none: the timer fails
    };
    // Only known case names are counted, so an extra key does no harm, but none or two of them
    // fail. The content of idle is ignored as long as it is an object, while running and paused
    // need their number.
    const Case cases[] = {
        {R"({"idle":{},"extra":1})", FocusClock::idle()},
        {R"({"idle":{"anything":[1]}})", FocusClock::idle()},
        {R"({"running":{"anchor":5.5}})", FocusClock::running(5.5)},
        {R"({"paused":{"value":1}})", FocusClock::paused(1)},
        {R"({})", std::nullopt},
        {R"({"running":{"anchor":5},"paused":{"value":1}})", std::nullopt},
        {R"({"running":{}})", std::nullopt},
        {R"({"paused":{"value":"1"}})", std::nullopt},
        {R"({"idle":true})", std::nullopt},
        {R"("idle")", std::nullopt},
    };
    for (const Case& c : cases) {
        // Places the clock under one mode only; the modes left out do not make the timer fail.
        const QByteArray text = QByteArray(R"({"clocks":{"timer":)") + c.clock + "}}";
        const auto timer = readTimer(text.constData());
        ASSERT_EQ(timer.has_value(), c.read.has_value()) << c.clock;
        if (timer) {
            EXPECT_EQ(timer->clock(FocusMode::timer), *c.read) << c.clock;
        }
    }
    // Decoded directly, none and two cases give the same error, so the message speaks of the
    // number of keys.
    for (const char* clock : {R"({})", R"({"running":{"anchor":5},"paused":{"value":1}})"}) {
        const auto failed = json::decode<FocusClock>(QByteArray(clock), json::KeyStyle::Exact);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().kind, json::DecodeError::Kind::typeMismatch);
        EXPECT_EQ(failed.error().message, u"Invalid number of keys found, expected one."_s);
    }
}

TEST(FocusTimerStoredForm, ConfigurationIsClampedByTheTimerOnly) {
    // Two values are out of range and one is null. The null reads as the default, and the timer
    // moves the others to 180 and 2.
    const auto timer = readTimer(R"({"configuration":{"focusMinutes":500,"sessionsPerLongBreak":1,"autoStartFocus":null}})");
    ASSERT_TRUE(timer);
    FocusConfiguration expected;
    expected.focusMinutes = 180;
    expected.sessionsPerLongBreak = 2;
    EXPECT_EQ(timer->configuration(), expected);

    const auto alone = json::decode<FocusConfiguration>(R"({"focusMinutes":500,"sessionsPerLongBreak":1})", json::KeyStyle::Exact);
    ASSERT_TRUE(alone);
    // Read without a timer, the values stay as stored, so code that uses a bare configuration
    // cannot rely on the limits.
    EXPECT_EQ(alone->focusMinutes, 500);
    EXPECT_EQ(alone->sessionsPerLongBreak, 1);
}

TEST(FocusTimerStoredForm, WrongTypesAndUnknownNamesFailTheWholeTimer) {
    // A missing key gets its default, but a present key with a wrong type or an unknown name fails
    // everything, even deep inside one clock. This differs from the focus history, which skips
    // single bad sessions.
    for (const char* text : {R"({"mode":"Timer"})", R"({"phase":"break"})", R"({"cycleSessions":1.5})",
                             R"({"timerDuration":"300"})", R"({"configuration":{"focusMinutes":"25"}})",
                             R"({"clocks":[]})", R"({"clocks":{"pomodoro":{"paused":{}}}})", R"([])"})
        EXPECT_FALSE(readTimer(text)) << text;
}

}  // namespace
}  // namespace quillmoor
