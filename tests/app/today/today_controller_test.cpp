/*
 * Drives TodayController through its morning invitation, stored plan, finished tasks and nudges,
 * with no real clock, timers or settings file. Time comes from m_now, waits from m_timers, and the
 * two move separately, so a test that lets a wait pass has to advance both. What the controller
 * raises is collected in m_notices and m_flashes. Settings live in m_defaults, which outlasts the
 * controllers, so making a second controller stands for a restart of the app.
 */
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include "app/controllers/today/today_controller.h"
#include "app/controllers/today/weekly_summary_controller.h"
#include "core/foundation/preferences.h"
#include "support/fake_timers.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// Local time is UTC+1 all year, so the hour rules read plainly.
double todayLocal(int day, int hour, int minute = 0) {
    // Year and month are fixed, so only the day and time vary: todayLocal(14, 10) is 10:00 local
    // on 14 December 2026, which is 09:00 UTC.
    return double(QDateTime(QDate(2026, 12, day), QTime(hour, minute), QTimeZone(3600)).toSecsSinceEpoch());
}

// The controllers made here call back into the fixture through captured this pointers. They are
// locals of the tests, so they are gone before the fixture is.
class TodayControllerTest : public ::testing::Test {
protected:
    const Calendar m_calendar{QTimeZone(3600)};
    // Read through a callback at each use, so assigning it moves time for controllers that already
    // exist.
    double m_now = todayLocal(14, 10);
    Preferences m_defaults = Preferences::inMemory();
    // Members are initialised in the order declared, so m_defaults has to stay above this one,
    // which is built from it.
    WeeklySummaryController m_weekly{m_defaults, [this] { return m_now; }, [this] { return m_calendar; }};
    // The nudges' waits; they pass only when a test moves them on.
    std::shared_ptr<FakeTimers> m_timers = std::make_shared<FakeTimers>();
    bool m_enabled = true;
    bool m_focusRunning = false;
    std::vector<ModuleNotice> m_notices;
    std::vector<std::pair<RingState, double>> m_flashes;

    // Each call gives a new controller on the same defaults, clock and timers. Without notices the
    // onNotice hook is left unset, which the controller has to cope with.
    std::unique_ptr<TodayController> make(bool withNotices = true) {
        auto today = std::make_unique<TodayController>(m_defaults, [this] { return m_now; }, m_calendar, m_weekly,
                                                       m_timers);
        // These hooks read the flags when asked, so a test can flip m_enabled or m_focusRunning
        // after the controller is made.
        today->enabled = [this] { return m_enabled; };
        today->focusRunning = [this] { return m_focusRunning; };
        if (withNotices)
            today->onNotice = [this](const ModuleNotice& notice) { m_notices.push_back(notice); };
        today->onFlash = [this](const RingState& state, double seconds) { m_flashes.emplace_back(state, seconds); };
        return today;
    }

    // One task held since `since`, the morning's invitation already answered.
    TodayPlan heldSince(const QString& title, double since) const {
        // The same time is given to add and focus, so the task's age is m_now minus since: m_now -
        // 5400 means 90 minutes in hand.
        TodayPlan plan(m_now, m_calendar);
        EXPECT_TRUE(plan.add(title, since));
        plan.focus(plan.tasks()[0].id, since);
        plan.postponeCheckIn();
        return plan;
    }
};

TEST_F(TodayControllerTest, TheMorningPromptComesOnceADayFromFiveOClock) {
    m_now = todayLocal(14, 4, 59);
    {
        // One minute early nothing is raised and no key is written; 05:00 itself already counts.
        // The block then destroys this controller, so the next one knows of the prompt only from
        // the defaults.
        auto today = make();
        today->checkDay(m_now);
        EXPECT_TRUE(m_notices.empty());
        EXPECT_FALSE(m_defaults.contains(u"todayPrompted"_s));
        m_now = todayLocal(14, 5);
        today->checkDay(m_now);
        ASSERT_EQ(m_notices.size(), 1u);
        EXPECT_EQ(m_notices[0].title, u"Good morning"_s);
        EXPECT_EQ(m_notices[0].detail, u"What are your three things for today?"_s);
        EXPECT_EQ(m_notices[0].symbol, u"sun.max"_s);
        EXPECT_EQ(m_notices[0].opens, QuillmoorModuleID::today);
        // The key holds the plan's day, not a plain flag, so it stops matching by itself when the
        // next day comes.
        EXPECT_EQ(m_defaults.string(u"todayPrompted"_s), today->plan().day());
        today->checkDay(m_now);
    }
    // Also not after a restart.
    m_now = todayLocal(14, 9);
    auto again = make();
    again->checkDay(m_now);
    EXPECT_EQ(m_notices.size(), 1u);
    // The next morning it comes again, on a rolled-over plan.
    m_now = todayLocal(15, 6);
    again->checkDay(m_now);
    EXPECT_EQ(m_notices.size(), 2u);
    // The same controller lived across midnight; checkDay moved its plan to the new day.
    EXPECT_EQ(again->plan().day(), u"2026-12-15"_s);
}

