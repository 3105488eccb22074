/*
 * Checks that NoiseSynth gives a repeatable sequence for a colour and a seed, and that the names
 * of the colours can be looked up. Samples are compared exactly, so a change in the order or
 * precision of the arithmetic fails here even if it could not be heard. A synth carries its whole
 * position in its own value: copies, single steps and rendered blocks must all move through the
 * same sequence.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/sounds/noise_synth.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// A braced list is evaluated from left to right, so the three calls fill the array in sequence.
// Arguments of an ordinary function call would have no such order.
std::array<float, 3> firstThree(NoiseColor color, quint64 seed) {
    NoiseSynth synth(color, seed);
    return {synth.next(), synth.next(), synth.next()};
}

TEST(NoiseSynth, ProducesTheExactSamplesOfEachColour) {
    struct Case {
        NoiseColor color;
        quint64 seed;
        std::array<float, 3> samples;
    };
    const QList<Case> cases{
        {NoiseColor::white, 1, {-0.21916497f, 0.17113721f, 0.22584611f}},
        {NoiseColor::pink, 1, {-0.07942118f, 0.015243829f, 0.086616755f}},
        {NoiseColor::brown, 1, {-0.027503053f, -0.005487736f, 0.022961339f}},
        {NoiseColor::white, 2, {0.061670065f, -0.15772551f, -0.03794545f}},
        // A seed of 0 runs as 1.
        {NoiseColor::white, 0, {-0.21916497f, 0.17113721f, 0.22584611f}},
        {NoiseColor::pink, 0, {-0.07942118f, 0.015243829f, 0.086616755f}},
    };
    for (const Case& c : cases) {
        // Exact: the samples are rounded to float step by step, never fused.
        EXPECT_EQ(firstThree(c.color, c.seed), c.samples) << toRaw(c.color).toStdString() << " seed " << c.seed;
    }
}

TEST(NoiseSynth, ACopyContinuesTheSameSequence) {
    for (NoiseColor color : kAllNoiseColors) {
        NoiseSynth synth(color, 0x9E3779B97F4A7C15ULL);
        // Moves away from the start first, so a copy that began again from the seed would be
        // noticed.
        for (int i = 0; i < 100; ++i)
            synth.next();
        NoiseSynth copy = synth;
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(copy.next(), synth.next()) << toRaw(color).toStdString() << " sample " << i;
        EXPECT_EQ(copy, synth);
        EXPECT_EQ(copy.color(), color);
    }
}

TEST(NoiseSynth, WhiteStaysWithinHalfAndTouchesItsLowerBound) {
    NoiseSynth synth(NoiseColor::white, 12345);
    // Both start at the far side of the range, so the first sample replaces them.
    float lowest = 1;
    float highest = -1;
    for (int i = 0; i < 200000; ++i) {
        const float sample = synth.next();
        lowest = std::min(lowest, sample);
        highest = std::max(highest, sample);
    }
    // The range is half open: -0.5 may occur, 0.5 may not. The two checks after these make sure
    // the samples come within 0.001 of both ends.
    EXPECT_GE(lowest, -0.5f);
    EXPECT_LT(highest, 0.5f);
    EXPECT_LT(lowest, -0.499f);
    EXPECT_GT(highest, 0.499f);
}

TEST(NoiseSynth, RenderWritesGainTimesTheSamples) {
    for (NoiseColor color : kAllNoiseColors) {
        NoiseSynth rendered(color, 7);
        NoiseSynth stepped(color, 7);
        // The value 42 exposes any slot that render() leaves unwritten.
        std::vector<float> buffer(513, 42.0f);
        rendered.render(buffer, 0.25f);
        for (float sample : buffer)
            EXPECT_EQ(sample, 0.25f * stepped.next());
        // Equal states show that rendering 513 samples took exactly 513 steps.
        EXPECT_EQ(rendered, stepped) << toRaw(color).toStdString();

        // An empty buffer must not advance the sequence.
        rendered.render(std::span<float>(), 1.0f);
        EXPECT_EQ(rendered, stepped);
    }
}

TEST(NoiseColor, TitlesSummariesAndRawValues) {
    // The loop indexes these rows by position, so they need the order of kAllNoiseColors and one
    // row for each colour.
    const QList<std::array<QString, 3>> expected{
        {u"white"_s, u"White"_s, u"Even hiss across every frequency. Masks speech best."_s},
        {u"pink"_s, u"Pink"_s, u"Softer, like steady rain. Easy to work beside."_s},
        {u"brown"_s, u"Brown"_s, u"Deep rumble, like a waterfall or a plane cabin."_s},
    };
    for (size_t i = 0; i < kAllNoiseColors.size(); ++i) {
        const NoiseColor color = kAllNoiseColors[i];
        EXPECT_EQ(toRaw(color), expected[qsizetype(i)][0]);
        EXPECT_EQ(title(color), expected[qsizetype(i)][1]);
        EXPECT_EQ(summary(color), expected[qsizetype(i)][2]);
        EXPECT_EQ(noiseColorFromRaw(expected[qsizetype(i)][0]), color);
    }
    // The lookup takes exact raw values, so the title "Pink" is not found.
    EXPECT_EQ(noiseColorFromRaw(u"Pink"), std::nullopt);
    EXPECT_EQ(noiseColorFromRaw(u""), std::nullopt);
}

}  // namespace
}  // namespace quillmoor
