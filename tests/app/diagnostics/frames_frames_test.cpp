/*
 * Pins down the arithmetic behind two frame checks on small hand-painted images and made-up
 * samples, with no window involved. The expansion part measures the opaque island in an image,
 * names and tables the frames and sums them up in a sentence. The curtain part counts differing
 * pixels and holds that count against its limits. Expected values sit right at the thresholds, so
 * a comparison that is off by one fails here.
 */
#include <gtest/gtest.h>

#include <QtGui/QImage>

#include "support/diagnostic_failure_of.h"
#include "app/diagnostics/curtain_frames_check.h"
#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/expansion_frames_check.h"

namespace frames_frames_test {
namespace {

using quillmoor::testing::failureOf;

using namespace quillmoor;

namespace {

QImage transparent(int width, int height) {
    // This format stores the bytes of a pixel as red, green, blue, alpha on every platform, which
    // setPixel relies on. A new QImage holds undefined pixels until it is filled.
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Writes the four bytes as given, without premultiplying. The offset is rows times bytesPerLine
// plus four bytes per column: (5, 5) in a 40 pixel wide image is 5 * 160 + 20 = 820. Coordinates
// are not checked and must lie inside the image.
void setPixel(QImage& image, int x, int y, int r, int g, int b, int a) {
    uchar* pixel = image.bits() + qsizetype(y) * image.bytesPerLine() + x * 4;
    pixel[0] = uchar(r);
    pixel[1] = uchar(g);
    pixel[2] = uchar(b);
    pixel[3] = uchar(a);
}

// The width stays at 300 and the file name and image stay empty, as the tests here vary the height
// and the time.
ExpansionFramesCheck::Sample sample(const QString& sequence, qint64 ms, int height) {
    return {sequence, ms, {300, height}, QString(), QImage()};
}

}  // namespace

TEST(FramesIslandTest, TheIslandSpansItsOpaqueColumnsAndReachesDownToItsLastOpaqueRow) {
    struct Case {
        const char* name;
        std::function<void(QImage&)> paint;
        ExpansionFramesCheck::IslandSize size;
    };
    // Alpha 243 is the lowest that counts. Width runs from the first to the last opaque column,
    // but height is measured from the top edge: a single pixel at (5, 5) gives width 1 and height
    // 6.
    const QList<Case> cases{
        {"fully transparent", [](QImage&) {}, {0, 0}},
        {"alpha 242 is not part of it", [](QImage& i) { setPixel(i, 5, 5, 0, 0, 0, 242); }, {0, 0}},
        {"alpha 243 is", [](QImage& i) { setPixel(i, 5, 5, 0, 0, 0, 243); }, {1, 6}},
        {"a hanging block",
         [](QImage& i) {
             for (int y = 0; y < 4; ++y)
                 for (int x = 10; x < 30; ++x)
                     setPixel(i, x, y, 0, 0, 0, 255);
         },
         {20, 4}},
        {"a shadow below does not count",
         [](QImage& i) {
             // Columns 2 to 38 make 38 - 2 + 1 = 37, though nearly all between them are clear. The
             // last opaque row is 1, so the height is 2; alpha 120 in row 9 is too faint to extend
             // it.
             setPixel(i, 2, 0, 0, 0, 0, 255);
             setPixel(i, 38, 1, 0, 0, 0, 255);
             setPixel(i, 20, 9, 0, 0, 0, 120);
         },
         {37, 2}},
    };
    for (const Case& c : cases) {
        QImage image = transparent(40, 10);
        c.paint(image);
        EXPECT_EQ(ExpansionFramesCheck::measureIsland(image), c.size) << c.name;
    }
}

TEST(FramesIslandTest, FramesAreNumberedPerSequenceAndTabledWithoutATrailingLineFeed) {
    EXPECT_EQ(ExpansionFramesCheck::sampleFileName(QStringLiteral("open"), 0), QStringLiteral("open-000.png"));
    EXPECT_EQ(ExpansionFramesCheck::sampleFileName(QStringLiteral("hover"), 12), QStringLiteral("hover-012.png"));
    QList<ExpansionFramesCheck::Sample> samples{sample(QStringLiteral("open"), 0, 37), sample(QStringLiteral("open"), 21, 120)};
    samples[0].file = QStringLiteral("open-000.png");
    samples[1].file = QStringLiteral("open-001.png");
    EXPECT_EQ(ExpansionFramesCheck::framesCsv(samples),
              QByteArray("sequence,ms,width,height,file\nopen,0,300,37,open-000.png\nopen,21,300,120,open-001.png"));
    EXPECT_EQ(ExpansionFramesCheck::framesCsv({}), QByteArray("sequence,ms,width,height,file"));
}

TEST(FramesIslandTest, TheSummaryCountsDistinctOpeningHeightsTheLargestReversingJumpAndFirstIntervals) {
    // Opening shows 37, 200, 200 and 410, so three distinct heights. Reversing moves by 113, 240
    // and 290, the last one downwards, so the size of the jump counts and not its sign. The drop
    // from 410 to 37 between close and reverse is larger but crosses sequences and is left out.
    // The cold interval is 18 - 0; hover has a single frame and therefore gives 0.
    const QList<ExpansionFramesCheck::Sample> samples{
        sample(QStringLiteral("open"), 0, 37),     sample(QStringLiteral("open"), 18, 200),
        sample(QStringLiteral("open"), 35, 200),   sample(QStringLiteral("open"), 52, 410),
        sample(QStringLiteral("close"), 0, 410),   sample(QStringLiteral("reverse"), 0, 37),
        sample(QStringLiteral("reverse"), 17, 150), sample(QStringLiteral("reverse"), 34, 390),
        sample(QStringLiteral("reverse"), 51, 100), sample(QStringLiteral("hover"), 0, 37),
    };
    EXPECT_EQ(ExpansionFramesCheck::summary(samples),
              QStringLiteral("Rendered 10 frames; open passed through 3 distinct heights; largest frame-to-frame "
                             "height change while reversing 290 pt; first frame interval 18 ms cold, 0 ms with the "
                             "pane built on hover."));
}

TEST(FramesCurtainTest, APixelDiffersWhenAnyChannelMovesByMoreThanTwentyFour) {
    struct Case {
        int r, g, b, a;
        qint64 differing;
    };
    // The second entry moves every channel by exactly 24 and still counts as equal. A move of 25
    // in red or in alpha alone is enough, and the last entry, with all four channels changed,
    // still counts as one pixel.
    const QList<Case> cases{{100, 100, 100, 255, 0}, {124, 76, 124, 231, 0}, {125, 100, 100, 255, 1},
                            {100, 100, 100, 230, 1}, {0, 0, 0, 0, 1}};
    for (const Case& c : cases) {
        QImage first = transparent(8, 4);
        QImage second = transparent(8, 4);
        for (QImage* image : {&first, &second})
            for (int x = 0; x < 8; ++x)
                setPixel(*image, x, 2, 100, 100, 100, 255);
        // Both images carry the same line in row 2, so this pixel is the one place where they can
        // differ.
        setPixel(second, 3, 2, c.r, c.g, c.b, c.a);
        EXPECT_EQ(CurtainFramesCheck::difference(first, second), c.differing) << c.r << ' ' << c.a;
    }
    // Images of unequal size and a null image end in a failure, not in a count.
    const QString incomparable = QStringLiteral("The curtain frames could not be compared.");
    EXPECT_EQ(failureOf([] { CurtainFramesCheck::difference(transparent(8, 4), transparent(8, 5)); }), incomparable);
    EXPECT_EQ(failureOf([] { CurtainFramesCheck::difference(transparent(8, 4), QImage()); }), incomparable);
}

TEST(FramesCurtainTest, TheBaselineMustExceedFourHundredAndEveryFrameStayWithinForty) {
    // The limits fall on different sides: a baseline of exactly 400 fails, while a closed frame
    // with exactly 40 differing pixels passes.
    EXPECT_EQ(failureOf([] { CurtainFramesCheck::requireBaseline(400); }),
              QStringLiteral("The curtain changed only 400 pixels of the open Inbox, so this check proves nothing."));
    EXPECT_EQ(failureOf([] { CurtainFramesCheck::requireBaseline(401); }), QString());
    EXPECT_EQ(failureOf([] { CurtainFramesCheck::requireClosedFrame(3, 40); }), QString());
    EXPECT_EQ(failureOf([] { CurtainFramesCheck::requireClosedFrame(3, 41); }),
              QStringLiteral("Frame 3 after the curtain closed still differs from the curtained panel by 41 pixels."));
    EXPECT_EQ(CurtainFramesCheck::framesCsv({{0, 16, 0}, {1, 33, 12}}),
              QByteArray("frame,ms,differing_pixels\n0,16,0\n1,33,12"));
}

}  // namespace
}  // namespace frames_frames_test
