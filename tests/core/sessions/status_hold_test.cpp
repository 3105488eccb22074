/*
 * Checks StatusHold, which delays the step from an urgent status to a less urgent one so that it
 * stays visible for a while. Each resolve() call passes the wanted status and the current time,
 * and gets back the status to show plus, during a wait, the time at which the wait ends. The hold
 * remembers the shown status and the pending lowering between calls, so the order of calls and
 * their times matter. The small builders each set one field of the input that AgentStatus is made
 * from.
 */
#include <gtest/gtest.h>

#include "core/sessions/status_hold.h"

namespace quillmoor::status_hold_test {
namespace {

using Input = AgentStatus::Input;
using Resolution = StatusHold::Resolution;

AgentStatus failed() {
    Input input;
    input.unseenFailed = {1};
    return AgentStatus{input};
}

AgentStatus working(double output = 100) {
    Input input;
    input.working = {output};
    return AgentStatus{input};
}

AgentStatus calm() {
    return AgentStatus{Input()};
}

AgentStatus needsYou(qint64 count) {
    Input input;
    input.needsYou = count;
    return AgentStatus{input};
}

AgentStatus usage(double percent) {
    Input input;
    input.usage = percent;
    return AgentStatus{input};
}

AgentStatus notWatching() {
    Input input;
    input.notWatching = true;
    return AgentStatus{input};
}

// A hold showing `shown`.
StatusHold showing(const AgentStatus& shown) {
    // A new hold adopts its first status without waiting, so one call at time 0 is enough to set
    // the scene.
    StatusHold hold;
    hold.resolve(shown, 0);
    return hold;
}

// With nothing shown before, there is nothing to keep, so even calm appears at once and no end
// time is given.
TEST(StatusHold, AdoptsTheFirstStatusAtOnce) {
    for (const AgentStatus& status : {calm(), working(), failed(), needsYou(2)}) {
        StatusHold hold;
        EXPECT_EQ(hold.resolve(status, 10), (Resolution{status, std::nullopt}));
    }
}

TEST(StatusHold, KeepsFailedForOneAndAHalfSeconds) {
    StatusHold hold = showing(failed());
    // The wait starts when the lower status first arrives, not when failed was first shown: 10.0 +
    // 1.5 = 11.5.
    EXPECT_EQ(hold.resolve(working(), 10.0), (Resolution{failed(), 11.5}));

    const struct {
        double now;
        Resolution expected;
    } cases[] = {
        {10.0, {failed(), 11.5}},
        {11.4, {failed(), 11.5}},
        {11.499999, {failed(), 11.5}},
        {11.5, {working(), std::nullopt}},
        {60, {working(), std::nullopt}},
    };
    for (const auto& c : cases) {
        // resolve() changes the hold, so each time is tried on a copy whose wait began at 10.0.
        // The end time itself, 11.5, already lowers.
        StatusHold copy = hold;
        EXPECT_EQ(copy.resolve(working(), c.now), c.expected) << "now " << c.now;
    }
}

TEST(StatusHold, OnceLoweredTheHoldIsOver) {
    StatusHold hold = showing(failed());
    hold.resolve(working(), 10.0);
    EXPECT_EQ(hold.resolve(working(), 11.5), (Resolution{working(), std::nullopt}));
    // Working is now the shown status, so new output replaces it directly and no wait is left
    // over.
    EXPECT_EQ(hold.resolve(working(250), 11.6), (Resolution{working(250), std::nullopt}));
}

TEST(StatusHold, AnotherLowerRankRestartsTheWait) {
    StatusHold hold = showing(failed());
    EXPECT_EQ(hold.resolve(working(), 10.0), (Resolution{failed(), 11.5}));
    // Calm ranks below working, so it starts its own wait at 11.0 and ends at 12.5. Asking for
    // calm again at 12.4 must not move that time, or regular calls would postpone the change
    // forever.
    EXPECT_EQ(hold.resolve(calm(), 11.0), (Resolution{failed(), 12.5}));
    EXPECT_EQ(hold.resolve(calm(), 12.4), (Resolution{failed(), 12.5}));
    EXPECT_EQ(hold.resolve(calm(), 12.5), (Resolution{calm(), std::nullopt}));
}

// The output 999 of the waiting status must not leak into the held one, which keeps its own 250
// and 300.
TEST(StatusHold, HeldStatusComesBackUnchangedWithItsLip) {
    Input finishedInput;
    finishedInput.unseenFinished = {300};
    finishedInput.working = {250};
    const AgentStatus finished{finishedInput};
    StatusHold hold = showing(finished);
    const Resolution held = hold.resolve(working(999), 5);
    EXPECT_EQ(held.status, finished);
    EXPECT_EQ(held.status.lip(), finished.lip());
}

// Two statuses of one kind have equal rank, so a change of count, percentage or output is shown in
// either direction without a wait.
TEST(StatusHold, ReplacesAtOnceWhenAsUrgentOrMoreOrWhileNeedsYouIsShown) {
    const struct {
        const char* name;
        AgentStatus shown;
        AgentStatus next;
    } cases[] = {
        {"working to failed", working(), failed()},
        {"failed to not watching", failed(), notWatching()},
        {"needs-you to calm", needsYou(1), calm()},
        {"needs-you to working", needsYou(3), working()},
        {"needs-you count changes", needsYou(1), needsYou(2)},
        {"usage rises", usage(92), usage(97)},
        {"usage falls", usage(97), usage(92)},
        {"working output advances", working(100), working(250)},
    };
    for (const auto& c : cases) {
        StatusHold hold = showing(c.shown);
        EXPECT_EQ(hold.resolve(c.next, 1), (Resolution{c.next, std::nullopt})) << c.name;
    }
}

TEST(StatusHold, InterruptedLoweringWaitsItsFullTimeAgain) {
    for (const AgentStatus& interruption : {failed(), notWatching()}) {
        StatusHold hold = showing(failed());
        hold.resolve(working(), 10.0);
        // An equal or higher status cancels the pending lowering. The next one then counts from
        // its own arrival: 11.2 + 1.5 = 12.7.
        EXPECT_EQ(hold.resolve(interruption, 11.0), (Resolution{interruption, std::nullopt}));
        // Were the old pending lowering kept, working would show at 11.5.
        EXPECT_EQ(hold.resolve(working(), 11.2), (Resolution{interruption, 12.7}));
        EXPECT_EQ(hold.resolve(working(), 12.6), (Resolution{interruption, 12.7}));
        EXPECT_EQ(hold.resolve(working(), 12.7), (Resolution{working(), std::nullopt}));
    }
}

TEST(StatusHold, MoreUrgentStatusDuringAHoldShowsAtOnce) {
    StatusHold hold = showing(failed());
    hold.resolve(calm(), 10.0);
    EXPECT_EQ(hold.resolve(needsYou(1), 10.5), (Resolution{needsYou(1), std::nullopt}));
    // Needs-you is never held.
    EXPECT_EQ(hold.resolve(calm(), 10.6), (Resolution{calm(), std::nullopt}));
}

}  // namespace
}  // namespace quillmoor::status_hold_test
