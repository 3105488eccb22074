/*
 * Checks the two gesture recognisers that turn a stream of scroll deltas and phases into single
 * steps. Both add up deltas from a began event, fire once when the sum reaches 70 points, and then
 * stay quiet until the next gesture. PanelSwipe first has to settle on a direction, while
 * DownSwipe follows one axis only. Ending phases discard the gesture, so the order of the phases
 * matters as much as the distances.
 */
#include <gtest/gtest.h>

#include <QtCore/QtNumeric>

#include "core/panel/panel_swipe.h"

namespace quillmoor {
namespace {

using Phase = PanelSwipe::Phase;

TEST(PanelSwipe, SidewaysGestureStepsOnceAfterSeventyPoints) {
    PanelSwipe swipe;
    EXPECT_EQ(swipe.track(-8, 1, Phase::began), std::nullopt);  // below 12: undecided
    EXPECT_FALSE(swipe.consuming());
    // The sums are now -14 and 2, past the 12 points needed to decide, and 14 is more than 1.5
    // times 2.
    EXPECT_EQ(swipe.track(-6, 1, Phase::changed), std::nullopt);  // horizontal now
    EXPECT_TRUE(swipe.consuming());
    EXPECT_EQ(swipe.track(-40, 0, Phase::changed), std::nullopt);   // -54
    EXPECT_EQ(swipe.track(-16, 0, Phase::changed), 1);              // -70: next module
    EXPECT_EQ(swipe.track(-100, 0, Phase::changed), std::nullopt);  // one step per gesture
    // Swinging back to the right does not fire the opposite step; the gesture has used up its one
    // step but still consumes events.
    EXPECT_EQ(swipe.track(200, 0, Phase::changed), std::nullopt);
    EXPECT_TRUE(swipe.consuming());

    EXPECT_EQ(swipe.track(0, 0, Phase::ended), std::nullopt);
    EXPECT_FALSE(swipe.active());
    EXPECT_EQ(swipe.track(-90, 0, Phase::momentum), std::nullopt);
    EXPECT_EQ(swipe.track(-90, 0, Phase::changed), std::nullopt);  // gesture is over

    EXPECT_EQ(swipe.track(30, 0, Phase::began), std::nullopt);
    EXPECT_EQ(swipe.track(40, 0, Phase::changed), -1);  // to the right: previous module
}

TEST(PanelSwipe, MostlyVerticalGestureNeverSteps) {
    PanelSwipe swipe;
    // The sideways sum must exceed 1.5 times the vertical one: 1.5 x 9 = 13.5. The decision then
    // holds for the whole gesture, so the 500 sideways points that follow change nothing.
    EXPECT_EQ(swipe.track(13, 9, Phase::began), std::nullopt);  // 13 is not more than 13.5
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(swipe.track(50, 0, Phase::changed), std::nullopt);
    EXPECT_FALSE(swipe.consuming());
}

TEST(PanelSwipe, ChangesWithoutABeganProduceNothing) {
    PanelSwipe swipe;
    EXPECT_EQ(swipe.track(-80, 0, Phase::changed), std::nullopt);
    // The stray delta is not even added up; otherwise it would count towards a later gesture.
    EXPECT_EQ(swipe, PanelSwipe());
}

TEST(PanelSwipe, CancelledAndUnphasedEventsEndTheGesture) {
    for (Phase end : {Phase::cancelled, Phase::unphased}) {
        PanelSwipe swipe;
        swipe.track(-30, 0, Phase::began);
        EXPECT_TRUE(swipe.consuming());
        // The delta of the ending event is dropped: -30 - 80 would be well past the 70 points.
        EXPECT_EQ(swipe.track(-80, 0, end), std::nullopt);
        EXPECT_EQ(swipe, PanelSwipe());
        EXPECT_EQ(swipe.track(-80, 0, Phase::changed), std::nullopt);
    }
}

TEST(PanelSwipe, NonFiniteDeltasAreIgnored) {
    PanelSwipe swipe;
    swipe.track(-20, 0, Phase::began);
    EXPECT_EQ(swipe.track(qQNaN(), 0, Phase::changed), std::nullopt);
    // One bad axis discards the whole event, so the valid -10 is not added and x stays at -20. The
    // next -50 then reaches exactly -70.
    EXPECT_EQ(swipe.track(-10, qInf(), Phase::changed), std::nullopt);
    EXPECT_EQ(swipe.x(), -20);
    EXPECT_EQ(swipe.track(-50, 0, Phase::changed), 1);
}

TEST(PanelSwipe, ResetRestoresTheInitialState) {
    PanelSwipe swipe;
    // A single large event can both settle the direction and fire.
    swipe.track(-80, 0, Phase::began);
    ASSERT_TRUE(swipe.fired());
    swipe.reset();
    EXPECT_EQ(swipe, PanelSwipe());
}

TEST(DownSwipe, FiresOncePerGestureAtMinusSeventy) {
    DownSwipe swipe;
    EXPECT_FALSE(swipe.track(-30, Phase::began));
    EXPECT_FALSE(swipe.track(-39, Phase::changed));  // -69
    EXPECT_TRUE(swipe.track(-2, Phase::changed));    // -71
    EXPECT_FALSE(swipe.track(-50, Phase::changed));
    EXPECT_FALSE(swipe.track(0, Phase::ended));
    EXPECT_FALSE(swipe.track(-100, Phase::momentum));
    EXPECT_FALSE(swipe.track(-100, Phase::changed));
    // The next gesture arms it again.
    EXPECT_TRUE(swipe.track(-70, Phase::began));
}

TEST(DownSwipe, UpwardOrBrokenGesturesNeverFire) {
    DownSwipe up;
    up.track(40, Phase::began);
    // The upward 40 counts against the later movement, 40 - 100 = -60, so the threshold is not
    // reached.
    EXPECT_FALSE(up.track(-100, Phase::changed));  // sum -60
    EXPECT_FALSE(up.track(qQNaN(), Phase::changed));
    EXPECT_EQ(up.y(), -60);

    for (Phase end : {Phase::cancelled, Phase::unphased}) {
        DownSwipe swipe;
        swipe.track(-60, Phase::began);
        // Added up, the two deltas would be -120; the ending phase wins over the distance.
        EXPECT_FALSE(swipe.track(-60, end));
        EXPECT_EQ(swipe, DownSwipe());
        EXPECT_FALSE(swipe.track(-80, Phase::changed));
    }
}

}  // namespace
}  // namespace quillmoor
