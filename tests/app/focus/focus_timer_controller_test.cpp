/*
 * Checks how FocusTimerController replays missed deadlines, arms its one wait, carries out
 * commands, and writes and reports what changed. The fixture hands it one fake clock as both time
 * and timer source: advance() moves time and fires the waits that fall due, while sleep() moves
 * time and leaves them unfired, as when the machine sleeps. A test may store a timer first, then
 * calls make(), and calls catchUp() where it wants the module started. Results are read from the
 * state, the preferences and the recorded signals.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDeadlineTimer>

#include "app/controllers/focus/focus_timer_controller.h"
#include "app/platform/system_wake.h"
#include "core/foundation/json.h"
#include "support/fake_timers.h"
#include "support/private_bus.h"
#include "support/sleep_signal.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// 09:00 UTC on a fixed day. Deadlines below are written as offsets from it, so the expected times
// are plain sums.
const double kFocusStart = double(QDateTime(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc()).toSecsSinceEpoch());

// A controller on a fake clock, with what it reported and wrote.
class FocusControllerTest : public ::testing::Test {
protected:
    // Kept apart from the fixture's constructor, because the controller loads its stored state
    // when it is built: a test must call store() or write the preferences before this.
    void make() {
        m_controller = std::make_unique<FocusTimerController>(
            m_defaults, [clock = m_clock.get()] { return clock->now(); }, m_clock);
        QObject::connect(m_controller.get(), &FocusTimerController::transitioned,
                         [this](const FocusTransition& transition) {
                             m_transitions.append(transition);
                             // The receipt already holds what is reported.
                             ASSERT_TRUE(m_controller->receipt().latest);
                             EXPECT_EQ(m_controller->receipt().latest->transition, transition);
                         });
        QObject::connect(m_controller.get(), &FocusTimerController::stateChanged, [this] { ++m_stateChanges; });
    }
    // Stores `timer` as a previous run left it.
    void store(const FocusTimer& timer) { m_defaults.setData("focusTimer", json::toBytes(timer.toJson())); }
    // Forgets what was written so far, so a test can see whether anything is written next.
    void forgetWrites() {
        // Removing the keys turns a later write into something visible: a key that exists again
        // was written since. Comparing values would miss a write of the same state.
        m_defaults.remove(u"focusTimer"_s);
        m_defaults.remove(u"focusHistory"_s);
    }
    // Means something only after forgetWrites(), since earlier commands leave both keys behind.
    bool wroteAnything() const {
        return m_defaults.contains(u"focusTimer"_s) || m_defaults.contains(u"focusHistory"_s);
    }
    // Needs a commit to have happened: both the stored bytes and the decoded timer are
    // dereferenced without a check.
    FocusTimer storedTimer() const {
        return *json::decode<FocusTimer>(*m_defaults.data(u"focusTimer"_s), json::KeyStyle::Exact);
    }
    FocusTimerController& c() { return *m_controller; }

    Preferences m_defaults = Preferences::inMemory();
    // One object serves as clock and as timers, so the time read in a callback agrees with the
    // wait that fired it. It is declared before the controller and therefore outlives it.
    std::shared_ptr<FakeTimers> m_clock = std::make_shared<FakeTimers>(kFocusStart);
    std::unique_ptr<FocusTimerController> m_controller;
    QList<FocusTransition> m_transitions;
    int m_stateChanges = 0;
};

TEST_F(FocusControllerTest, APomodoroLeftRunningIsReplayedAtItsScheduledEndsOnStart) {
    FocusConfiguration both;
    both.autoStartFocus = true;  // breaks start by themselves too
    FocusTimer left(both);
    left.start(FocusMode::pomodoro, kFocusStart - 25 * 60);  // its deadline is kStart
    store(left);
    // Puts now at +120 minutes, before the controller exists, just as if the app had been closed
    // all that time.
    m_clock->sleep(2 * 3600);
    make();
    EXPECT_FALSE(c().boundaryArmed()) << "construction arms nothing";

    const QList<FocusTransition> replayed = c().catchUp();

    // Focus ends at +0, +30, +60 and +90 min; the fourth opens a 15-minute long break,
    // which ends at +105; the focus after it runs until +130, past now (+120).
    using Kind = FocusTransition::Kind;
    const QList<Kind> kinds{Kind::focusCompleted, Kind::breakCompleted, Kind::focusCompleted, Kind::breakCompleted,
                            Kind::focusCompleted, Kind::breakCompleted, Kind::focusCompleted, Kind::breakCompleted};
    ASSERT_EQ(replayed.size(), kinds.size());
    for (qsizetype i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(replayed[i].kind, kinds[i]) << i;
    EXPECT_EQ(m_transitions, replayed) << "one report per transition, in order";
    // Eight transitions make eight reports but one state change, because a whole batch is
    // committed once. The receipt counts breaks as well as focus sessions, hence 8 and not 4.
    EXPECT_EQ(m_stateChanges, 1);
    EXPECT_EQ(c().receipt().count, 8);

    QList<FocusHistory::Session> sessions;
    // The sessions are logged at their scheduled ends, not at the time of the replay. If they took
    // the current time, all four would land at +120.
    for (const int minute : {0, 30, 60, 90})
        sessions.append({kFocusStart + minute * 60, 25});
    EXPECT_EQ(c().history().sessions(), sessions);

    EXPECT_EQ(c().timer().phase(), FocusPhase::focus);
    EXPECT_EQ(c().timer().clock(FocusMode::pomodoro), FocusClock::running(kFocusStart + 130 * 60));
    EXPECT_EQ(storedTimer(), c().timer());
    // The wait runs from now to the next deadline: +130 less +120 minutes is ten minutes.
    EXPECT_EQ(c().boundaryWait(), 10 * 60.0);
}

TEST_F(FocusControllerTest, ALongAbsenceIsReplayedInBatchesOfSixteenAShortWaitApart) {
    FocusConfiguration quick{1, 1, 1, 2, true, true};
    FocusTimer left(quick);
    // Started a minute early, so the first phase ends exactly at +0 and the end at +120 is due as
    // well. Focus ends on the even minutes, 0 to 120, which makes 61.
    left.start(FocusMode::pomodoro, kFocusStart - 60);
    store(left);
    m_clock->sleep(2 * 3600);
    make();

    // One phase ends every minute from +0 to +120: 121 of them, 61 of focus.
    EXPECT_EQ(c().catchUp().size(), FocusTimer::maximumTransitions);
    // The next deadline has long passed, so the time to it is negative. The wait is held at its
    // minimum instead, which lets other events run between batches.
    EXPECT_EQ(c().boundaryWait(), FocusTimerController::minimumWait);
    EXPECT_EQ(m_stateChanges, 1);
    // 121 ends are 7 × 16 + 9, so the eighth batch holds nine. The second that passes here adds no
    // end of its own, as the next one is due at +121 minutes.
    m_clock->advance(1.0);  // seven more batches, each armed by the one before
    EXPECT_EQ(m_transitions.size(), 121);
    EXPECT_EQ(m_stateChanges, 8);
    ASSERT_EQ(c().history().sessions().size(), 61);
    EXPECT_EQ(c().history().sessions().last().endedAt, kFocusStart + 120 * 60);
    // The receipt's count stops at its maximum, while the history above keeps all 61 sessions.
    EXPECT_EQ(c().receipt().count, FocusCompletionReceipt::maximumCount);
    EXPECT_EQ(c().receipt().countLabel(), u"99+"_s);
}

TEST_F(FocusControllerTest, WithDefaultsTheFocusAndItsBreakAreReplayedAndTheNextFocusWaits) {
    FocusTimer left;
    left.start(FocusMode::pomodoro, kFocusStart);
    store(left);
    // Focus ends at +25 and the break at +30 minutes. By default breaks start by themselves and
    // focus does not, so the remaining 15 minutes bring nothing more.
    m_clock->sleep(45 * 60);
    make();
    const QList<FocusTransition> replayed = c().catchUp();
    ASSERT_EQ(replayed.size(), 2);
    EXPECT_EQ(replayed[1].kind, FocusTransition::Kind::breakCompleted);
    EXPECT_EQ(c().timer().clock(FocusMode::pomodoro), FocusClock::idle());
    EXPECT_EQ(c().timer().phase(), FocusPhase::focus);
    // An idle clock has no deadline, so there is nothing to wait for until the next command.
    EXPECT_FALSE(c().boundaryArmed());
}

TEST_F(FocusControllerTest, TheArmedWaitEndsATimerOnTimeAndNothingIsDueBefore) {
    make();
    c().startTimer(1);
    EXPECT_EQ(m_stateChanges, 1);
    EXPECT_EQ(c().boundaryWait(), 60.0);
    m_clock->advance(59);
    EXPECT_TRUE(m_transitions.isEmpty());
    m_clock->advance(1);
    ASSERT_EQ(m_transitions.size(), 1);
    EXPECT_EQ(m_transitions[0], FocusTransition::timerFinished(60));
    EXPECT_EQ(c().timer().clock(FocusMode::timer), FocusClock::idle());
    EXPECT_TRUE(c().history().sessions().isEmpty()) << "only pomodoro focus is logged";
    EXPECT_FALSE(c().boundaryArmed());

    // Nothing due: no write and no report, but the wait is armed again.
    c().startPomodoro();
    // Starting the pomodoro has just stored the timer. Without clearing the keys, the check below
    // would see that write and not one by catchUp().
    forgetWrites();
    const int changes = m_stateChanges;
    EXPECT_TRUE(c().catchUp().isEmpty());
    EXPECT_FALSE(wroteAnything());
    EXPECT_EQ(m_stateChanges, changes);
    EXPECT_EQ(c().boundaryWait(), 25 * 60.0);
    // catchUp() arms the wait anew even when nothing was due. Had it kept the old one, two waits
    // would be pending for the same deadline.
    EXPECT_EQ(m_clock->pending(), 1) << "the old wait was dropped";
}

TEST_F(FocusControllerTest, ToggleJustAfterAFocusDeadlineOnlyCatchesUp) {
    make();
    c().startPomodoro();
    m_clock->sleep(25 * 60 + 1);  // the deadline passed; its wait has not fired yet
    // The press was meant for the focus phase, which ended a second ago. After catching up, the
    // toggle stops there; going on would pause a break that has only just begun.
    c().toggle();
    ASSERT_EQ(m_transitions.size(), 1);
    EXPECT_EQ(m_transitions[0].kind, FocusTransition::Kind::focusCompleted);
    EXPECT_EQ(c().history().sessions(), (QList<FocusHistory::Session>{{kFocusStart + 25 * 60, 25}}));
    EXPECT_EQ(c().receipt().count, 1);
    // The break started by itself at the deadline and was neither paused nor restarted.
    EXPECT_EQ(c().timer().phase(), FocusPhase::shortBreak);
    // The break counts from the deadline at +25 minutes and not from the press a second later, so
    // it ends at exactly +30.
    EXPECT_EQ(c().timer().clock(FocusMode::pomodoro), FocusClock::running(kFocusStart + 30 * 60));

    // The next press pauses the break.
    c().toggle();
    EXPECT_EQ(c().timer().clock(FocusMode::pomodoro).state(), FocusClock::State::paused);
    EXPECT_FALSE(c().boundaryArmed());
}

TEST_F(FocusControllerTest, ToggleOnTheStopwatchNeverReturnsEarly) {
    make();
    c().startTimer(5);
    c().select(FocusMode::stopwatch);
    // The five-minute timer was due at 300 seconds, so it is one second overdue when the stopwatch
    // is toggled.
    m_clock->sleep(301);
    c().toggle();
    ASSERT_EQ(m_transitions.size(), 1);
    EXPECT_EQ(m_transitions[0].mode(), FocusMode::timer);
    // The finished timer is not the selected clock, so the press still counts and starts the
    // stopwatch. For a stopwatch running() holds the moment it started, not a deadline.
    EXPECT_EQ(c().timer().clock(FocusMode::stopwatch), FocusClock::running(m_clock->now()));
}

TEST_F(FocusControllerTest, CommandsThatChangeNothingWriteAndReportNothing) {
    make();
    // The cases share one controller and run in order, each building on the state the last one
    // left. The toggle in the fourth pauses the timer because the third left it selected and
    // running, so moving a case can change what it tests.
    const struct {
        const char* name;
        std::function<void()> setUp;
        std::function<void()> command;
    } cases[] = {
        {"startPomodoro while it runs", [&] { c().startPomodoro(); }, [&] { c().startPomodoro(); }},
        {"select the selected mode", [] {}, [&] { c().select(FocusMode::pomodoro); }},
        {"setTimerMinutes while the timer runs", [&] { c().startTimer(10); }, [&] { c().setTimerMinutes(3); }},
        {"setTimerMinutes while the timer is paused", [&] { c().toggle(); }, [&] { c().setTimerMinutes(3); }},
        {"the same configuration", [] {}, [&] { c().setConfiguration(c().configuration()); }},
        {"reset an idle clock", [&] { c().select(FocusMode::stopwatch); }, [&] { c().reset(); }},
    };
    for (const auto& test : cases) {
        // The set-up writes and reports on its own account. The keys and the counter are therefore
        // cleared after it, and the watch is connected after it.
        test.setUp();
        forgetWrites();
        m_stateChanges = 0;
        int changes = 0;
        const auto watch = QObject::connect(m_controller.get(), &FocusTimerController::changed, [&] { ++changes; });
        test.command();
        // The watch must go before the round ends, since it refers to a counter that lives for one
        // round.
        QObject::disconnect(watch);
        EXPECT_FALSE(wroteAnything()) << test.name;
        EXPECT_EQ(m_stateChanges, 0) << test.name;
        EXPECT_EQ(changes, 0) << test.name;
    }
    // The ten minutes from startTimer(10) survive both attempts to set three, and the later cases
    // leave the timer paused.
    EXPECT_EQ(c().timer().timerDuration(), 600);
    EXPECT_EQ(c().timer().clock(FocusMode::timer).state(), FocusClock::State::paused);
}

TEST_F(FocusControllerTest, CommandsChangeTheTimerAndCommitOnce) {
    make();
    // The timer's length while idle: minutes × 60, rounded and clamped.
    c().select(FocusMode::timer);
    c().setTimerMinutes(1.5);
    EXPECT_EQ(c().timer().timerDuration(), 90);
    EXPECT_EQ(storedTimer().timerDuration(), 90);
    // 100000 minutes would be 6,000,000 seconds; the length is clamped to the maximum instead of
    // being refused.
    c().setTimerMinutes(100000);
    EXPECT_EQ(c().timer().timerDuration(), FocusTimer::maximumTimer);

    // startTimer restarts a running timer from the new length now.
    c().startTimer(10);
    m_clock->advance(120);
    m_stateChanges = 0;
    // After 120 of 600 seconds, 480 remain. The restart ignores them and ends 180 seconds from
    // now, in one commit and not as a reset followed by a start.
    c().startTimer(3);
    EXPECT_EQ(c().timer().clock(FocusMode::timer), FocusClock::running(m_clock->now() + 180));
    EXPECT_EQ(c().boundaryWait(), 180.0);
    EXPECT_EQ(m_stateChanges, 1);

    // Reset idles the selected clock only.
    c().startPomodoro();
    // reset() works on the selected clock, so the timer is selected again before it. With the
    // timer idle, the pomodoro's deadline is the one left to wait for.
    c().select(FocusMode::timer);
    c().reset();
    EXPECT_EQ(c().timer().clock(FocusMode::timer), FocusClock::idle());
    EXPECT_TRUE(c().timer().isRunning(FocusMode::pomodoro));
    EXPECT_EQ(c().boundaryWait(), 25 * 60.0);

    // Skip ends the focus phase uncounted.
    m_stateChanges = 0;
    // Skip acts on the pomodoro although the timer is selected. The break it opens stays idle,
    // unlike a break reached at its deadline, and nothing goes into the history or the receipt.
    c().skip();
    EXPECT_EQ(c().timer().phase(), FocusPhase::shortBreak);
    EXPECT_EQ(c().timer().clock(FocusMode::pomodoro), FocusClock::idle());
    EXPECT_TRUE(c().history().sessions().isEmpty());
    EXPECT_TRUE(m_transitions.isEmpty());
    EXPECT_EQ(c().receipt().count, 0);
    EXPECT_EQ(m_stateChanges, 1);

    // A new configuration moves a running phase by the change of its length.
    c().select(FocusMode::pomodoro);
    // The pomodoro stands at an idle short break after the skip. Reset takes it back to the focus
    // phase, so the toggle starts 25 minutes of focus and not 5 of break.
    c().reset();
    c().toggle();
    FocusConfiguration longer = c().configuration();
    longer.focusMinutes = 50;
    // The deadline was 25 minutes away and the phase grows by 25, so it moves to 50 minutes from
    // now. The wait is armed again to match.
    c().setConfiguration(longer);
    EXPECT_EQ(c().timer().clock(FocusMode::pomodoro), FocusClock::running(m_clock->now() + 50 * 60));
    EXPECT_EQ(storedTimer().configuration().focusMinutes, 50);
    EXPECT_EQ(c().boundaryWait(), 50 * 60.0);
}

TEST_F(FocusControllerTest, DismissingClearsOnlyTheNewestCompletionAndStoresNothing) {
    make();
    c().startTimer(1);
    m_clock->advance(60);
    // Both completions carry the same transition, a finished timer of 60 seconds, so the id is
    // what tells them apart.
    const QUuid first = c().receipt().latest->id;
    c().startTimer(1);
    m_clock->advance(60);
    const QUuid newest = c().receipt().latest->id;
    forgetWrites();
    m_stateChanges = 0;

    // An id that is no longer the newest is ignored, so dismissing an outdated banner cannot hide
    // a completion that came after it.
    c().dismissCompletion(first);
    EXPECT_EQ(c().receipt().count, 2);
    c().dismissCompletion(newest);
    EXPECT_EQ(c().receipt(), FocusCompletionReceipt());
    EXPECT_FALSE(wroteAnything());
    EXPECT_EQ(m_stateChanges, 0);
}

TEST_F(FocusControllerTest, StopDropsTheWaitAndKeepsTheState) {
    make();
    c().startPomodoro();
    ASSERT_TRUE(c().boundaryArmed());
    const FocusTimer running = c().timer();
    c().stop();
    EXPECT_FALSE(c().boundaryArmed());
    // An hour takes the clock past the focus deadline, so a wait that had survived stop() would
    // have reported here.
    m_clock->advance(3600);
    EXPECT_TRUE(m_transitions.isEmpty());
    EXPECT_EQ(c().timer(), running);
    // The next start catches up.
    EXPECT_EQ(c().catchUp().size(), 2);
}

TEST_F(FocusControllerTest, AStoredTimerThatIsNotJsonStartsFreshAndTheHistoryStillLoads) {
    // The two keys are read independently: a timer that cannot be parsed gives way to the default
    // one and does not take the history with it.
    m_defaults.setData("focusTimer", "{not json");
    m_defaults.setData("focusHistory", R"({"sessions":[{"endedAt":5,"minutes":25}]})");
    make();
    EXPECT_EQ(c().timer(), FocusTimer(FocusConfiguration()));
    EXPECT_EQ(c().history().sessions().size(), 1);
    EXPECT_EQ(*m_defaults.data(u"focusTimer"_s), "{not json") << "nothing is written back at construction";
}

TEST_F(FocusControllerTest, AWakeUpAfterAPassedDeadlineCatchesUpAtOnce) {
    testing::PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon is not available";
    QDBusConnection logind = bus.connect();
    // The name must be held on the bus before SystemWake connects, so that the signals sent below
    // come from the service it listens to.
    ASSERT_TRUE(testing::takeLogindName(logind));
    SystemWake wake(bus.connect());
    make();
    c().watchWake(wake);

    // Before the module runs, a wake-up does nothing.
    c().startTimer(1);
    c().stop();
    m_clock->sleep(3600);  // the machine slept past the deadline
    int wakes = 0;
    // Counts the wake-ups that arrived, which lets the test tell a signal that was ignored from
    // one that was never delivered.
    QObject::connect(&wake, &SystemWake::woke, [&] { ++wakes; });
    QDeadlineTimer deadline(60'000);
    // The signal is sent in every round, because one sent before the subscription is in place is
    // lost. False in this signal means that the machine has woken. The deadline bounds this loop
    // and the later one together.
    while (wakes == 0 && !deadline.hasExpired()) {
        testing::sendPrepareForSleep(logind, false);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    ASSERT_GT(wakes, 0);
    EXPECT_TRUE(m_transitions.isEmpty());

    // The module's start replays what it missed.
    EXPECT_EQ(c().catchUp().size(), 1);
    m_transitions.clear();

    // Running: the wake-up replays the deadline without waiting for any timer.
    c().startTimer(1);
    // The fake clock passes the deadline without firing the wait, so a transition can come from
    // nothing but the wake-up.
    m_clock->sleep(3600);
    // The count may already be above one after the repeated sends, so the loop waits for a change
    // and not for a fixed number. One send is enough now that the subscription has proved to work.
    const int before = wakes;
    testing::sendPrepareForSleep(logind, false);
    while (wakes == before && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    ASSERT_EQ(m_transitions.size(), 1);
    EXPECT_EQ(m_transitions[0].kind, FocusTransition::Kind::timerFinished);
}

}  // namespace
}  // namespace quillmoor
