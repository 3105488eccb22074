/*
 * Tests the judging half of the capture privacy check on images painted in memory, so no screen or
 * window is needed. A painted capture is sampled at the places where the two windows should be,
 * the samples are classed as pink or black, and the verdict and the JSON record are built from
 * them. Window positions are in points while images are in pixels, so the sampling and cropping
 * cases run at more than one scale.
 */
#include <gtest/gtest.h>

#include <QtGui/QImage>

#include "app/diagnostics/capture_privacy_check.h"

namespace uxchecks_capture_privacy_test {
namespace {

namespace Privacy = quillmoor::CapturePrivacyCheck;

namespace {

const QColor kPink = QColor::fromRgba(Privacy::kHiddenWindowPink);

// A capture of a 400 x 300 point screen at `scale` pixels per point: grey desktop, the
// hidden window's pink at (40, 40) and the control's black at (240, 40), each 100 points.
QImage screenCapture(double scale, bool hiddenShows, bool controlShows) {
    QImage image(int(400 * scale), int(300 * scale), QImage::Format_RGB32);
    image.fill(QColor(90, 90, 90));
    // Fills a square of 100 points whose top edge is at 40, with the far edges left out. At scale
    // 2 and x = 240 that is columns 480 to 679 and rows 80 to 279.
    const auto paint = [&](int x, const QColor& color) {
        for (int row = int(40 * scale); row < int(140 * scale); ++row)
            for (int column = int(x * scale); column < int((x + 100) * scale); ++column)
                image.setPixelColor(column, row, color);
    };
    if (hiddenShows)
        paint(40, kPink);
    if (controlShows)
        paint(240, Qt::black);
    return image;
}

// These rectangles are in points and must agree with the positions painted in screenCapture, or
// the samples would land on the grey desktop.
const QRectF kScreen(0, 0, 400, 300);
const QRectF kHidden(40, 40, 100, 100);
const QRectF kControl(240, 40, 100, 100);

}  // namespace

TEST(UxChecksCapturePrivacyTest, SamplesAndCropsAtTheCapturesOwnScale) {
    for (double scale : {1.0, 2.0}) {
        const QImage image = screenCapture(scale, true, true);
        EXPECT_TRUE(Privacy::readsAsPink(Privacy::sample(image, kScreen, kHidden))) << scale;
        // Moved up by 40 points, the rectangle spans 0 to 100 while the black spans 40 to 140. Its
        // centre, (290, 50), is still black.
        EXPECT_TRUE(Privacy::readsAsControlBlack(Privacy::sample(image, kScreen, kControl.translated(0, -40))))
            << scale;
        // The crop is in pixels: at scale 2 the control's rectangle becomes (480, 80) with sides
        // of 200.
        EXPECT_EQ(Privacy::cropRect(image, kScreen, kControl),
                  QRect(int(240 * scale), int(40 * scale), int(100 * scale), int(100 * scale)));
    }
    const QImage image = screenCapture(1, true, true);
    // This rectangle starts inside the screen but runs to (430, 330), past its 400 x 300 edge, and
    // its centre (410, 310) lies outside. The answer must be no sample rather than a colour. A
    // null image gives none either.
    EXPECT_FALSE(Privacy::sample(image, kScreen, QRectF(390, 290, 40, 40)).has_value());
    EXPECT_FALSE(Privacy::sample(QImage(), kScreen, kHidden).has_value());
}

TEST(UxChecksCapturePrivacyTest, ColourTests) {
    struct Case {
        std::optional<QColor> color;
        bool pink;
        bool black;
    };
    // The near misses mark where each test stops: 20 per channel still counts as black and 40 does
    // not, and a missing sample is neither colour.
    const Case cases[] = {
        {kPink, true, false},
        {QColor(255, 0, 0), false, false},      // red has no blue
        {QColor(255, 200, 220), false, false},  // too much green: light pink is not the window's
        {QColor(0, 0, 0), false, true},
        {QColor(20, 20, 20), false, true},
        {QColor(40, 40, 40), false, false},  // a dark grey desktop is not the control
        {std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Privacy::readsAsPink(c.color), c.pink) << Privacy::describe(c.color).toStdString();
        EXPECT_EQ(Privacy::readsAsControlBlack(c.color), c.black) << Privacy::describe(c.color).toStdString();
    }
    EXPECT_EQ(Privacy::describe(std::nullopt), QStringLiteral("none"));
    // Channels are written from 0 to 1 with three decimals and alpha last, so 255 becomes 1.000.
    EXPECT_EQ(Privacy::describe(QColor(255, 0, 0)), QStringLiteral("sRGB 1.000 0.000 0.000 1.000"));
}

TEST(UxChecksCapturePrivacyTest, TheVerdictNeedsTheControlBeforeItSaysAnythingOfTheHiddenWindow) {
    const QString folder = QStringLiteral("/tmp/out");
    const auto judge = [&](bool hiddenShows, bool controlShows) {
        const QImage image = screenCapture(2, hiddenShows, controlShows);
        // The hidden window's sample comes first and the control's second. A window that was not
        // painted yields the desktop grey, not an empty sample.
        Privacy::Reading reading{Privacy::sample(image, kScreen, kHidden),
                                 Privacy::sample(image, kScreen, kControl.translated(0, -40))};
        const auto outcome = Privacy::verdict(reading, folder);
        // Success and error both carry a sentence, so they are folded into one string. The cases
        // below therefore check the wording, not which side it came from.
        return outcome ? outcome.value() : outcome.error();
    };
    const QString controlMissing =
        QStringLiteral("The control window is missing from the capture, so this check proves nothing.");
    EXPECT_EQ(judge(true, false), controlMissing);
    // With both windows absent the control's sentence must win: a capture that misses a window
    // known to be visible says nothing about the hidden one.
    EXPECT_EQ(judge(false, false), controlMissing);
    EXPECT_EQ(judge(false, true),
              QStringLiteral("The hidden window is missing from the capture, so this check proves nothing."));
    EXPECT_EQ(judge(true, true),
              QStringLiteral("Hidden from capture is not available on X11: the hidden window appears in a real "
                             "capture; control captured. See /tmp/out."));
}

TEST(UxChecksCapturePrivacyTest, TheRecordHasItsFourKeys) {
    const QJsonObject record = Privacy::record({kPink, QColor(Qt::black)}, QStringLiteral("Debian GNU/Linux 12"));
    // QJsonObject returns its keys in sorted order, so the expected list is alphabetical.
    EXPECT_EQ(record.keys(), (QStringList{QStringLiteral("controlWindowCaptured"), QStringLiteral("hiddenPixel"), QStringLiteral("hiddenWindowCaptured"), QStringLiteral("os")}));
    EXPECT_TRUE(record.value(QStringLiteral("hiddenWindowCaptured")).toBool());
    EXPECT_TRUE(record.value(QStringLiteral("controlWindowCaptured")).toBool());
    EXPECT_EQ(record.value(QStringLiteral("hiddenPixel")).toString(), Privacy::describe(kPink));
    EXPECT_EQ(record.value(QStringLiteral("os")).toString(), QStringLiteral("Debian GNU/Linux 12"));
    // With no sample for the hidden window its pixel is recorded as "none", and a grey of 90 in
    // the control's place does not count as the control being captured.
    const QJsonObject missing = Privacy::record({std::nullopt, QColor(90, 90, 90)}, QString());
    EXPECT_EQ(missing.value(QStringLiteral("hiddenPixel")).toString(), QStringLiteral("none"));
    EXPECT_FALSE(missing.value(QStringLiteral("controlWindowCaptured")).toBool());
}

}  // namespace
}  // namespace uxchecks_capture_privacy_test
