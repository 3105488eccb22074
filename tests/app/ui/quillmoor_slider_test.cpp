/*
 * Tests a slider through mouse, keyboard and accessible actions, and checks its geometry, painting
 * and place in a layout. Most tests use a fixture that plays the owner: a value reported by
 * valueChanged is recorded and set back on the slider, so later checks can read both. Keys the
 * slider declines travel up to the fixture, which counts them. The geometry and spoken percentage
 * are also checked directly with values outside 0 to 1 and with non-finite ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QtGui/QAccessible>
#include <QtTest/QTest>
#include <QtWidgets/QHBoxLayout>

#include "app/ui/swipe_exclusion_region.h"
#include "app/ui/quillmoor_slider.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"

namespace quillmoor {
namespace {

// A slider whose track is exactly `trackWidth` wide, shown inside a parent that
// records the keys the slider passes on.
struct SliderFixture : QWidget {
    QuillmoorSlider* slider;
    // Values reported by the slider, in order. The starting value is absent because it is set
    // before the signal is connected.
    QList<double> chosen;
    // Qt hands a key event that a widget ignores to its parent, so this counts the keys the slider
    // did not use.
    int passedKeys = 0;

    explicit SliderFixture(double value, int trackWidth = 200) {
        slider = new QuillmoorSlider(QStringLiteral("Volume"), 0.05, this);
        // The slider's own width includes room for the focus ring on both sides, so the overhang
        // is added twice to leave the track at trackWidth.
        slider->setGeometry(10, 10, trackWidth + 2 * QuillmoorSlider::ringOverhang, 28);
        slider->setValue(value);
        QObject::connect(slider, &QuillmoorSlider::valueChanged, [this](double v) {
            chosen << v;
            slider->setValue(v);  // the owner keeps what the user chose
        });
        resize(trackWidth + 40, 60);
        show();
    }

    // Fractions outside 0 to 1 give points beyond the track: on 200 px, -0.5 lies 100 px left of
    // its start. The result is rounded to whole pixels, so exact comparisons need fractions that
    // land on one, such as 0.25 at 50 px.
    QPoint onTrack(double fraction) const {
        const QRectF track = slider->trackRect();
        return QPointF(track.left() + track.width() * fraction, track.center().y()).toPoint();
    }

protected:
    // Does not call the base class, so the event stays accepted and goes no further up.
    void keyPressEvent(QKeyEvent*) override { ++passedKeys; }
};

// The widget drawn over the black canvas, as in the panel.
QImage sliderOnCanvas(QWidget* widget) {
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Sends the event straight to the widget, so it arrives whether or not the widget has focus. The
// repeat flag imitates a key being held down.
void press(QWidget* widget, int key, bool repeat = false) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
    QCoreApplication::sendEvent(widget, &event);
}

TEST(QuillmoorSlider, APressJumpsThereAndDragsClampToTheEnds) {
    SliderFixture f(0.8);
    QTest::mousePress(f.slider, Qt::LeftButton, {}, f.onTrack(0.25));
    EXPECT_DOUBLE_EQ(f.slider->value(), 0.25);
    QTest::mouseMove(f.slider, f.onTrack(-0.5));
    EXPECT_EQ(f.slider->value(), 0.0);
    QTest::mouseMove(f.slider, f.onTrack(1.7));
    EXPECT_EQ(f.slider->value(), 1.0);
    QTest::mouseRelease(f.slider, Qt::LeftButton, {}, f.onTrack(1.7));
    // Looks at every reported value, not just the final one: clamping has to happen before the
    // signal is sent.
    for (const double v : f.chosen)
        EXPECT_TRUE(v >= 0 && v <= 1) << v;
}

TEST(QuillmoorSlider, ArrowsStepWithoutSnappingAndRepeatWhileHeld) {
    SliderFixture f(0.98);
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f, 60'000));
    // Activating the window may already have focused the slider, and setting focus again would
    // then do nothing. Clearing it first makes the Tab reason count, which the focus ring check at
    // the end needs.
    f.slider->clearFocus();
    f.slider->setFocus(Qt::TabFocusReason);
    // 0.98 + 0.05 would be 1.03, so the step stops at 1. The next press changes nothing, yet the
    // key is still consumed, as the zero count of passed keys shows.
    press(f.slider, Qt::Key_Right);
    EXPECT_EQ(f.slider->value(), 1.0);
    press(f.slider, Qt::Key_Right);
    EXPECT_EQ(f.slider->value(), 1.0);
    // 0.97 is not a multiple of the step. Going to 0.92, and after two repeats to 0.82, shows that
    // steps are added to the value as it stands instead of rounding to a grid.
    f.slider->setValue(0.97);
    press(f.slider, Qt::Key_Left);
    EXPECT_NEAR(f.slider->value(), 0.92, 1e-12);
    press(f.slider, Qt::Key_Left, true);
    press(f.slider, Qt::Key_Left, true);
    EXPECT_NEAR(f.slider->value(), 0.82, 1e-12);
    EXPECT_EQ(f.passedKeys, 0);
    press(f.slider, Qt::Key_Up);  // not the slider's
    EXPECT_EQ(f.passedKeys, 1);
    EXPECT_TRUE(f.slider->focusRingShown());
}

TEST(QuillmoorSlider, SpeaksItsLabelAndAnUnclampedPercentage) {
    SliderFixture f(0.5);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(f.slider);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Slider);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Volume"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("50%"));
    // Accessible actions move by the step given to the constructor, the same 0.05 as the arrows.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_NEAR(f.slider->value(), 0.55, 1e-12);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_NEAR(f.slider->value(), 0.5, 1e-12);
    ASSERT_NE(accessible->valueInterface(), nullptr);
    EXPECT_DOUBLE_EQ(accessible->valueInterface()->minimumStepSize().toDouble(), 0.05);

    // Finite values beyond the ends are spoken as they are, while NaN and infinity are spoken as
    // 0%. This differs from the geometry, where positive infinity fills the whole track.
    const struct {
        double value;
        const char* spoken;
    } cases[] = {
        {0.5, "50%"},
        {1.3, "130%"},
        {-0.2, "-20%"},
        {std::numeric_limits<double>::quiet_NaN(), "0%"},
        {std::numeric_limits<double>::infinity(), "0%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuillmoorSlider::spokenPercent(c.value), QString::fromUtf8(c.spoken)) << c.value;
}

TEST(QuillmoorSlider, ANonNumberDrawsEmptyAndStepsFromZero) {
    SliderFixture f(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(QuillmoorSlider::geometry(f.slider->value(), 200).fillWidth, 0);
    // Adding to NaN gives NaN again, so the step has to start from 0 for the result to be 0.05.
    f.slider->adjust(0.05);
    EXPECT_NEAR(f.slider->value(), 0.05, 1e-12);
    // A single entry also shows that setting the value back in the fixture's handler does not
    // report it a second time.
    ASSERT_EQ(f.chosen.size(), 1);
    EXPECT_TRUE(std::isfinite(f.chosen[0]));
    // Infinity is above 1: a full fill, and a step down lands on 1.
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_EQ(QuillmoorSlider::geometry(infinity, 200).fillWidth, 200);
    EXPECT_EQ(QuillmoorSlider::geometry(-infinity, 200).fillWidth, 0);
    f.slider->setValue(infinity);
    // Infinity minus 0.05 is still infinity, so it is the clamp that brings the value to 1, not to
    // 0.95.
    f.slider->adjust(-0.05);
    EXPECT_EQ(f.slider->value(), 1.0);
}

TEST(QuillmoorSlider, FillAndThumbGeometry) {
    // The fill is the clamped value times the width. The thumb is 16 wide and centred on the
    // fill's end, 100 - 8 = 92, then held inside the track: at 0.03, 6 - 8 becomes 0, and at 1,
    // 192 becomes 184. On a track narrower than the thumb the right-hand limit wins, so width 10
    // gives 10 - 16 = -6.
    const struct {
        double value;
        double width;
        QuillmoorSlider::Geometry geometry;
    } cases[] = {
        {0.03, 200, {200, 6, 0}},
        {0, 200, {200, 0, 0}},
        {1, 200, {200, 200, 184}},
        {0.5, 200, {200, 100, 92}},
        {1.4, 200, {200, 200, 184}},
        {-1, 200, {200, 0, 0}},
        {0.5, 0, {1, 0.5, -15}},  // width 0 counts as 1; the thumb overhangs
        {0.5, 10, {10, 5, -6}},
    };
    for (const auto& c : cases) {
        const auto g = QuillmoorSlider::geometry(c.value, c.width);
        EXPECT_DOUBLE_EQ(g.width, c.geometry.width) << c.value << " " << c.width;
        EXPECT_DOUBLE_EQ(g.fillWidth, c.geometry.fillWidth) << c.value << " " << c.width;
        EXPECT_DOUBLE_EQ(g.thumbOffset, c.geometry.thumbOffset) << c.value << " " << c.width;
    }
}

TEST(QuillmoorSlider, PaintsTrackFillAndThumb) {
    SliderFixture f(0.5);
    QImage image = sliderOnCanvas(f.slider);
    // At 0.5 on a 200 px track the thumb covers 92 to 108, so samples at 50 and 170 hit bare fill
    // and bare track.
    const QRectF track = f.slider->trackRect();
    const int middle = int(track.center().y());
    // The fill in text white at a quarter, the empty track at 0.14 white at three quarters.
    EXPECT_EQ(image.pixelColor(int(track.left() + 50), middle).red(), 255);
    EXPECT_NEAR(image.pixelColor(int(track.left() + 170), middle).red(), 36, 3);
    f.slider->setEnabled(false);
    image = sliderOnCanvas(f.slider);
    EXPECT_NEAR(image.pixelColor(int(track.left() + 50), middle).red(), QuillmoorTheme::tertiary().red(), 2);
    // High contrast raises the empty track to 0.4.
    ViewContext context;
    ViewContext::attach(&f, &context);
    context.setPreview(QuillmoorAccessibilityPreview{true, false, false});
    EXPECT_NEAR(sliderOnCanvas(f.slider).pixelColor(int(track.left() + 170), middle).red(), 102, 3);
    // The thumb at 0.4 over the canvas.
    const QColor thumb = image.pixelColor(int(track.left() + 100), middle - 6);
    EXPECT_NEAR(thumb.red(), 102, 4);
}

TEST(QuillmoorSlider, DisabledTakesNothingAndPassesArrowsOn) {
    SliderFixture f(0.5);
    f.slider->setEnabled(false);
    QTest::mousePress(f.slider, Qt::LeftButton, {}, f.onTrack(0.9));
    QTest::mouseMove(f.slider, f.onTrack(0.1));
    QTest::mouseRelease(f.slider, Qt::LeftButton, {}, f.onTrack(0.1));
    // Qt keeps mouse events from a disabled widget, but this call and the accessible action reach
    // the slider directly, so it must refuse them itself.
    f.slider->adjust(0.05);
    QAccessible::queryAccessibleInterface(f.slider)->actionInterface()->doAction(
        QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(f.slider->value(), 0.5);
    EXPECT_TRUE(f.chosen.isEmpty());
    EXPECT_EQ(f.slider->focusPolicy(), Qt::NoFocus);
    press(f.slider, Qt::Key_Right);
    EXPECT_EQ(f.passedKeys, 1);
    EXPECT_EQ(f.slider->value(), 0.5);
}

TEST(QuillmoorSlider, IsWiderThanItsPlaceAndMarksItsTrackAgainstSwipes) {
    QWidget root;
    auto* layout = new QHBoxLayout(&root);
    layout->setContentsMargins(20, 0, 20, 0);
    auto* slider = new QuillmoorSlider(QStringLiteral("Volume"), 0.05, &root);
    // The layout manages the slot instead of the slider, so the track lines up with neighbouring
    // content while the ring's room spills over the sides.
    QWidget* slot = sliderSlot(slider);
    layout->addWidget(slot);
    root.resize(240, 40);
    root.show();
    // Applies the layout now, without waiting for the event loop. The slot is 240 - 40 = 200 wide
    // at x 20, so the slider is 216 wide at x 12.
    layout->activate();
    EXPECT_EQ(slider->width(), slot->width() + 16);
    EXPECT_EQ(slider->x(), slot->x() - 8);
    EXPECT_EQ(slider->height(), 28);
    // A swipe starting on the track is the slider's; one beside it is not.
    const QPoint onTrack = slider->mapTo(&root, slider->trackRect().center().toPoint());
    EXPECT_EQ(SwipeExclusionRegion::find(&root, onTrack), slider->swipeExclusion());
    EXPECT_EQ(SwipeExclusionRegion::find(&root, QPoint(5, 5)), nullptr);
    // The region never takes the press itself.
    EXPECT_EQ(root.childAt(onTrack), slider);
    // The same point matched a moment ago, so a hidden slider must stop holding back swipes.
    slider->hide();
    EXPECT_EQ(SwipeExclusionRegion::find(&root, onTrack), nullptr);
}

}  // namespace
}  // namespace quillmoor
