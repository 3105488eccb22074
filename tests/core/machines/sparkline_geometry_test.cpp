/*
 * Checks the two steps that turn a machine's readings into the points of a small line chart. The
 * first drops values that are not finite and keeps the latest 180; the second spreads what it is
 * given over an area with an inset of 2 on each side, with y growing downwards. The last test runs
 * both in that order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/machines/sparkline_geometry.h"

using namespace quillmoor;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(SparklineGeometry, KeepsOnlyTheLastHundredAndEightyFiniteReadings) {
    EXPECT_TRUE(SparklineGeometry::readings({}).isEmpty());
    EXPECT_TRUE(SparklineGeometry::readings({kNaN, kInf, -kInf}).isEmpty());
    EXPECT_EQ(SparklineGeometry::readings({3, kNaN, 5}), (QList<double>{3, 5}));

    QList<double> many;
    for (int i = 0; i < 250; ++i)
        many.append(i);
    // Of 251 entries 250 are finite, and the last 180 of those run from 250 - 180 = 70 to 249.
    many.insert(200, kNaN);  // dropped before the cut, so it does not cost a reading
    const QList<double> kept = SparklineGeometry::readings(many);
    ASSERT_EQ(kept.size(), 180);
    EXPECT_EQ(kept.first(), 70);
    EXPECT_EQ(kept.last(), 249);
}

struct PointCase {
    const char* name;
    QList<double> readings;
    QSizeF size;
    std::optional<double> ceiling;
    QList<QPointF> expected;
};

TEST(SparklineGeometry, PlacesReadingsInsideTheInsets) {
    const double h = 70;
    // The insets at top and bottom take 2 each, leaving 66 for the curve. A reading of 50 against
    // 100 lies at 70 - 2 - 33 = 35.
    const double H = h - 4;
    // Without a ceiling, 10 and 20 give a top of 22, and all zeros give 1, which avoids dividing
    // by zero. Three points across 200 are 98 apart: 2, 100, 198. In the 3 by 3 area the insets
    // exceed the size, so the span is held at 0 and the points coincide.
    const PointCase cases[] = {
        {"no readings", {}, {200, h}, 100, {}},
        {"one reading sits at the left", {50}, {200, h}, 100, {{2, h - 2 - H * 0.5}}},
        {"first and last span the width", {3, 5}, {200, h}, 100, {{2, h - 2 - H * 0.03}, {198, h - 2 - H * 0.05}}},
        {"above the ceiling is the top, below zero the bottom", {130, -5}, {200, h}, 100, {{2, 2}, {198, h - 2}}},
        {"zeros against a top of 1 lie on the bottom", {0, 0, 0}, {200, h}, std::nullopt,
         {{2, h - 2}, {100, h - 2}, {198, h - 2}}},
        {"without a ceiling the top is 1.1 times the largest", {10, 20}, {200, h}, std::nullopt,
         {{2, h - 2 - H * 10 / 22}, {198, h - 2 - H * 20 / 22}}},
        {"a tiny area puts every point at (2, 1)", {1, 5, 9}, {3, 3}, 10, {{2, 1}, {2, 1}, {2, 1}}},
        {"a NaN reading lies on the bottom", {kNaN, 10}, {200, h}, 10, {{2, h - 2}, {198, 2}}},
    };
    for (const PointCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QPointF> points = SparklineGeometry::normalized(c.readings, c.size, c.ceiling);
        ASSERT_EQ(points.size(), c.expected.size());
        for (qsizetype i = 0; i < points.size(); ++i) {
            EXPECT_NEAR(points.at(i).x(), c.expected.at(i).x(), 1e-9) << i;
            EXPECT_NEAR(points.at(i).y(), c.expected.at(i).y(), 1e-9) << i;
        }
    }
}

TEST(SparklineGeometry, TheOldestOfTwoHundredFiftyReadingsIsDrawnAtTheLeftEdge) {
    QList<double> values;
    for (int i = 0; i < 250; ++i)
        values.append(i);
    const QList<QPointF> points =
        SparklineGeometry::normalized(SparklineGeometry::readings(values), {362, 70}, std::nullopt);
    ASSERT_EQ(points.size(), 180);
    EXPECT_EQ(points.first().x(), 2);
    // 180 points make 179 gaps over a width of 358, so each step is 2 and the last point lands on
    // 360.
    EXPECT_NEAR(points.last().x(), 360, 1e-9);
    // The largest reading sits at 1/1.1 of the height: 68 - 60 = 8.
    EXPECT_NEAR(points.last().y(), 70 - 2 - 66 * 249 / (1.1 * 249), 1e-9);
}

}  // namespace
