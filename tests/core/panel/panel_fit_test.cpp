/*
 * Checks how a panel's height follows its measured content between 200 and a cap taken from the
 * screen. PanelFit holds the height in use, the height the content wants, the cap and the last
 * shrink, and the tests drive it with screen changes, measurements and open or close events. Times
 * are passed in as plain numbers, so the settling and grace periods are tested without waiting.
 */
#include <gtest/gtest.h>

#include <QtCore/QtNumeric>

#include "core/panel/panel_fit.h"

namespace quillmoor {
namespace {

TEST(PanelFit, StartsAtTheMinimumUnderTheLargestCap) {
    const PanelFit fit;
    EXPECT_EQ(fit.height(), 200);
    EXPECT_EQ(fit.cap(), 560);
    EXPECT_EQ(fit.desired(), 200);
    EXPECT_FALSE(fit.isOpen());
    EXPECT_EQ(fit.shrink(), std::nullopt);
    EXPECT_EQ(PanelFit::screenShare, 0.6);
}

// The share is rounded down and then bounded: 901 gives 540.6, so 540, while 1000 gives 600 and is
// held at 560. A height that is not finite counts as no limit from the screen and gives the
// largest cap.
TEST(PanelFit, CapIsSixTenthsOfTheScreenWithinTheBounds) {
    const struct {
        double visible;
        double cap;
    } cases[] = {
        {900, 540}, {1000, 560}, {300, 200}, {901, 540}, {0, 200}, {-100, 200}, {qQNaN(), 560}, {qInf(), 560},
    };
    for (const auto& c : cases) {
        PanelFit fit;
        fit.setScreen(c.visible);
        EXPECT_EQ(fit.cap(), c.cap) << c.visible;
    }
}

TEST(PanelFit, SmallerScreenLowersTheHeightAndTheDesiredHeight) {
    PanelFit fit;
    fit.measured(1000, 0);  // closed: taken at once, up to the cap
    EXPECT_EQ(fit.height(), 560);
    fit.setScreen(900);
    EXPECT_EQ(fit.height(), 540);
    EXPECT_EQ(fit.desired(), 540);
    fit.setScreen(2000);  // a larger screen does not grow it back by itself
    EXPECT_EQ(fit.height(), 540);
}

// Rounding goes up so that content is not clipped by a fraction of a point, and the bounds apply
// as well: 480.1 becomes 481, 123.2 becomes 200.
TEST(PanelFit, MeasurementsRoundUpWithinTheBounds) {
    const struct {
        double measured;
        double height;
    } cases[] = {{123.2, 200}, {480.1, 481}, {480, 480}, {559.01, 560}, {9000, 560}, {-3, 200}, {qInf(), 560}};
    for (const auto& c : cases) {
        PanelFit fit;
        fit.measured(c.measured, 0);
        EXPECT_EQ(fit.height(), c.height) << c.measured;
        EXPECT_EQ(fit.desired(), c.height) << c.measured;
    }

    PanelFit fit;
    fit.measured(300, 0);
    // A measurement that is not a number is dropped, so the earlier 300 stays.
    fit.measured(qQNaN(), 0);
    EXPECT_EQ(fit.height(), 300);
    EXPECT_EQ(fit.desired(), 300);
}

TEST(PanelFit, OpenPanelShrinksOnlyWhileSettling) {
    PanelFit fit;
    fit.measured(500, 0);
    fit.opened(10.0);
    EXPECT_EQ(fit.height(), 500);

    // Only 0.2 after opening, so the smaller height is taken and the old one is recorded with the
    // time of the change.
    fit.measured(300, 10.2);  // settling
    EXPECT_EQ(fit.height(), 300);
    EXPECT_EQ(fit.shrink(), (PanelFit::Shrink{500, 10.2}));
    // The hit area keeps the old height until the grace has passed.
    EXPECT_EQ(fit.pointerHeight(10.3), 500);
    EXPECT_EQ(fit.pointerHeight(10.5), 300);

    PanelFit settled;
    settled.measured(500, 0);
    settled.opened(10.0);
    // At 0.4 after opening the settling time is over: the wish for 300 is kept in desired() while
    // the visible height stays at 500.
    settled.measured(300, 10.4);
    EXPECT_EQ(settled.height(), 500);
    EXPECT_EQ(settled.desired(), 300);
    settled.measured(520, 11);  // but it still grows
    EXPECT_EQ(settled.height(), 520);
    EXPECT_EQ(settled.pointerHeight(11), 520);
}

TEST(PanelFit, GrowingWhileSettlingRecordsNoShrink) {
    PanelFit fit;
    fit.opened(10.0);
    fit.measured(450, 10.1);
    EXPECT_EQ(fit.height(), 450);
    EXPECT_EQ(fit.shrink(), std::nullopt);
    EXPECT_EQ(fit.pointerHeight(10.1), 450);
}

TEST(PanelFit, ClosedPanelTakesEveryMeasurementAndReopensAtIt) {
    PanelFit fit;
    fit.measured(500, 0);
    fit.opened(10.0);
    fit.closed();
    EXPECT_EQ(fit.height(), 500);  // kept on close
    fit.measured(250, 20);
    EXPECT_EQ(fit.height(), 250);
    fit.measured(400, 20.1);
    EXPECT_EQ(fit.height(), 400);

    fit.opened(30.0);
    EXPECT_EQ(fit.height(), 400);
    EXPECT_EQ(fit.shrink(), std::nullopt);
}

TEST(PanelFit, OpeningForgetsAnEarlierShrink) {
    PanelFit fit;
    fit.measured(500, 0);
    fit.opened(10.0);
    fit.measured(300, 10.1);
    ASSERT_TRUE(fit.shrink().has_value());
    fit.closed();
    // Reopening comes 0.1 after the shrink, when the grace would still report 500; the 300 below
    // shows that the record was cleared.
    fit.opened(10.2);
    EXPECT_EQ(fit.shrink(), std::nullopt);
    EXPECT_EQ(fit.pointerHeight(10.2), 300);
}

}  // namespace
}  // namespace quillmoor
