/*
 * Drives the hover state machine that decides when a crown peek opens and when a panel closes.
 * Each test feeds it snapshots of the pointer and panel with explicit times in seconds, so nothing
 * waits on a real clock. A poll returns the action to take, and the next deadline tells the owner
 * when to poll again even if the pointer rests. Calls such as pointerOpened or keyboardActivity
 * come between polls and change how later ones are judged, so the order of calls matters. Times
 * within a test run forward.
 */
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include <QtCore/QtNumeric>

#include "core/panel/notch_hover.h"

namespace quillmoor {
namespace {

using Action = NotchHoverState::Action;
using Poll = NotchHoverState::Poll;

// Neither expanded nor peeking is set, so this snapshot also tells the state machine that no panel
// is showing.
Poll inCrown(double x) {
    Poll poll;
    poll.pointer = QPointF(x, 10);
    poll.insideCrown = true;
    return poll;
}

Poll outside() {
    Poll poll;
    poll.pointer = QPointF(900, 500);
    return poll;
}

Poll panel(bool inside, bool peeking = false) {
    Poll poll;
    poll.pointer = QPointF(700, inside ? 100 : 600);
    poll.insidePanel = inside;
    // A panel is either peeking or fully expanded here, never both, since the two close by
    // different rules.
    poll.expanded = !peeking;
    poll.peeking = peeking;
    return poll;
}

// Hovers slowly until the peek opens; answers when it did.
double openPeek(NotchHoverState& hover, double from) {
    // One point in 0.15 s is slow enough to open at the first check. The hover must not be
    // suppressed when this is called, or the second expectation fails.
    EXPECT_EQ(hover.poll(from, inCrown(700)), Action::none);
    EXPECT_EQ(hover.poll(from + 0.15, inCrown(701)), Action::peek);
    return from + 0.15;
}

TEST(NotchHoverState, SlowApproachOpensThePeekAtTheFirstCheck) {
    NotchHoverState hover;
    EXPECT_EQ(hover.nextDeadline(), std::nullopt);
    EXPECT_EQ(hover.poll(10, inCrown(700)), Action::none);
    EXPECT_TRUE(hover.intentPending());
    EXPECT_EQ(hover.nextDeadline(), 10.15);
    // Further movement neither opens early nor pushes the check back; the deadline stays counted
    // from entry.
    EXPECT_EQ(hover.poll(10.1, inCrown(705)), Action::none);
    EXPECT_EQ(hover.nextDeadline(), 10.15);
    EXPECT_EQ(hover.poll(10.15, inCrown(708)), Action::peek);
    EXPECT_FALSE(hover.intentPending());
    EXPECT_EQ(hover.nextDeadline(), std::nullopt);
}

TEST(NotchHoverState, FastSweepRetriesUntilTheDwellHasPassed) {
    NotchHoverState hover;
    const double entered = 10.7;
    double x = 500;
    EXPECT_EQ(hover.poll(entered, inCrown(x)), Action::none);
    // 20 points every 0.01 s: 2000 points per second.
    for (int step = 1; step < 15; ++step)
        EXPECT_EQ(hover.poll(entered + step * 0.01, inCrown(x += 20)), Action::none);

    // The owner's timer polls at each reported deadline.
    std::vector<double> checks;
    Action action = Action::none;
    while (action == Action::none) {
        ASSERT_TRUE(hover.nextDeadline().has_value());
        // Polling at exactly the reported time has to count as due, although sums such as 10.7 +
        // 0.15 are not exact in binary. Otherwise the same deadline would come back for ever,
        // which the size limit below guards against.
        const double at = *hover.nextDeadline();
        checks.push_back(at - entered);
        action = hover.poll(at, inCrown(x += 40));
        ASSERT_LT(checks.size(), 20u);
    }
    EXPECT_EQ(action, Action::peek);
    // First check after the intent delay, then every 0.02 s, the last one at the dwell.
    ASSERT_EQ(checks.size(), 9u);
    // These eight checks run from 0.15 to 0.29. Another full step would land on 0.31, so the last
    // one is brought forward to 0.3, where the peek opens however fast the pointer moves.
    for (size_t i = 0; i < 8; ++i)
        EXPECT_NEAR(checks[i], 0.15 + 0.02 * double(i), 1e-9) << i;
    EXPECT_NEAR(checks[8], 0.3, 1e-9);
}

TEST(NotchHoverState, FastSweepThatLeavesTheCrownNeverOpens) {
    NotchHoverState hover;
    EXPECT_EQ(hover.poll(0, inCrown(300)), Action::none);
    EXPECT_EQ(hover.poll(0.1, inCrown(400)), Action::none);
    // The pointer has covered 200 points in 0.15 s, so the check puts off the decision. Leaving
    // the crown before the next check then drops the intent.
    EXPECT_EQ(hover.poll(0.15, inCrown(500)), Action::none);
    EXPECT_EQ(hover.poll(0.17, outside()), Action::none);
    EXPECT_FALSE(hover.intentPending());
    EXPECT_EQ(hover.nextDeadline(), std::nullopt);
}

TEST(NotchHoverState, SpeedIsMeasuredAgainstASampleAtLeastFiftyMillisecondsOld) {
    NotchHoverState hover;
    // Measured from this entry sample, the last poll would see 102 points in 0.15 s, or 680 points
    // per second.
    EXPECT_EQ(hover.poll(0, inCrown(0)), Action::none);
    EXPECT_EQ(hover.poll(0.05, inCrown(100)), Action::none);  // a jump, then nearly still
    EXPECT_EQ(hover.poll(0.1, inCrown(101)), Action::none);
    // Against the sample at 0.05 the pointer is slow (20 points per second); against the
    // oldest it would be passing through.
    EXPECT_EQ(hover.poll(0.15, inCrown(102)), Action::peek);
}

TEST(NotchHoverState, AfterAPeekTheCrownMustBeLeftBeforeAnotherHoverOpen) {
    NotchHoverState hover;
    double now = openPeek(hover, 0);
    EXPECT_EQ(hover.poll(now + 0.1, panel(true, true)), Action::none);
    // Leaving the peek collapses it at once.
    EXPECT_EQ(hover.poll(now + 0.2, panel(false, true)), Action::collapse);
    // A peek has no leave delay, unlike an expanded panel, so no timer is left running.
    EXPECT_EQ(hover.nextDeadline(), std::nullopt);

    // Back over the crown without having left it: nothing.
    EXPECT_EQ(hover.poll(now + 0.3, inCrown(700)), Action::none);
    // This is 0.7 s after the previous poll, past both the 0.15 s delay and the 0.3 s dwell, so
    // only suppression can explain the missing peek.
    EXPECT_EQ(hover.poll(now + 1.0, inCrown(700)), Action::none);
    EXPECT_FALSE(hover.intentPending());

    EXPECT_EQ(hover.poll(now + 1.1, outside()), Action::none);
    now = openPeek(hover, now + 1.2);
    EXPECT_EQ(hover.poll(now + 0.01, inCrown(701)), Action::none);  // still over the crown
}

TEST(NotchHoverState, OpenPanelCollapsesThreeTenthsAfterThePointerLeaves) {
    NotchHoverState hover;
    hover.pointerOpened();
    EXPECT_EQ(hover.poll(1.0, panel(true)), Action::none);
    EXPECT_EQ(hover.poll(1.5, panel(false)), Action::none);
    // The leave timer runs from the first poll that finds the pointer outside: 1.5 + 0.3 = 1.8.
    EXPECT_EQ(hover.nextDeadline(), 1.8);
    EXPECT_EQ(hover.poll(1.7, panel(false)), Action::none);
    // Coming back stops the leave timer.
    EXPECT_EQ(hover.poll(1.75, panel(true)), Action::none);
    EXPECT_EQ(hover.nextDeadline(), std::nullopt);
    // Leaving again starts a full new delay from 2.0; nothing is carried over from the first
    // absence.
    EXPECT_EQ(hover.poll(2.0, panel(false)), Action::none);
    const double due = *hover.nextDeadline();
    EXPECT_EQ(hover.poll(due - 0.01, panel(false)), Action::none);
    EXPECT_EQ(hover.poll(due, panel(false)), Action::collapse);

    // The panel closed under the pointer: no hover-open until it leaves the crown.
    EXPECT_EQ(hover.poll(2.4, inCrown(700)), Action::none);
    EXPECT_EQ(hover.poll(3.0, inCrown(700)), Action::none);
    EXPECT_FALSE(hover.intentPending());
}

TEST(NotchHoverState, PinnedOrKeyboardPanelsStayOpen) {
    NotchHoverState pinned;
    pinned.pointerOpened();
    Poll away = panel(false);
    away.pinned = true;
    for (double at : {0.0, 0.5, 5.0})
        EXPECT_EQ(pinned.poll(at, away), Action::none);
    // With no deadline the owner has no reason to keep a timer for a pinned panel.
    EXPECT_EQ(pinned.nextDeadline(), std::nullopt);

    NotchHoverState keyboard;
    keyboard.openFromKeyboard();
    for (double at : {0.0, 0.5, 5.0})
        EXPECT_EQ(keyboard.poll(at, panel(false)), Action::none);

    // Typing in a panel opened by the pointer keeps it too, until focus moves elsewhere.
    NotchHoverState typed;
    typed.pointerOpened();
    EXPECT_EQ(typed.poll(0, panel(false)), Action::none);
    // Typing cancels the leave timer started at 0, which would have run out at 0.3, before the
    // next poll.
    typed.keyboardActivity();
    EXPECT_EQ(typed.poll(1, panel(false)), Action::none);
    typed.focusTransferred();
    // The delay is counted afresh from this poll, not from 0, so the collapse comes at 2.3.
    EXPECT_EQ(typed.poll(2, panel(false)), Action::none);
    EXPECT_EQ(typed.poll(2.3, panel(false)), Action::collapse);
}

TEST(NotchHoverState, KeyboardActivityMattersOnlyWhileOpen) {
    NotchHoverState hover;
    hover.keyboardActivity();
    // Comparing with a fresh state shows that stray typing leaves no mark that could hold the next
    // panel open.
    EXPECT_EQ(hover, NotchHoverState());
}

TEST(NotchHoverState, PanelClosedElsewhereSuppressesTheHoverUntilTheCrownIsLeft) {
    NotchHoverState hover;
    hover.pointerOpened();
    EXPECT_EQ(hover.poll(0, panel(true)), Action::none);
    EXPECT_EQ(hover.poll(0.1, inCrown(700)), Action::none);  // closed by a click
    // The closing was never announced; it is inferred from a poll without a panel following one
    // with an expanded panel.
    EXPECT_EQ(hover.poll(0.5, inCrown(700)), Action::none);
    EXPECT_FALSE(hover.intentPending());
    EXPECT_EQ(hover.poll(0.6, outside()), Action::none);
    EXPECT_EQ(hover.poll(0.7, inCrown(700)), Action::none);
    EXPECT_TRUE(hover.intentPending());
}

TEST(NotchHoverState, DidCollapseSuppressesUntilExit) {
    NotchHoverState hover;
    hover.didCollapse();
    EXPECT_EQ(hover.poll(0, inCrown(700)), Action::none);
    // A still pointer would have opened the peek by now, 0.2 s after arriving, had the collapse
    // not suppressed it.
    EXPECT_EQ(hover.poll(0.2, inCrown(700)), Action::none);
    EXPECT_FALSE(hover.intentPending());
}

TEST(NotchHoverState, NeverHoverOpensOverADirectControl) {
    NotchHoverState hover;
    Poll control = inCrown(700);
    control.insideDirectControl = true;
    // The control wins even though the poll is also inside the crown, and no intent is started, so
    // waiting past the dwell changes nothing.
    for (double at : {0.0, 0.15, 0.3, 1.0})
        EXPECT_EQ(hover.poll(at, control), Action::none);
    EXPECT_EQ(hover.nextDeadline(), std::nullopt);
}

TEST(NotchHoverState, GeometryChangeDropsThePendingIntent) {
    NotchHoverState hover;
    EXPECT_EQ(hover.poll(0, inCrown(700)), Action::none);
    hover.geometryChanged();
    EXPECT_EQ(hover.nextDeadline(), std::nullopt);
    EXPECT_EQ(hover.poll(0.15, inCrown(700)), Action::none);  // a fresh approach starts here
    // The new approach is timed from 0.15, giving 0.15 + 0.15. Had the old intent survived, the
    // poll above would have returned a peek.
    EXPECT_EQ(hover.nextDeadline(), 0.3);
}

TEST(NotchHoverState, ATimeThatIsNotANumberChangesNothing) {
    NotchHoverState hover;
    EXPECT_EQ(hover.poll(0, inCrown(700)), Action::none);
    const NotchHoverState before = hover;
    // NaN compares false with any number, so a stored one would upset later time checks. The whole
    // state is compared to show that nothing was recorded.
    EXPECT_EQ(hover.poll(qQNaN(), inCrown(700)), Action::none);
    EXPECT_EQ(hover, before);
}

}  // namespace
}  // namespace quillmoor
