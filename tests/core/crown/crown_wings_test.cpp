/*
 * Pins down the widths, numeral styles and clock figures expected from three pure factories:
 * CrownWingLayout, CrownBadgeLayout and FocusWing. The layout tests are tables of measured text
 * widths and the resulting layout, with odd measurements (negative, NaN, infinite) beside the
 * ordinary ones. The clock tests start a FocusTimer at a fixed base time and ask FocusWing::make
 * for the wing at later moments. Time is passed in as a plain number, so no test waits for a real
 * clock.
 */
#include <limits>

#include <gtest/gtest.h>

#include <QtCore/QtNumeric>

#include "core/crown/crown_wings.h"
#include "core/focus/focus_timer.h"

namespace quillmoor::crown_wings_test {
namespace {

using Numbers = QList<std::optional<double>>;
using Numerals = CrownBadgeLayout::Numerals;
using Count = FocusWing::Count;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double t = 1'700'000'000;

// The expected widths add up from fixed parts: 36 for the first glyph, 20 for each further one,
// and 4 plus its own width for a number. Numbers stay while the total is at most 88. Widths 20 and
// 4 give 56 + 24 + 8 = 88 and fit; 20 and 14 give 98, so the numbers go and the bare 56 remains.
// The limit drops numbers but does not cap glyphs: four of them still report 96.
TEST(CrownWingLayout, NumbersShowOnlyWhileTheWingStaysNarrowEnough) {
    const struct {
        const char* name;
        Numbers numbers;
        CrownWingLayout expected;
    } cases[] = {
        {"no glyphs", {}, {0, false}},
        {"one glyph without a number", {std::nullopt}, {36, true}},
        {"one glyph with a number", {12.0}, {52, true}},
        {"two numbers that fit", {10.0, 6.0}, {80, true}},
        {"two numbers that do not fit", {20.0, 14.0}, {56, false}},
        {"exactly the maximum", {20.0, 4.0}, {88, true}},
        {"a mix", {std::nullopt, 30.0}, {56, false}},
        {"four glyphs exceed the maximum already", {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
         {96, false}},
        {"a negative measurement counts as empty", {-50.0}, {40, true}},
        {"a number that is not a number never fits", {qQNaN()}, {36, false}},
        {"an infinite number never fits", {kInf}, {36, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CrownWingLayout::forNumbers(c.numbers), c.expected) << c.name;
}

// Clamping runs from 0 to 88. NaN has to be handled on its own, because it compares false with
// both bounds; it becomes 0, while infinity becomes 88.
TEST(CrownWingLayout, ContentWidthIsClampedAndNeverShowsNumbers) {
    const struct {
        double content;
        double width;
    } cases[] = {{40, 40}, {88, 88}, {120, 88}, {-5, 0}, {qQNaN(), 0}, {kInf, 88}};
    for (const auto& c : cases)
        EXPECT_EQ(CrownWingLayout::forContentWidth(c.content), (CrownWingLayout{c.width, false})) << c.content;
}

// A numeral cell is its text plus 10, at least 24 wide; a glyph cell is 18. Cells are 6 apart on a
// base of 22, and the safety mark adds 20. For widths 40 and 10 the full form needs 22 + 50 + 6 +
// 24 = 102, over the limit of 88, so the abbreviations 20 and 10 are used: 22 + 30 + 6 + 24 = 82.
// The fallback cell is added after the choice, and the result is then capped at 88.
TEST(CrownBadgeLayout, ChoosesFullThenAbbreviatedThenGlyphs) {
    const struct {
        const char* name;
        QList<double> numbers;
        QList<double> abbreviated;
        bool safetyMark;
        bool fallback;
        CrownBadgeLayout expected;
    } cases[] = {
        {"nothing", {}, {}, false, false, {Numerals::full, {}, 22}},
        {"only the fallback cell", {}, {}, false, true, {Numerals::full, {}, 46}},
        {"safety mark", {}, {}, true, false, {Numerals::full, {}, 42}},
        {"one small count", {5}, {5}, false, false, {Numerals::full, {24}, 46}},
        {"two counts", {20, 14}, {20, 14}, false, false, {Numerals::full, {30, 24}, 82}},
        {"abbreviated",
         {40, 10},
         {20, 10},
         false,
         false,
         {Numerals::abbreviated, {30, 24}, 82}},
        {"glyphs", {30, 30, 30}, {20, 20, 20}, false, false, {Numerals::glyphs, {18, 18, 18}, 88}},
        {"the safety mark pushes to glyphs", {20, 14}, {20, 14}, true, false, {Numerals::glyphs, {18, 18}, 84}},
        {"fallback is capped and does not change the choice",
         {20, 14},
         {20, 14},
         false,
         true,
         {Numerals::full, {30, 24}, 88}},
        {"abbreviations must cover every badge", {40, 10}, {20}, false, false, {Numerals::glyphs, {18, 18}, 64}},
        {"a count that is not a number", {qQNaN()}, {6}, false, false, {Numerals::abbreviated, {24}, 46}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CrownBadgeLayout::make(c.numbers, c.abbreviated, c.safetyMark, c.fallback), c.expected) << c.name;
}

TEST(FocusWing, AbsentWhileEveryClockIsIdle) {
    EXPECT_EQ(FocusWing::make(FocusTimer(), t), std::nullopt);
}

// Remaining time is rounded up before the unit is chosen. With 59.5 s left it becomes 60 and still
// reads as one minute; with 59 s left it switches to seconds. Past the end the count stays at 0
// and the wing still reports running.
TEST(FocusWing, CountDownShowsRoundedUpMinutesThenSeconds) {
    FocusTimer timer;  // 25-minute focus phases
    timer.start(FocusMode::pomodoro, t);
    const struct {
        double at;
        Count count;
    } cases[] = {
        {t, Count::minutes(25)},         {t + 1500 - 125, Count::minutes(3)},
        {t + 1500 - 60, Count::minutes(1)}, {t + 1500 - 59.5, Count::minutes(1)},
        {t + 1500 - 59, Count::seconds(59)}, {t + 1500 - 30, Count::seconds(30)},
        {t + 1500 - 0.2, Count::seconds(1)}, {t + 2000, Count::seconds(0)},
    };
    for (const auto& c : cases) {
        const auto wing = FocusWing::make(timer, c.at);
        ASSERT_TRUE(wing.has_value());
        EXPECT_EQ(wing->count, c.count) << c.at - t;
        EXPECT_TRUE(wing->running);
    }
    EXPECT_EQ(FocusWing::make(timer, t)->progress, 0);
    EXPECT_DOUBLE_EQ(FocusWing::make(timer, t + 750)->progress, 0.5);
}

// Elapsed time is rounded down, the opposite of a countdown: 179.9 s is still two minutes. A
// stopwatch has no end to measure against, so its progress stays 0.
TEST(FocusWing, StopwatchShowsTruncatedSecondsThenWholeMinutes) {
    FocusTimer timer;
    timer.start(FocusMode::stopwatch, t);
    const struct {
        double at;
        Count count;
    } cases[] = {
        {t, Count::seconds(0)},          {t + 59.9, Count::seconds(59)}, {t + 60, Count::minutes(1)},
        {t + 61, Count::minutes(1)},     {t + 179.9, Count::minutes(2)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FocusWing::make(timer, c.at)->count, c.count) << c.at - t;
    EXPECT_EQ(FocusWing::make(timer, t + 61)->progress, 0);
}

TEST(FocusWing, FeaturesTheRunningClockAndReportsPause) {
    FocusTimer timer;
    timer.start(FocusMode::timer, t);  // five minutes
    // Pausing after 100 of 300 seconds freezes 200, which rounds up to four minutes. The wing is
    // read at t + 500, when an unpaused timer would already have run out.
    timer.pause(FocusMode::timer, t + 100);
    auto wing = FocusWing::make(timer, t + 500);
    ASSERT_TRUE(wing.has_value());
    EXPECT_FALSE(wing->running);
    EXPECT_EQ(wing->count, Count::minutes(4));

    // The paused timer still exists here, so this shows that a running clock takes precedence over
    // a paused one.
    timer.start(FocusMode::stopwatch, t + 500);
    wing = FocusWing::make(timer, t + 530);
    EXPECT_TRUE(wing->running);
    EXPECT_EQ(wing->count, Count::seconds(30));
}

// At an infinite time the elapsed seconds are infinite too and cannot become a whole count, so no
// wing is expected instead of a meaningless number.
TEST(FocusWing, ATimeWithoutAFigureGivesNoWing) {
    FocusTimer timer;
    timer.start(FocusMode::stopwatch, t);
    EXPECT_EQ(FocusWing::make(timer, kInf), std::nullopt);
}

}  // namespace
}  // namespace quillmoor::crown_wings_test
