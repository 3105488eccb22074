/*
 * Checks how a screen's frame, top inset and the widths of the free areas beside a camera housing
 * become the placement that the panel and crown hang from. One test runs a table of readings
 * through NotchPlacement::make; the other carries its results on into panelFrame and crownFrame.
 * Readings that cannot describe a housing must give default sizes centred on the screen.
 */
#include <gtest/gtest.h>

#include <QtCore/QtNumeric>

#include "core/panel/notch_placement.h"

namespace quillmoor {
namespace {

// The housing is the gap between the two areas: 600 on the left and 700 on the right of 1512 leave
// 600 to 812, which is 212 wide with its centre at 706. An unusable inset discards the areas too
// and gives 184 by 32. A usable inset stays as the crown height even when an area is unusable or
// no gap is left (756 + 756 = 1512).
TEST(NotchPlacement, HousingGeometryFromTheScreen) {
    const QRectF laptop(0, 0, 1512, 982);
    const struct {
        const char* name;
        QRectF frame;
        double inset;
        std::optional<double> left;
        std::optional<double> right;
        double cameraWidth;
        double crownHeight;
        double centerX;
    } cases[] = {
        // Linux screens report neither an inset nor the areas beside a housing.
        {"no housing", laptop, 0, std::nullopt, std::nullopt, 184, 32, 756},
        {"no housing on a second screen", QRectF(1512, -200, 2560, 1440), 0, std::nullopt, std::nullopt, 184, 32,
         2792},
        {"an inset that is not a number", laptop, qQNaN(), 650, 650, 184, 32, 756},
        {"a negative inset", laptop, -4, 650, 650, 184, 32, 756},
        {"an infinite inset", laptop, qInf(), 650, 650, 184, 32, 756},
        {"housing between the menu-bar areas", laptop, 38, 650, 650, 212, 38, 756},
        {"housing on a shifted screen", QRectF(100, 0, 1512, 982), 38, 650, 650, 212, 38, 856},
        {"off-centre housing", laptop, 38, 600, 700, 212, 38, 706},
        {"areas as wide as the screen", laptop, 38, 756, 756, 184, 38, 756},
        {"one area missing", laptop, 38, 650, std::nullopt, 184, 38, 756},
        {"an empty area", laptop, 38, 650, 0.0, 184, 38, 756},
        {"an area that is not a number", laptop, 38, qQNaN(), 650, 184, 38, 756},
    };
    for (const auto& c : cases) {
        const NotchPlacement placement = NotchPlacement::make(c.frame, c.inset, c.left, c.right);
        EXPECT_EQ(placement.screenFrame, c.frame) << c.name;
        EXPECT_EQ(placement.cameraWidth, c.cameraWidth) << c.name;
        EXPECT_EQ(placement.crownHeight, c.crownHeight) << c.name;
        EXPECT_EQ(placement.centerX, c.centerX) << c.name;
    }
}

TEST(NotchPlacement, PanelAndCrownHangFromTheTopEdgeCentredOnTheHousing) {
    // The centre is 706, so the panel starts at 706 - 200 = 506 and the crown at 706 - 130 = 576.
    const NotchPlacement notch = NotchPlacement::make(QRectF(0, 0, 1512, 982), 38, 600, 700);
    EXPECT_EQ(notch.panelFrame(400, 300), QRectF(506, 0, 400, 300));
    EXPECT_EQ(notch.crownFrame(260), QRectF(576, 0, 260, 38));

    // A screen left of and above the origin: the centre is -1920 + 960 = -960 and the top edge is
    // -1080, not 0.
    const NotchPlacement plain = NotchPlacement::make(QRectF(-1920, -1080, 1920, 1080), 0, std::nullopt, std::nullopt);
    EXPECT_EQ(plain.panelFrame(400, 300), QRectF(-1160, -1080, 400, 300));
    EXPECT_EQ(plain.crownFrame(184), QRectF(-1052, -1080, 184, 32));
}

}  // namespace
}  // namespace quillmoor
