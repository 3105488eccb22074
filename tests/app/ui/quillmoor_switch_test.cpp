/*
 * Drives a labelled on/off switch as a user, a screen reader and its owning code would, then reads
 * back its geometry, value, opacity and painted pixels. Tests that need a known motion or contrast
 * setting attach a ViewContext to the root widget and set a preview on it, which reaches the
 * switch as a child of that root. Pixels come from one helper that paints over black, so a
 * translucent colour can be predicted by multiplying.
 */
#include <gtest/gtest.h>

#include <QtGui/QAccessible>
#include <QtTest/QTest>
#include <QtWidgets/QHBoxLayout>

#include "app/ui/quillmoor_switch.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"

namespace quillmoor {
namespace {

// Paints with DrawChildren alone, leaving out DrawWindowBackground, so the widget's background
// does not cover the black fill. Over black a channel comes out as its value times the opacity:
// white at 0.2 reads 51.
QImage switchOnCanvas(QWidget* widget) {
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(QuillmoorSwitch, TrackAndKnobSizes) {
    QuillmoorSwitch control(QStringLiteral("Sounds"));
    control.resize(control.sizeHint());
    EXPECT_EQ(control.trackRect().size(), QSizeF(36, 24));
    EXPECT_EQ(control.knobRect().size(), QSizeF(16, 16));
    EXPECT_DOUBLE_EQ(control.knobRect().left(), control.trackRect().left() + 4);
    EXPECT_EQ(control.height(), 32);  // the track and 4 above and below
    control.setChecked(true);
    QTest::qWait(0);
    // A switch built on has its knob at the far end from the start, whereas setChecked() can set
    // it travelling, so the end position is measured on a new one.
    QuillmoorSwitch on(QStringLiteral("Sounds"), true);
    on.resize(on.sizeHint());
    EXPECT_DOUBLE_EQ(on.knobRect().right(), on.trackRect().right() - 4);
}

TEST(QuillmoorSwitch, AClickOnTitleGapOrTrackFlips) {
    QWidget root;
    ViewContext context;
    ViewContext::attach(&root, &context);
    // With the third flag set a change of value moves the knob at once, as the knob travel test
    // checks, so no animation overlaps the clicks.
    context.setPreview(QuillmoorAccessibilityPreview{false, false, true});
    auto* control = new QuillmoorSwitch(QStringLiteral("Sounds"), false, &root);
    control->resize(control->sizeHint());
    root.show();
    const QRectF label = control->labelRect();
    const QPoint title(int(label.left() + 4), int(label.center().y()));
    const QPoint gap(int(control->trackRect().left() - 4), int(label.center().y()));
    const QPoint track = control->trackRect().center().toPoint();
    bool expected = false;
    // From off, the four clicks give on, off, on, off; the track comes twice so that it is tried
    // in both directions.
    for (const QPoint& at : {title, gap, track, track}) {
        QTest::mouseClick(control, Qt::LeftButton, {}, at);
        expected = !expected;
        EXPECT_EQ(control->isChecked(), expected) << at.x();
    }
}

TEST(QuillmoorSwitch, SpeaksTitleAndOnOff) {
    QuillmoorSwitch control(QStringLiteral("Sounds"));
    // Qt caches and owns this interface, so the test does not delete it. The same pointer is read
    // again after the toggle, so its texts and states must follow the live control.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&control);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Sounds"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("Off"));
    EXPECT_TRUE(accessible->state().checkable);
    EXPECT_FALSE(accessible->state().checked);
    EXPECT_EQ(accessible->childCount(), 0);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(control.isChecked());
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("On"));
    EXPECT_TRUE(accessible->state().checked);
}

TEST(QuillmoorSwitch, DisabledNeverFlipsAndShowsAtReducedOpacity) {
    QWidget root;
    auto* control = new QuillmoorSwitch(QStringLiteral("Sounds"), true, &root);
    control->resize(control->sizeHint());
    root.show();
    control->setEnabled(false);
    QTest::mouseClick(control, Qt::LeftButton, {}, control->trackRect().center().toPoint());
    QAccessible::queryAccessibleInterface(control)->actionInterface()->doAction(
        QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(control->isChecked());
    EXPECT_DOUBLE_EQ(control->drawnOpacity(), 0.45);
    // A press without a release, to show that the pressed opacity of 0.75 neither replaces nor
    // multiplies 0.45 while disabled.
    QTest::mousePress(control, Qt::LeftButton, {}, control->trackRect().center().toPoint());
    EXPECT_DOUBLE_EQ(control->drawnOpacity(), 0.45);
    // The accent track at 0.45 over black.
    const QImage image = switchOnCanvas(control);
    // The switch is on, so the knob covers 16 to 32 px from the track's left edge and a point 3 px
    // in shows bare track. The middle row keeps clear of rounded corners.
    const QColor track = image.pixelColor(int(control->trackRect().left() + 3), int(control->trackRect().center().y()));
    EXPECT_NEAR(track.red(), int(255 * 0.45), 3);
    EXPECT_NEAR(track.green(), int(179 * 0.45), 3);
    control->setEnabled(true);
    QTest::mousePress(control, Qt::LeftButton, {}, control->trackRect().center().toPoint());
    EXPECT_DOUBLE_EQ(control->drawnOpacity(), 0.75);
    QTest::mouseRelease(control, Qt::LeftButton, {}, control->trackRect().center().toPoint());
    EXPECT_DOUBLE_EQ(control->drawnOpacity(), 1.0);
}

TEST(QuillmoorSwitch, TheKnobTravelsAlsoWhenTheOwnerChangesTheValue) {
    QWidget root;
    ViewContext context;
    ViewContext::attach(&root, &context);
    auto* control = new QuillmoorSwitch(QStringLiteral("Sounds"), false, &root);
    control->resize(control->sizeHint());
    control->setChecked(true);  // the owner, not a click
    const MotionAnimation expected = motionAnimation(context.environment().motion().transitions, 180);
    EXPECT_EQ(control->lastKnobAnimation().durationMs, expected.durationMs);
    EXPECT_TRUE(control->knobMoving());
    // Position 0 is off and 1 is on, so a value below 1 right after the change shows that the knob
    // travels instead of jumping.
    EXPECT_LT(control->knobPosition(), 1);
    // qWaitFor() keeps processing events, which the animation needs to advance, and returns once
    // the knob rests; 60 seconds is only the limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !control->knobMoving(); }, 60'000));
    EXPECT_EQ(control->knobPosition(), 1);
    context.setPreview(QuillmoorAccessibilityPreview{false, false, true});
    control->setChecked(false);
    EXPECT_FALSE(control->knobMoving());
    EXPECT_EQ(control->knobPosition(), 0);
}

TEST(QuillmoorSwitch, OffAndOnColoursAndTheHighContrastTrack) {
    QWidget root;
    ViewContext context;
    ViewContext::attach(&root, &context);
    context.setPreview(QuillmoorAccessibilityPreview{false, false, true});
    auto* control = new QuillmoorSwitch(QStringLiteral("Sounds"), false, &root);
    control->resize(control->sizeHint());
    const QRectF track = control->trackRect();
    // Off leaves the knob 4 to 20 px into the 36 px track, so 5 px from the right end is bare
    // track.
    const QPoint trackEnd(int(track.right() - 5), int(track.center().y()));
    QImage image = switchOnCanvas(control);
    EXPECT_NEAR(image.pixelColor(trackEnd).red(), 51, 2);                                // white 0.2
    EXPECT_EQ(image.pixelColor(control->knobRect().center().toPoint()).red(), 255);    // white knob
    // The first flag raises the off track from 0.2 to 0.5 white, 255 * 0.5 = 127.5, on the
    // existing control without rebuilding it.
    context.setPreview(QuillmoorAccessibilityPreview{true, false, true});
    image = switchOnCanvas(control);
    EXPECT_NEAR(image.pixelColor(trackEnd).red(), 128, 2);                               // white 0.5
    control->setChecked(true);
    image = switchOnCanvas(control);
    EXPECT_EQ(image.pixelColor(control->knobRect().center().toPoint()).red(), 0);      // notch knob
    const QColor accent = image.pixelColor(int(track.left() + 5), int(track.center().y()));
    EXPECT_EQ(accent.green(), 179);
}

TEST(QuillmoorSwitch, IsWiderThanItsPlaceForItsFocusRing) {
    QWidget root;
    auto* layout = new QHBoxLayout(&root);
    auto* control = new QuillmoorSwitch(QStringLiteral("Sounds"), false, &root);
    QWidget* slot = switchSlot(control);
    layout->addWidget(slot);
    root.show();
    layout->activate();
    // Matching centres split the 8 px into 4 on each side: a 100 px slot would hold a 108 px
    // switch.
    EXPECT_EQ(control->width(), slot->width() + 8);
    EXPECT_EQ(control->geometry().center(), slot->geometry().center());
}

}  // namespace
}  // namespace quillmoor

namespace quillmoor {
namespace {

// With a screen reader running, controls built now still answer with their own
// interface, whatever Qt asked while they were being built.
TEST(SpokenControl, ControlsBuiltWhileAScreenReaderRunsSpeakForThemselves) {
    QAccessible::setActive(true);
    {
        QuillmoorSwitch control(QStringLiteral("Sounds"), true);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&control);
        EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
        EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("On"));
    }
    // Activation is process-wide, so it is turned off again for later tests, after the inner block
    // has destroyed the control.
    QAccessible::setActive(false);
}

}  // namespace
}  // namespace quillmoor