TEST_F(TodayControllerTest, TheKeyIsWrittenEvenWithoutAHandler) {
    // With no hook set the call must still get through and mark the day as prompted.
    make(false)->checkDay(m_now);
    EXPECT_TRUE(m_defaults.contains(u"todayPrompted"_s));
}

TEST_F(TodayControllerTest, OffItNeitherInvitesNorNudges) {
    m_enabled = false;
    auto today = make();
    // The same task, age and hour bring a nudge in the Nudges test, so only m_enabled keeps this
    // one quiet. The 600 seconds below would hold two of the five-minute looks.
    today->setPlan(heldSince(u"Write report"_s, m_now - 5400));
    today->checkDay(m_now);
    today->evaluateNudge(m_now);
    today->startNudges();
    m_now += 600;
    m_timers->advance(600);
    EXPECT_TRUE(m_notices.empty());
    EXPECT_FALSE(m_defaults.contains(u"todayPrompted"_s));
    EXPECT_FALSE(m_defaults.contains(u"lastNudge"_s));
}

TEST_F(TodayControllerTest, ThePlanIsStoredUnderItsKeyAndReportedOnlyWhenItChanges) {
    {
        auto today = make();
        EXPECT_EQ(today->plan(), TodayPlan(m_now, m_calendar));
        EXPECT_EQ(today->taskCoach(), nullptr);
        int changes = 0;
        QObject::connect(today.get(), &TodayController::planChanged, [&] { ++changes; });
        TodayPlan plan = today->plan();
        ASSERT_TRUE(plan.add(u"Write report"_s, m_now));
        today->setPlan(plan);
        // An equal plan set again is no change, so the signal count stays at 1.
        today->setPlan(plan);
        EXPECT_EQ(changes, 1);
    }
    // Read back as stored, even a month later: rolling over waits for the day check.
    m_now += 86400 * 30;
    auto again = make();
    ASSERT_EQ(again->plan().tasks().size(), 1);
    EXPECT_EQ(again->plan().tasks()[0].title, u"Write report"_s);

    m_defaults.setData("todayPlan", R"({"tasks":[]})");  // no day: unreadable
    auto fresh = make();
    EXPECT_TRUE(fresh->plan().tasks().isEmpty());
    // The replacement plan is dated by the moved clock: thirty days after 14 December 2026 is 13
    // January 2027.
    EXPECT_EQ(fresh->plan().day(), TodayPlan::key(m_now, m_calendar));
}

TEST_F(TodayControllerTest, FinishingTheLastTaskSaysAllDone) {
    // The title depends on how many tasks the plan held: "three" is said only when there were
    // three.
    const struct {
        int tasks;
        const char* title;
    } cases[] = {{3, "All three done"}, {2, "All done"}};
    for (const auto& c : cases) {
        m_notices.clear();
        m_flashes.clear();
        auto today = make();
        TodayPlan plan(m_now, m_calendar);
        for (int i = 0; i < c.tasks; ++i)
            ASSERT_TRUE(plan.add(u"Task %1"_s.arg(i), m_now));
        today->setPlan(plan);
        // The tally is kept in the defaults, so it carries over from the case before.
        const qint64 before = m_weekly.today(DailyTally::Kind::tasksDone);
        // Ids are looked up afresh each round, and going by index counts on a finished task
        // keeping its place in the list.
        for (int i = 0; i < c.tasks; ++i)
            today->toggleTask(today->plan().tasks()[i].id);
        // Only the last toggle raises a notice; finishing the earlier tasks just flashes.
        ASSERT_EQ(m_notices.size(), 1u);
        EXPECT_EQ(m_notices[0].title, QString::fromUtf8(c.title));
        EXPECT_EQ(m_notices[0].detail, u"That’s today handled. Anything else is a bonus."_s);
        // Each task done flashes the day's progress.
        ASSERT_EQ(m_flashes.size(), size_t(c.tasks));
        // With three tasks the first flash shows a third of the ring and the last shows it full.
        EXPECT_EQ(m_flashes.front().first, RingState::level(1.0 / c.tasks, RingTone::focus));
        EXPECT_EQ(m_flashes.back().first, RingState::level(1.0, RingTone::focus));
        EXPECT_EQ(m_flashes.back().second, 1.8);
        EXPECT_EQ(m_weekly.today(DailyTally::Kind::tasksDone), before + c.tasks);
        // Un-checking raises nothing and counts down; an unknown task changes nothing.
        today->toggleTask(today->plan().tasks()[0].id);
        today->toggleTask(QUuid::createUuid());
        EXPECT_EQ(m_notices.size(), 1u);
        EXPECT_EQ(m_flashes.size(), size_t(c.tasks));
        // The case with three tasks ends at a net of two, three done and one taken back, and the
        // next case starts from there. Hence the comparison with before instead of a fixed number.
        EXPECT_EQ(m_weekly.today(DailyTally::Kind::tasksDone), before + c.tasks - 1);
    }
}

