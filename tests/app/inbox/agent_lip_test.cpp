/*
 * Checks the thin strokes that show an agent's state along a small island, at three depths. Static
 * calls turn a Lip and a Style into Strokes, and those into Lines or pixels, so values, geometry
 * and drawn output are tested without a widget. Live views then take a series of apply() calls
 * whose order matters, since each call is judged against the lip, style and cues left by the one
 * before. Times are plain numbers handed in by the tests, so animations are checked for having
 * started or stopped, not played through.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "app/views/inbox/agent_lip.h"
#include "app/ui/quillmoor_theme.h"

using namespace quillmoor;
using Lip = AgentStatus::Lip;
using Tone = AgentStatus::Lip::Tone;

namespace {

// Equal but for the first flag. The view tests expect cues to run under ambient and to be dropped
// under still.
const MotionPolicy ambient(false, false, false);
const MotionPolicy still(true, false, false);

// Leaving out the output differs from passing an old one: a working lip with an output of 5 shows
// its line, as the tone test checks.
Lip lip(Tone tone, std::optional<double> output = std::nullopt) {
    return Lip{tone, output, std::nullopt};
}

// The lip drawn into a 200 × 40 island at twice the pixels, on transparency.
QImage render(const std::optional<Lip>& value, bool highContrast = false, const char* name = nullptr) {
    AgentLip::Style style;
    style.highContrast = highContrast;
    // 400 × 80 device pixels. With the ratio set to 2 the painter works in points, but pixel()
    // still takes device pixels, so callers double their coordinates.
    QImage image(QSize(200, 40) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    AgentLip::paint(painter, QRectF(0, 0, 200, 40), AgentLip::strokesFor(value, style), style);
    painter.end();
    // Pictures are kept only for renders that pass a name; they are for looking at, and no test
    // reads them back.
    if (name) {
        const QString folder = QDir::temp().filePath(QStringLiteral("quillmoor-lip"));
        QDir().mkpath(folder);
        image.save(folder + QStringLiteral("/%1.png").arg(QString::fromLatin1(name)));
    }
    return image;
}

// How thick the strokes in column `x` are, in device pixels (antialiased edges count
// by their coverage).
double thickness(const QImage& image, int x) {
    // Three opaque rows and one half covered give 3.5. All strokes crossing the column add up, and
    // a translucent colour would count as thinner, so measure where a single opaque stroke passes.
    double total = 0;
    for (int y = 0; y < image.height(); ++y)
        total += qAlpha(image.pixel(x, y)) / 255.0;
    return total;
}

}  // namespace

TEST(AgentLipStrokes, UsageShowsOnlyTheMeterFilledToItsShare) {
    // The percentage becomes a fraction of the meter, capped at full: 92 gives 0.92, while 150
    // gives 1 and not 1.5.
    const AgentLip::Strokes strokes = AgentLip::strokesFor(lip(Tone::usage(92)), {});
    EXPECT_EQ(strokes.attention.end, 0);
    EXPECT_EQ(strokes.mark.end, 0);
    EXPECT_EQ(strokes.pip.opacity, 0);
    EXPECT_DOUBLE_EQ(strokes.meter.end, 0.92);
    EXPECT_EQ(strokes.meter.color, QColor(255, 179, 64)) << "amber";
    EXPECT_EQ(AgentLip::strokesFor(lip(Tone::usage(150)), {}).meter.end, 1);

    const QImage image = render(lip(Tone::usage(92)), false, "usage-92");
    // The meter runs from 14 left of the middle for 0.92 of 28 points, 1 point thick,
    // its lower edge 2 points above the island's bottom.
    const int y = int((40 - 2 - 1 - 0.5) * 2);
    // The filled part spans points 86 to 111.76. Row 73 is sampled at columns 174 and 222, which
    // are points 87 and 111, just inside either end.
    EXPECT_GT(qAlpha(image.pixel((100 - 13) * 2, y)), 128);
    EXPECT_GT(qAlpha(image.pixel(int((100 - 14 + 25) * 2), y)), 128);
    EXPECT_EQ(qAlpha(image.pixel(int((100 + 14.5) * 2), y)), 0) << "0.92 of 28 stops short of the end";
    EXPECT_EQ(qAlpha(image.pixel(10, 10)), 0);
}

TEST(AgentLipStrokes, HighContrastThickensTheLines) {
    // Widths are in points. Halved for the meter and doubled for device pixels, 3 becomes 3 and 2
    // becomes 2; the undivided dash of 3 points becomes 6.
    EXPECT_EQ(AgentLip::lineWidth({13, true, false}), 3);
    EXPECT_EQ(AgentLip::lineWidth({13, false, false}), 2);
    // The meter draws at half the line width: 1.5 points, 3 device pixels.
    EXPECT_NEAR(thickness(render(lip(Tone::usage(100)), true), 100 * 2), 3, 0.2);
    // A full meter covers the middle column. The tolerance of 0.2 leaves room for rounding in the
    // antialiased edges.
    EXPECT_NEAR(thickness(render(lip(Tone::usage(100)), false), 100 * 2), 2, 0.2);
    // The attention dash is a full line: 3 points.
    EXPECT_NEAR(thickness(render(lip(Tone::needsYou()), true, "needs-you-high-contrast"), 100 * 2), 6, 0.2);
    // Drawn for its picture alone; the returned image is not examined.
    render(Lip{Tone::finished(), 5, 4}, false, "finished-with-output");
}

TEST(AgentLipStrokes, EachToneShowsItsOwnStrokes) {
    struct Case {
        Tone tone;
        bool attention;
        QColor colour;
        bool pip;
    } cases[] = {
        {Tone::needsYou(), true, QColor(255, 179, 64), false},
        {Tone::failed(), true, QColor(255, 69, 58), false},
        {Tone::stopped(), true, QuillmoorTheme::tertiary(), false},
        {Tone::noOutput(), true, QColor::fromRgbF(1, 1, 1, 0.55), false},
        {Tone::finished(), false, QColor(48, 209, 88), true},
        {Tone::working(), false, QColor(255, 179, 64), false},
    };
    // The attention colour is compared even where that stroke has no length: finished still
    // carries green and working amber with an end of 0. The tone's kind is printed on failure to
    // tell which case broke.
    for (const Case& c : cases) {
        const AgentLip::Strokes strokes = AgentLip::strokesFor(lip(c.tone), {});
        EXPECT_EQ(strokes.attention.end, c.attention ? 1 : 0) << int(c.tone.kind());
        EXPECT_EQ(strokes.attention.color, c.colour) << int(c.tone.kind());
        EXPECT_EQ(strokes.pip.opacity, c.pip ? 1 : 0) << int(c.tone.kind());
    }
    EXPECT_EQ(AgentLip::strokesFor(lip(Tone::working(), 5), {}).mark.end, 1) << "output shows the line";
    EXPECT_EQ(AgentLip::strokesFor(lip(Tone::notWatching()), {}).mark.color, QuillmoorTheme::tertiary());
}

TEST(AgentLipStrokes, NoLipDrawsNothing) {
    const QImage image = render(std::nullopt);
    // ASSERT leaves at the first painted pixel, which avoids up to 32,000 failures for one stray
    // stroke.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(qAlpha(image.pixel(x, y)), 0);
}

TEST(AgentLipView, AnUnchangedLipAndStyleDoNothing) {
    AgentLip view;
    view.resize(200, 40);
    // The first apply() counts as a change, so the revision starts the comparisons below at 1.
    view.apply(lip(Tone::usage(40)), {}, ambient, 1000);
    EXPECT_EQ(view.revision(), 1);
    // Another motion or time is not a change.
    view.apply(lip(Tone::usage(40)), {}, still, 1010);
    EXPECT_EQ(view.revision(), 1);
    view.apply(lip(Tone::usage(41)), {}, ambient, 1010);
    EXPECT_EQ(view.revision(), 2);
    // The lip is the same as in the call before; the style alone raises the revision.
    view.apply(lip(Tone::usage(41)), {13, true, false}, ambient, 1010);
    EXPECT_EQ(view.revision(), 3);
    EXPECT_TRUE(view.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(AgentLipView, CuesAnimateOnlyWithAmbientMotion) {
    AgentLip view;
    view.resize(200, 40);
    view.apply(lip(Tone::needsYou()), {}, ambient, 1000);
    EXPECT_TRUE(view.arriving()) << "a lip that first appears needing you arrives at once";
    view.apply(lip(Tone::working(), 1000), {}, ambient, 1001);
    EXPECT_FALSE(view.arriving()) << "a lip that no longer needs you stops the arrival";
    // Output moves from 1000 to 1005. The glint depends on this being later than the output
    // already shown.
    view.apply(lip(Tone::working(), 1005), {}, ambient, 1010);
    EXPECT_TRUE(view.glinting()) << "newer output glints";
    const AgentLip::Strokes shown = view.shownStrokes();
    EXPECT_GE(shown.glint.end, shown.glint.start);

    AgentLip quiet;
    quiet.apply(lip(Tone::needsYou()), {}, still, 1000);
    EXPECT_FALSE(quiet.arriving());
    // The cue was spent: turning ambient motion on later does not replay it.
    quiet.apply(lip(Tone::needsYou(), 1), {}, ambient, 1001);
    EXPECT_FALSE(quiet.arriving());
}

// Where the strokes lie: the dash and the meter stay short and centred beneath the
// camera, the meter fills from the leading side.
TEST(AgentLipLines, StrokesStayContainedBeneathTheCamera) {
    // The middle is 100 and the full meter 28 wide, so it spans 86 to 114. Read right to left, a
    // share of 50 starts at 114 and runs 14 back to 100.
    const QRectF bounds(0, 0, 200, 37);
    struct Case {
        const char* name;
        std::optional<Lip> value;
        bool rightToLeft;
        bool attention;
        std::optional<QLineF> meter;  // as drawn
    } cases[] = {
        {"needs you", lip(Tone::needsYou()), false, true, std::nullopt},
        {"stopped", lip(Tone::stopped()), false, true, std::nullopt},
        {"usage", lip(Tone::usage(92)), false, false, QLineF(86, 34, 86 + 28 * 0.92, 34)},
        {"usage right to left", lip(Tone::usage(50)), true, false, QLineF(114, 34, 100, 34)},
        {"working", lip(Tone::working(), 5), false, false, std::nullopt},
        {"none", std::nullopt, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AgentLip::Style style;
        style.rightToLeft = c.rightToLeft;
        const AgentLip::Lines lines = AgentLip::lines(bounds, AgentLip::strokesFor(c.value, style), style);
        // Must be an ASSERT: the checks after it dereference the optional line.
        ASSERT_EQ(lines.attention.has_value(), c.attention);
        if (lines.attention) {
            EXPECT_EQ(lines.attention->dy(), 0);
            EXPECT_DOUBLE_EQ(lines.attention->length(), AgentLip::dashLength);
            EXPECT_DOUBLE_EQ(lines.attention->center().x(), 100);
        }
        ASSERT_EQ(lines.meter.has_value(), c.meter.has_value());
        if (c.meter) {
            EXPECT_NEAR(lines.meter->x1(), c.meter->x1(), 1e-9);
            EXPECT_NEAR(lines.meter->x2(), c.meter->x2(), 1e-9);
            EXPECT_DOUBLE_EQ(lines.meter->y1(), c.meter->y1());
        }
    }
}

TEST(AgentLipReadOut, OutputGlintsOnceAndALayoutPassKeepsIt) {
    AgentLip view;
    view.resize(200, 37);
    view.apply(lip(Tone::working(), 1000), {}, ambient, 1000);
    EXPECT_TRUE(view.runningAnimations().isEmpty()) << "the first output has nothing to glint against";
    view.apply(lip(Tone::working(), 1001), {}, ambient, 1001);
    const auto glint = findRunning(view.runningAnimations(), QStringLiteral("glint"));
    ASSERT_TRUE(glint);
    EXPECT_EQ(glint->durationMs, 1200);
    EXPECT_EQ(view.runningAnimations().size(), 1);
    // Resizing there and back forces layout work between the two readings. An equal start time
    // then shows that the glint carried on and was not started afresh.
    view.resize(200, 40);
    view.resize(200, 37);
    view.adjustSize();
    view.resize(200, 37);
    const auto after = findRunning(view.runningAnimations(), QStringLiteral("glint"));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->start, glint->start);

    AgentLip arriving;
    arriving.apply(lip(Tone::needsYou()), {}, ambient, 1000);
    EXPECT_TRUE(findRunning(arriving.runningAnimations(), QStringLiteral("arrive")));
}
