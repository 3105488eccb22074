/*
 * Tests the policy that decides whether to nudge someone about the current task. Each case builds
 * a plan whose task became current at a chosen moment, asks at a given now, and expects stuck,
 * backTo or no nudge. Limits are probed to the second, so changing one in the policy means
 * changing the numbers here.
 */
#include <gtest/gtest.h>

#include <QtCore/QDateTime>

#include "core/foundation/json.h"
#include "core/today/nudge_policy.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

const Calendar nudgeCalendar(QTimeZone("Europe/Berlin"));

double local(int hour, int minute = 0) {
    return double(QDateTime(QDate(2026, 3, 10), QTime(hour, minute), nudgeCalendar.timeZone()).toSecsSinceEpoch());
}

// Must stay below nudgeCalendar, which local() reads: these constants are initialised in the order
// they are declared.
const double noon = local(12);

// A plan whose current task "Write report" has counted since `since`, with steps.
TodayPlan planSince(double since, const QStringList& steps = {}) {
    TodayPlan plan(since, nudgeCalendar);
    EXPECT_TRUE(plan.add(u"Write report"_s, since));
    plan.setSteps(steps, plan.tasks()[0].id);
    return plan;
}

// Left-out arguments mean no earlier nudge, no past focus, no focus running and not busy, so a
// test names just what it varies.
std::optional<NudgeKind> ask(double now, TodayPlan plan, std::optional<double> lastNudge = std::nullopt,
                             std::optional<double> lastFocus = std::nullopt, bool focusRunning = false,
                             bool busy = false) {
    return NudgePolicy().nudge(NudgePolicy::Context(now, std::move(plan), lastNudge, lastFocus, focusRunning, busy),
                               nudgeCalendar);
}

TEST(NudgePolicy, BusyOrFocusedNeverNudges) {
    const TodayPlan plan = planSince(noon - 99999);
    EXPECT_EQ(ask(noon, plan, std::nullopt, std::nullopt, false, true), std::nullopt);
    EXPECT_EQ(ask(noon, plan, std::nullopt, std::nullopt, true, false), std::nullopt);
    // The same plan with both flags off does nudge, which proves that the flags alone held it
    // back.
    EXPECT_EQ(ask(noon, plan), NudgeKind::stuck(u"Write report"_s));
}

TEST(NudgePolicy, NoCurrentTaskNoNudge) {
    EXPECT_EQ(ask(noon, TodayPlan(noon - 99999, nudgeCalendar)), std::nullopt);
    TodayPlan done = planSince(noon - 99999);
    done.toggle(done.tasks()[0].id, noon - 99998);
    EXPECT_EQ(ask(noon, done), std::nullopt);
}

TEST(NudgePolicy, OnlyWithinActiveHours) {
    struct Case {
        double now;
        bool nudges;
    };
    for (const Case& c : {Case{local(7, 59), false}, Case{local(8), true}, Case{local(19, 59), true},
                          Case{local(20), false}}) {
        // 6000 seconds is past the stuck limit, so only the hour decides: 08:00 is active, 20:00
        // no longer is.
        EXPECT_EQ(ask(c.now, planSince(c.now - 6000)).has_value(), c.nudges) << c.now;
    }
    NudgePolicy never;
    // Equal bounds hold no hour, not even noon.
    never.activeHours = {12, 12};
    EXPECT_EQ(never.nudge(NudgePolicy::Context(noon, planSince(noon - 6000), {}, {}, false, false), nudgeCalendar),
              std::nullopt);
}

TEST(NudgePolicy, KeepsTheMinimumGapBetweenNudges) {
    const TodayPlan plan = planSince(noon - 6000);
    // The gap is 45 minutes, and a nudge exactly 2700 seconds old no longer blocks.
    EXPECT_EQ(ask(noon, plan, noon - 2699), std::nullopt);
    EXPECT_EQ(ask(noon, plan, noon - 2700), NudgeKind::stuck(u"Write report"_s));
    EXPECT_EQ(ask(noon, plan, noon + 60), std::nullopt);  // a nudge from the future
}

// At 5400 seconds stuck wins even with focus ten seconds ago. One second less, with no focus
// recorded, drift is measured from when the task became current, so backTo applies.
TEST(NudgePolicy, StuckAfterNinetyMinutesOnOneTask) {
    EXPECT_EQ(ask(noon, planSince(noon - 5400), std::nullopt, noon - 10), NudgeKind::stuck(u"Write report"_s));
    EXPECT_EQ(ask(noon, planSince(noon - 5399, {u"Outline"_s})), NudgeKind::backTo(u"Outline"_s));
}

// Drift counts from the last focus, 2400 seconds ago at the limit, not from the 3000 seconds the
// task has been current. backTo names the first open step, or the task itself once its steps are
// all ticked.
TEST(NudgePolicy, BackToAfterDriftingFromFocusedWork) {
    const TodayPlan plan = planSince(noon - 3000, {u"Outline"_s, u"Draft"_s});
    EXPECT_EQ(ask(noon, plan, std::nullopt, noon - 2399), std::nullopt);
    EXPECT_EQ(ask(noon, plan, std::nullopt, noon - 2400), NudgeKind::backTo(u"Outline"_s));

    TodayPlan ticked = plan;
    const QUuid task = ticked.tasks()[0].id;
    ticked.toggleStep(ticked.tasks()[0].steps[0].id, task, noon - 3000);
    EXPECT_EQ(ask(noon, ticked, std::nullopt, noon - 2400), NudgeKind::backTo(u"Draft"_s));
    ticked.toggleStep(ticked.tasks()[0].steps[1].id, task, noon - 3000);
    EXPECT_EQ(ask(noon, ticked, std::nullopt, noon - 2400), NudgeKind::backTo(u"Write report"_s));
}

TEST(NudgePolicy, WithoutAnyMomentTheReferenceIsNow) {
    auto plan = json::decode<TodayPlan>(
        R"({"day":"2026-03-10","currentID":"0F5B9C2E-1D3A-4B6C-8E7F-90A1B2C3D4E5",
            "tasks":[{"id":"0F5B9C2E-1D3A-4B6C-8E7F-90A1B2C3D4E5","title":"Write report"}]})",
        json::KeyStyle::Exact);
    ASSERT_TRUE(plan);
    // The task is current but has no start moment, so elapsed time is zero and no limit is
    // reached.
    EXPECT_EQ(plan->currentSince(), std::nullopt);
    EXPECT_EQ(ask(noon, *plan), std::nullopt);
}

}  // namespace
}  // namespace quillmoor
