/*
 * Checks the recording state that drives the record button, the placing of that button, the
 * fitting of video sizes, the elapsed-time text and the timelapse plan. Each of these is a plain
 * value computed from its inputs, so the tests are mostly tables of inputs and expected results.
 * The tables lean on limits, ties and non-finite numbers, where rounding or integer conversion
 * could go wrong.
 */
#include <climits>

#include <gtest/gtest.h>

#include <QtCore/QtNumeric>

#include "core/foundation/elapsed_format.h"
#include "core/recording/screen_recording_state.h"
#include "core/recording/timelapse_plan.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

TEST(ScreenRecordingState, WhatEachStateAllowsAndShows) {
    using S = ScreenRecordingState;
    // Starting can already be stopped, which cancels it, but stopping can be neither stopped nor
    // started again. Saved and failed offer the same action as idle, so a new recording can follow
    // either.
    const struct {
        S state;
        bool canStart, canStop, busy;
        QString title;
        const char* symbol;
    } cases[] = {
        {S::idle(), true, false, false, u"Record screen"_s, "record.circle"},
        {S::starting(), false, true, true, u"Cancel starting"_s, "xmark"},
        {S::recording(100), false, true, true, u"Stop recording"_s, "stop.fill"},
        {S::stopping(), false, false, true, u"Saving recording\u2026"_s, "hourglass"},
        {S::saved(QUrl::fromLocalFile(u"/tmp/a.mp4"_s), 3), true, false, false, u"Record screen"_s, "record.circle"},
        {S::failed(u"No permission"_s, std::nullopt, true), true, false, false, u"Record screen"_s, "record.circle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        EXPECT_EQ(c.state.canStart(), c.canStart);
        EXPECT_EQ(c.state.canStop(), c.canStop);
        EXPECT_EQ(c.state.isBusy(), c.busy);
        EXPECT_EQ(c.state.actionTitle(), c.title);
        EXPECT_EQ(c.state.symbol(), QString::fromLatin1(c.symbol));
    }
    EXPECT_EQ(S(), S::idle());
    const QUrl file = QUrl::fromLocalFile(u"/tmp/a.mp4"_s);
    // Equality covers the values a state carries, not just its kind: a note on a saved file or
    // another elapsed time makes two states differ.
    EXPECT_NE(S::saved(file, 3, u"Display went away"_s), S::saved(file, 3));
    EXPECT_EQ(S::saved(file, 3, u"x"_s), S::saved(file, 3, u"x"_s));
    EXPECT_NE(S::recording(1), S::recording(2));
    EXPECT_EQ(S::recording(1), S::recording(1));
}

// The square is 24 wide, ends 15 short of the right edge and is centred vertically. For the second
// crown, x is 100 + 50 - 15 - 24 = 111 and y is 10 + (40 - 24) / 2 = 18.
TEST(ScreenRecordingControl, SitsAtTheCrownsTrailingEdge) {
    EXPECT_EQ(ScreenRecordingControl::frame(QRectF(0, 0, 200, 32)), QRectF(161, 4, 24, 24));
    EXPECT_EQ(ScreenRecordingControl::frame(QRectF(100, 10, 50, 40)), QRectF(111, 18, 24, 24));
}

TEST(ScreenRecordingDimensions, FitsInsideUltraHdKeepingEvenSides) {
    // Sizes only shrink, by one factor for both sides, and each side is then cut down to an even
    // number. For 3456 × 2234 the factor is 2160 / 2234, which makes the width 3341.5 and then
    // 3340.
    const struct {
        double width, height;
        int w, h;
    } cases[] = {
        {3456, 2234, 3340, 2160}, {5120, 2880, 3840, 2160}, {3841, 2160, 3840, 2158}, {3840, 2160, 3840, 2160},
        {3024, 1964, 3024, 1964}, {3, 3, 2, 2},           {1919, 1080, 1918, 1080}, {100, 7680, 28, 2160},
    };
    for (const auto& c : cases) {
        const auto size = ScreenRecordingDimensions::fromPixels(c.width, c.height);
        ASSERT_TRUE(size) << c.width << "x" << c.height;
        EXPECT_EQ(*size, (ScreenRecordingDimensions{c.w, c.h})) << c.width << "x" << c.height;
    }
    // 1.9 and 1.0 would be cut down to an even side of 0, so they give no size, as do non-finite
    // sides.
    for (const auto& [w, h] : {std::pair{1.9, 100.0}, {100.0, 1.0}, {qQNaN(), 100.0}, {100.0, qInf()}})
        EXPECT_FALSE(ScreenRecordingDimensions::fromPixels(w, h)) << w << "x" << h;
}

TEST(ElapsedFormat, MinutesUnderAnHourThenHours) {
    // Fractions are dropped, so 3599.9 stays below the hour. Padding affects the minutes only and
    // leaves the hour as it is. Non-finite and negative times read as zero, while 1e30 is capped,
    // here at 2^62 seconds, before it becomes an integer.
    const struct {
        double seconds;
        bool pads;
        const char* text;
    } cases[] = {
        {75.9, false, "1:15"}, {75.9, true, "01:15"}, {0, false, "0:00"},      {0, true, "00:00"},
        {-5, false, "0:00"},   {qQNaN(), true, "00:00"}, {qInf(), false, "0:00"}, {3599.9, false, "59:59"},
        {3600, false, "1:00:00"}, {3725, true, "1:02:05"}, {1e30, false, "1281023894007607:45:04"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ElapsedFormat::text(c.seconds, c.pads, QLocale(QLocale::English)), QString::fromLatin1(c.text))
            << c.seconds;
}

TEST(TimelapsePlan, ClampsTheIntervalAndSnapsTheFrameRate) {
    // Intervals are held to 1 through 60, and a non-finite one becomes 2. Rates go to the nearest
    // of 12, 24 and 30, with ties going up: 18 is 6 away from both 12 and 24 and gives 24. The
    // extreme integers are there because a plain subtraction to find the distance would overflow.
    const struct {
        double interval;
        qint64 fps;
        double wantInterval;
        qint64 wantFps;
    } cases[] = {
        {0.5, 24, 1, 24},  {90, 24, 60, 24}, {qQNaN(), 24, 2, 24}, {-qInf(), 24, 2, 24}, {7.3, 15, 7.3, 12},
        {2, 17, 2, 12},    {2, 18, 2, 24},   {2, 26, 2, 24},       {2, 27, 2, 30},       {2, 100, 2, 30},
        {2, -1, 2, 12},    {2, INT_MIN, 2, 12}, {2, LLONG_MIN, 2, 12}, {2, LLONG_MAX, 2, 30},
    };
    for (const auto& c : cases) {
        const TimelapsePlan plan(c.interval, c.fps);
        EXPECT_EQ(plan.interval(), c.wantInterval) << c.interval;
        EXPECT_EQ(plan.framesPerSecond(), c.wantFps) << c.fps;
    }
    const TimelapsePlan standard(TimelapsePlan::defaultInterval, TimelapsePlan::defaultFrameRate);
    // An interval of 2 seconds played at 24 frames per second gives 2 × 24 = 48, and 96 frames
    // last 96 / 24 = 4 seconds.
    EXPECT_EQ(standard.speedUp(), 48);
    EXPECT_EQ(standard.outputDuration(96), 4);
    EXPECT_EQ(standard.outputDuration(-3), 0);
    EXPECT_EQ((TimelapseProgress{standard, 0}).projectedDuration(), 0);
    EXPECT_EQ((TimelapseProgress{standard, 48}).projectedDuration(), 2);

    EXPECT_EQ(screenRecordingModeFromRaw(u"timelapse"), ScreenRecordingMode::timelapse);
    EXPECT_EQ(screenRecordingModeFromRaw(u"Timelapse"), std::nullopt);
    EXPECT_EQ(toRaw(ScreenRecordingMode::video), u"video"_s);
}

}  // namespace
}  // namespace quillmoor
