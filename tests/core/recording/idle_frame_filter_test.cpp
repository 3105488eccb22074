/*
 * Checks how grey-level thumbnails are sized, built and compared, and how a filter uses that
 * comparison to drop frames that barely change. The filter holds the last kept frame as its
 * reference, so the order of the admit calls in a test decides each result.
 */
#include <gtest/gtest.h>

#include "core/recording/idle_frame_filter.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// The optional is dereferenced unchecked, so callers must pass positive sides.
LumaThumbnail filled(int height, unsigned char level, int width = LumaThumbnail::standardWidth) {
    return *LumaThumbnail::make(width, height, QByteArray(qsizetype(width) * height, char(level)));
}

// A thumbnail whose pixels differ from all-zero by `sum` grey levels in total.
LumaThumbnail withSum(int height, qint64 sum) {
    QByteArray pixels(qsizetype(LumaThumbnail::standardWidth) * height, '\0');
    // Fills pixels up to 255 from the front until the sum is spent: 3264 becomes twelve pixels of
    // 255 and one of 204. A sum above 255 per pixel would be cut short.
    for (qsizetype i = 0; i < pixels.size() && sum > 0; ++i) {
        const int level = int(std::min<qint64>(sum, 255));
        pixels[i] = char(level);
        sum -= level;
    }
    return *LumaThumbnail::make(LumaThumbnail::standardWidth, height, pixels);
}

TEST(LumaThumbnail, HeightsAndShapes) {
    // Rows are 64 × height / width, rounded, and at least 1: 64 × 2234 / 3456 is 41.4, so 41. A
    // side of zero or less also gives 1.
    const struct {
        qint64 width, height;
        int rows;
    } cases[] = {{1920, 1080, 36}, {3456, 2234, 41}, {3024, 1964, 42}, {0, 1080, 1}, {1920, -1, 1}, {100, 1, 1},
                 {64, 64, 64},     {128, 3, 2}};  // 1.5 rounds away from zero
    for (const auto& c : cases)
        EXPECT_EQ(LumaThumbnail::height(c.width, c.height), c.rows) << c.width << "x" << c.height;

    EXPECT_FALSE(LumaThumbnail::make(64, 36, QByteArray(2303, '\0')));
    // Zero bytes match 64 × 0, and 64 bytes match -64 × -1, so the sides must be checked apart
    // from the byte count.
    EXPECT_FALSE(LumaThumbnail::make(64, 0, QByteArray()));
    EXPECT_FALSE(LumaThumbnail::make(-64, -1, QByteArray(64, '\0')));
    EXPECT_TRUE(LumaThumbnail::make(64, 36, QByteArray(2304, '\0')));

    EXPECT_EQ(filled(36, 0).meanDifference(filled(36, 255)), 1.0);
    EXPECT_EQ(filled(36, 0).meanDifference(filled(37, 0)), std::nullopt);
}

TEST(IdleFrameFilter, KeepsAFrameOnceItDiffersEnoughFromTheLastKept) {
    // 64 × 8 pixels: a sum of 3264 levels is a mean of exactly 0.025.
    IdleFrameFilter medium(IdleFrameSensitivity::medium);
    EXPECT_TRUE(medium.admit(filled(8, 0)));
    EXPECT_FALSE(medium.admit(filled(8, 0)));
    // A refused frame must not become the reference, or the next comparison would start from it.
    EXPECT_FALSE(medium.admit(withSum(8, 3263)));
    EXPECT_EQ(medium.lastKept(), filled(8, 0));
    EXPECT_TRUE(medium.admit(withSum(8, 3264)));
    EXPECT_EQ(medium.lastKept(), withSum(8, 3264));

    // 64 × 125 pixels: 50,796 levels is a mean of 0.0249.
    IdleFrameFilter justBelow(IdleFrameSensitivity::medium);
    justBelow.admit(filled(125, 0));
    EXPECT_FALSE(justBelow.admit(withSum(125, 50'796)));

    for (const auto level : {IdleFrameSensitivity::low, IdleFrameSensitivity::high}) {
        IdleFrameFilter filter(level);
        EXPECT_TRUE(filter.admit(filled(36, 10)));
        EXPECT_FALSE(filter.admit(filled(36, 10)));
        EXPECT_TRUE(filter.admit(filled(41, 10)));  // the display changed: a new reference
        EXPECT_EQ(filter.lastKept(), filled(41, 10));
    }
    IdleFrameFilter off(IdleFrameSensitivity::off);
    EXPECT_TRUE(off.admit(filled(36, 10)));
    EXPECT_TRUE(off.admit(filled(36, 10)));
    EXPECT_EQ(off.lastKept(), filled(36, 10));
}

// Each step adds 3/255, about 0.012. Against the last kept frame, 6/255 is 0.024 and is refused,
// while 9/255 is 0.035 and is kept, so every third step passes. Compared with the frame just
// before, no step would pass.
TEST(IdleFrameFilter, ASlowChangeCountsFromTheLastKeptFrame) {
    IdleFrameFilter filter(IdleFrameSensitivity::medium);
    const bool expected[] = {true, false, false, true, false, false, true};
    for (int step = 0; step < 7; ++step)
        EXPECT_EQ(filter.admit(filled(36, (unsigned char)(3 * step))), expected[step]) << step;
}

TEST(IdleFrameSensitivity, RawValuesAndThresholds) {
    EXPECT_EQ(idleFrameSensitivityFromRaw(u"medium"), IdleFrameSensitivity::medium);
    EXPECT_EQ(idleFrameSensitivityFromRaw(u"Medium"), std::nullopt);
    EXPECT_EQ(toRaw(IdleFrameSensitivity::off), u"off"_s);
    EXPECT_EQ(threshold(IdleFrameSensitivity::off), std::nullopt);
    EXPECT_EQ(threshold(IdleFrameSensitivity::low), 0.008);
    EXPECT_EQ(threshold(IdleFrameSensitivity::high), 0.06);
}

}  // namespace
}  // namespace quillmoor