TEST_F(TodayControllerTest, Nudges) {
    auto today = make();
    today->setPlan(heldSince(u"Write report"_s, m_now - 5400));

    // Busy: nothing.
    bool busy = true;
    today->isBusy = [&] { return busy; };
    today->evaluateNudge(m_now);
    EXPECT_TRUE(m_notices.empty());

    // Held for 90 minutes without focus: stuck, not back-to.
    busy = false;
    // Follows the busy call at the same m_now, so it also shows that a nudge held back does not
    // start the 2700-second pause.
    today->evaluateNudge(m_now);
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0].title, u"Stuck on this?"_s);
    EXPECT_EQ(m_notices[0].detail, u"Write report · break it into small steps"_s);
    EXPECT_EQ(m_notices[0].kind, QuillmoorEventKind::nudge);
    EXPECT_EQ(m_notices[0].curtained, (CurtainedNotice{CurtainPane::today, u"Stuck on this?"_s}));
    EXPECT_EQ(m_defaults.number(u"lastNudge"_s), m_now);

    // Within 2700 s, also across a restart: nothing.
    auto restarted = make();
    // One second short of the pause. The new controller made no nudge itself, so it can only know
    // of the last one from the defaults.
    restarted->evaluateNudge(m_now + 2699);
    EXPECT_EQ(m_notices.size(), 1u);

    // Outside 08–20 local: nothing.
    m_defaults.remove(u"lastNudge"_s);
    // The evening limit is exclusive: 20:00 sharp is already too late.
    restarted->evaluateNudge(todayLocal(14, 20));
    restarted->evaluateNudge(todayLocal(14, 7, 59));
    EXPECT_EQ(m_notices.size(), 1u);

    // A task current for 50 minutes: back to it.
    restarted->setPlan(heldSince(u"Call Ana"_s, m_now - 3000));
    // This runs at the same clock time as the first nudge and can come only because lastNudge was
    // removed above. At 3000 seconds the task is old enough for a reminder but gets the milder
    // title, not the one given at 5400.
    restarted->evaluateNudge(m_now);
    ASSERT_EQ(m_notices.size(), 2u);
    EXPECT_EQ(m_notices[1].title, u"Back to it?"_s);
    EXPECT_EQ(m_notices[1].detail, u"Call Ana"_s);
}

TEST_F(TodayControllerTest, NudgesAreLookedAtEveryFiveMinutesUntilStopped) {
    auto today = make();
    today->setPlan(heldSince(u"Write report"_s, m_now - 5400));
    EXPECT_FALSE(today->nudgesRunning());
    today->startNudges();
    // Starting twice must not double the waits; a single one stays pending.
    today->startNudges();
    EXPECT_TRUE(today->nudgesRunning());
    EXPECT_EQ(m_timers->pending(), 1);

    // The clock is moved before the timers, because a wait that fires reads m_now at that moment.
    // 299 seconds fall one short of the five-minute interval, and the next second completes it.
    m_now += 299;
    m_timers->advance(299);
    EXPECT_TRUE(m_notices.empty());
    m_now += 1;
    m_timers->advance(1);
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0].title, u"Stuck on this?"_s);
    // The wait that fired has been replaced by a new one, which keeps the looks coming.
    EXPECT_EQ(m_timers->pending(), 1);

    // A running focus session holds the nudge back and is remembered.
    m_defaults.remove(u"lastNudge"_s);
    m_focusRunning = true;
    m_now += 300;
    m_timers->advance(300);
    EXPECT_EQ(m_notices.size(), 1u);
    // The look itself notes the running session, so the time recorded is that of the look, not of
    // the session's start.
    EXPECT_EQ(today->lastFocusAt(), m_now);

    today->stopNudges();
    EXPECT_FALSE(today->nudgesRunning());
    // Stopping also cancels the wait already under way, so no late look follows.
    EXPECT_EQ(m_timers->pending(), 0);
}

}  // namespace
}  // namespace quillmoor
