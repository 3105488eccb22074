/*
 * Drives the countdown of a visible notice with hand-picked times. The time left runs down while
 * the notice is visible and nothing holds it, and a pause books the time used so far into
 * remaining. The tests pass the current second to each call that needs it, so no real waiting is
 * involved.
 */
#include <gtest/gtest.h>

#include "core/crown/visible_notice_dwell.h"

namespace quillmoor::visible_notice_dwell_test {
namespace {

using Hold = VisibleNoticeDwell::Hold;

TEST(VisibleNoticeDwell, StartsPausedAndRejectsNegativeLengths) {
    EXPECT_EQ(VisibleNoticeDwell(4).remaining, 4);
    EXPECT_FALSE(VisibleNoticeDwell(4).isRunning());
    EXPECT_EQ(VisibleNoticeDwell(-3).remaining, 0);
    EXPECT_EQ(VisibleNoticeDwell(qQNaN()).remaining, 0);
}

TEST(VisibleNoticeDwell, CountsOnlyWhileVisibleAndUnheld) {
    VisibleNoticeDwell dwell(4);
    EXPECT_EQ(dwell.secondsRemaining(50), 4);
    dwell.setVisible(true, 10);
    EXPECT_EQ(dwell.secondsRemaining(11), 3);
    dwell.setVisible(false, 11);
    EXPECT_EQ(dwell.secondsRemaining(100), 3);
    dwell.setVisible(true, 100);
    // Half a second has run since 100, so 3 drops to 2.5 and stays there until both holds are
    // gone.
    dwell.setHeld(true, Hold::pointer, 100.5);
    dwell.setHeld(true, Hold::voiceOver, 101);
    dwell.setHeld(false, Hold::pointer, 200);
    EXPECT_FALSE(dwell.isRunning());  // VoiceOver still holds it
    EXPECT_EQ(dwell.secondsRemaining(300), 2.5);
    dwell.setHeld(false, Hold::voiceOver, 300);
    EXPECT_TRUE(dwell.isRunning());
    EXPECT_EQ(dwell.secondsRemaining(301), 1.5);
}

TEST(VisibleNoticeDwell, ReleasingTheLastHoldLeavesAtLeastTwoSeconds) {
    VisibleNoticeDwell dwell(4);
    dwell.setVisible(true, 0);
    dwell.setHeld(true, Hold::pointer, 3.5);
    // At 3.5 just 0.5 s was left, so the release lifts it to afterPause.
    dwell.setHeld(false, Hold::pointer, 9);
    EXPECT_EQ(dwell.remaining, VisibleNoticeDwell::afterPause);
    // Removing a hold that was never there is no release.
    VisibleNoticeDwell unheld(4);
    unheld.setVisible(true, 0);
    unheld.setHeld(false, Hold::voiceOver, 3.5);
    EXPECT_EQ(unheld.remaining, 0.5);
}

TEST(VisibleNoticeDwell, ExtendOnlyRaisesTheRemainingTime) {
    VisibleNoticeDwell dwell(4);
    dwell.setVisible(true, 0);
    // At 2 the countdown has 2 s left, so it rises to 3 and restarts from there; at 3 it again has
    // 2 left, more than the 1 asked for.
    dwell.extend(3, 2);
    EXPECT_EQ(dwell.remaining, 3);
    EXPECT_EQ(dwell.runningSince, 2);
    dwell.extend(1, 3);
    EXPECT_EQ(dwell.remaining, 2);
}

TEST(VisibleNoticeDwell, ClockGoingBackBooksNothing) {
    VisibleNoticeDwell dwell(4);
    dwell.setVisible(true, 10);
    // A time before the start counts as zero elapsed, not as negative time that would lengthen the
    // notice.
    EXPECT_EQ(dwell.secondsRemaining(5), 4);
    dwell.setVisible(false, 5);
    EXPECT_EQ(dwell.remaining, 4);
    EXPECT_EQ(VisibleNoticeDwell(4).secondsRemaining(1e9), 4);
}

}  // namespace
}  // namespace quillmoor::visible_notice_dwell_test
