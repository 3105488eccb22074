/*
 * Tests a row of choices drawn as segments on one plate, with a pill behind the chosen one. The
 * tests build a control from a shared option list and compare the geometry it reports, the pixels
 * it paints over black and what it tells accessibility clients. A choice arrives by mouse press,
 * accessible action or setSelection, and the pill then follows it. Where contrast or motion
 * matters, a ViewContext is attached to the parent widget and its preview is switched.
 */
#include <gtest/gtest.h>

#include <QtGui/QAccessible>
#include <QtTest/QTest>

#include "app/platform/power_conditions.h"
#include "app/ui/quillmoor_segmented.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"
#include "support/manual_animation_clock.h"

namespace quillmoor {
namespace {

namespace T = QuillmoorTheme;

const QList<QVariant> kOptions{QStringLiteral("day"), QStringLiteral("week"), QStringLiteral("month")};

// Upper-cases only the first character, so "week" becomes "Week"; an empty string stays empty.
QString titleOf(const QVariant& option) {
    const QString raw = option.toString();
    return raw.left(1).toUpper() + raw.mid(1);
}

// Only "week" has a badge. The nullopt for the others is what the badge test relies on when it
// expects no dot on the first segment.
std::optional<QString> badgeOf(const QVariant& option) {
    if (option.toString() == QStringLiteral("week"))
        return QStringLiteral("3");
    return std::nullopt;
}

// Leaving out DrawWindowBackground keeps the black fill under translucent paint, so expected
// colours can be worked out as blends over black. The image has the widget's size, so widget
// coordinates serve directly as pixel coordinates.
QImage segmentedOnCanvas(QWidget* widget) {
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(QuillmoorSegmented, SizesOfPlateAndSegments) {
    QuillmoorSegmented control(QStringLiteral("Range"), kOptions, kOptions[1], titleOf);
    EXPECT_EQ(control.sizeHint().height(), 36);
    // Starts from the plate's 8 px of total inset, 4 on each side. The segment widths are then
    // added with no gap between them, and the height follows the same sum: 28 + 8 = 36.
    int width = 8;
    for (QuillmoorSegment* segment : control.segments()) {
        // The chosen segment is measured in the headline font and the others in callout, so a
        // segment's width depends on whether it is selected.
        const QFont font = T::font(segment->isSelected() ? T::Font::headline : T::Font::callout);
        EXPECT_EQ(segment->width(), int(std::ceil(QFontMetricsF(font).horizontalAdvance(segment->title()))) + 24);
        EXPECT_EQ(segment->height(), 28);
        EXPECT_EQ(segment->y(), 4);
        width += segment->width();
    }
    EXPECT_EQ(control.sizeHint().width(), width);
    // With no options only the inset remains, hence 8 by 8, and there is no segment for a pill to
    // sit on.
    QuillmoorSegmented empty(QStringLiteral("Range"), {}, QVariant(), titleOf);
    EXPECT_EQ(empty.sizeHint(), QSize(8, 8));
    EXPECT_FALSE(empty.pillRect());
}

TEST(QuillmoorSegmented, OnlyTheChosenSegmentHasThePillAndANoneChoiceHasNone) {
    QuillmoorSegmented control(QStringLiteral("Range"), kOptions, kOptions[1], titleOf);
    ASSERT_TRUE(control.pillRect());
    EXPECT_EQ(*control.pillRect(), QRectF(control.segments()[1]->geometry()));
    EXPECT_FALSE(control.segments()[0]->isSelected());
    EXPECT_TRUE(control.segments()[1]->isSelected());
    const QImage image = segmentedOnCanvas(&control);
    // Pill white 0.2 over the elevated plate beside the title; plate alone elsewhere.
    const QRect second = control.segments()[1]->geometry();
    // Works out to 51 + 22.4, cut to 73. The sample lies 6 px inside the segment, within the
    // padding left of the title, so no glyph disturbs it.
    EXPECT_NEAR(image.pixelColor(second.left() + 6, second.center().y()).red(), int(255 * 0.2 + 28 * 0.8), 3);
    const QRect first = control.segments()[0]->geometry();
    EXPECT_NEAR(image.pixelColor(first.left() + 4, first.center().y()).red(), 28, 2);

    // A selection that matches no option is not replaced by the first one: nothing is marked and
    // the pill is absent.
    QuillmoorSegmented outside(QStringLiteral("Range"), kOptions, QStringLiteral("year"), titleOf);
    EXPECT_FALSE(outside.pillRect());
    for (QuillmoorSegment* segment : outside.segments())
        EXPECT_FALSE(segment->isSelected());
}

TEST(QuillmoorSegmented, APressChoosesAtOnceAndABadgeIsADotSpokenAsTheValue) {
    QuillmoorSegmented control(QStringLiteral("Range"), kOptions, kOptions[0], titleOf, badgeOf);
    QList<QVariant> chosen;
    // The handler only records. The control updates its own selection on a press, so the owner
    // need not write it back.
    QObject::connect(&control, &QuillmoorSegmented::selectionChanged, [&](const QVariant& v) { chosen << v; });
    control.show();
    QuillmoorSegment* week = control.segments()[1];
    QTest::mousePress(week, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0], kOptions[1]);
    EXPECT_EQ(control.selection(), kOptions[1]);
    // The choice was reported on the press, so the release must not report it again.
    QTest::mouseRelease(week, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(chosen.size(), 1);

    ASSERT_TRUE(week->badgeRect());
    EXPECT_EQ(week->badgeRect()->size(), QSizeF(5, 5));
    // The dot ends 8 px past the right-hand 12 px padding line, which leaves 4 px to the segment's
    // edge.
    EXPECT_DOUBLE_EQ(week->badgeRect()->right(), week->width() - 12 + 8);
    const QImage image = segmentedOnCanvas(week);
    const QColor dot = image.pixelColor(week->badgeRect()->center().toPoint());
    EXPECT_NEAR(dot.red(), 255, 2);
    EXPECT_NEAR(dot.green(), 179, 2);
    EXPECT_FALSE(control.segments()[0]->badgeRect());

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(week);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Week"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("3"));
    EXPECT_TRUE(accessible->state().selected);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    QAccessibleInterface* day = QAccessible::queryAccessibleInterface(control.segments()[0]);
    EXPECT_EQ(day->text(QAccessible::Value), QString());
    EXPECT_FALSE(day->state().selected);
    // The accessible press must take the same effect as a mouse press, moving the selection back
    // from "week" to "day".
    day->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(control.selection(), kOptions[0]);
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(&control);
    EXPECT_EQ(group->text(QAccessible::Name), QStringLiteral("Range"));
    EXPECT_EQ(group->childCount(), 3);
}

TEST(QuillmoorSegmented, HighContrastRaisesThePillAndDarkensTheChosenTitle) {
    QWidget root;
    ViewContext context;
    ViewContext::attach(&root, &context);
    context.setPreview(QuillmoorAccessibilityPreview{true, false, false});
    auto* control = new QuillmoorSegmented(QStringLiteral("Range"), kOptions, kOptions[1], titleOf, {}, &root);
    root.resize(300, 60);
    const QImage image = segmentedOnCanvas(control);
    const QRect second = control->segments()[1]->geometry();
    // The pill's white rises from 0.2 to 0.65 here: 165.75 + 9.8, cut to 175, against 73 in normal
    // contrast.
    EXPECT_NEAR(image.pixelColor(second.left() + 6, second.center().y()).red(), int(255 * 0.65 + 28 * 0.35), 3);
    // Somewhere in the title the notch black shows through the light pill.
    int darkest = 255;
    // Scans one pixel row across the title, since which column a glyph stroke crosses depends on
    // the font. The light pill alone stays near 175, so a value below 60 can only come from the
    // title.
    for (int x = second.left() + 12; x < second.right() - 12; ++x)
        darkest = std::min(darkest, image.pixelColor(x, second.center().y()).red());
    EXPECT_LT(darkest, 60);
}

TEST(QuillmoorSegmented, ThePillMovesByTheMotionPolicy) {
    QWidget root;
    ViewContext context;
    ViewContext::attach(&root, &context);
    auto* control = new QuillmoorSegmented(QStringLiteral("Range"), kOptions, kOptions[0], titleOf, {}, &root);
    const QRectF start = *control->pillRect();
    testing::ManualAnimationClock clock;
    control->setSelection(kOptions[2]);
    clock.step(0);  // the animation joins the clock
    // Derived from the context's current policy instead of a fixed number, so the duration check
    // follows whatever transitions the environment allows.
    const MotionAnimation expected = motionAnimation(context.environment().motion().transitions, 180);
    EXPECT_EQ(control->lastPillAnimation().durationMs, expected.durationMs);
    EXPECT_TRUE(control->pillMoving());
    EXPECT_EQ(*control->pillRect(), start);  // still where it was
    // The target moves to the new segment at once, while pillRect reports the position currently
    // drawn.
    EXPECT_EQ(*control->pillTarget(), QRectF(control->segments()[2]->geometry()));
    if (expected.animates()) {
        // The titles trade colours along the pill's way.
        EXPECT_EQ(control->segments()[0]->emphasis(), 1);
        EXPECT_EQ(control->segments()[2]->emphasis(), 0);
        // Halfway through, both titles must be between their end colours: the new one has begun to
        // gain emphasis and the old one to lose it.
        clock.step(expected.durationMs / 2);
        EXPECT_GT(control->segments()[2]->emphasis(), 0);
        EXPECT_LT(control->segments()[0]->emphasis(), 1);
        EXPECT_NE(*control->pillRect(), start);
    }
    // A full duration on top of the half already stepped puts the clock past the end, so the pill
    // must have settled exactly on its target.
    clock.step(expected.durationMs);
    ASSERT_FALSE(control->pillMoving());
    EXPECT_EQ(*control->pillRect(), QRectF(control->segments()[2]->geometry()));
    EXPECT_EQ(control->segments()[0]->emphasis(), 0);
    EXPECT_EQ(control->segments()[2]->emphasis(), 1);

    // Reduced motion: it jumps.
    context.setPreview(QuillmoorAccessibilityPreview{false, false, true});
    // No clock step follows: with reduced motion the pill has to be in place when setSelection
    // returns.
    control->setSelection(kOptions[1]);
    EXPECT_FALSE(control->pillMoving());
    EXPECT_EQ(control->lastPillAnimation().durationMs, 0);
    EXPECT_EQ(*control->pillRect(), QRectF(control->segments()[1]->geometry()));
    // The quick ease for an economical power mode.
    EXPECT_EQ(motionAnimation(MotionPolicy::Transitions::quickEase, 180).durationMs, 180);
}

}  // namespace
}  // namespace quillmoor
