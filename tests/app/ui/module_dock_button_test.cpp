/*
 * Checks the dock's tab buttons as a user meets them: their size, press, look, hover title, spoken
 * text and badge. Most tests build a small dock whose tabs share one hover object and one view
 * context, send events to a tab, then read the tab's state or rendered pixels. The shared hover
 * decides which tab shows its floating title, so the order of enter and leave events matters.
 * Tests of a single tab build it without a dock and pass no hover object.
 */
#include <gtest/gtest.h>

#include <QtGui/QAccessible>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>

#include "app/ui/module_dock_button.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"

namespace quillmoor {
namespace {

namespace T = QuillmoorTheme;

// DrawChildren alone leaves out the window background, so the tab is blended onto the black fill.
// For white paint the red channel then reads as opacity: 0.65 gives about 165.
QImage dockOnCanvas(QWidget* widget) {
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// A dock of tabs for the first modules, laid out side by side with room above them.
struct Dock : QWidget {
    ViewContext context;
    ModuleDockHover hover;
    QList<ModuleDockButton*> tabs;

    // The first module is the selected one. count must not exceed the number of modules, since the
    // list is indexed without a check.
    explicit Dock(bool showsTitle = false, int count = 3) {
        ViewContext::attach(this, &context);
        int x = 4;
        for (int i = 0; i < count; ++i) {
            auto* tab = new ModuleDockButton(kAllQuillmoorModules[size_t(i)], i == 0, showsTitle, std::nullopt, &hover,
                                             this);
            // Starting at y = 40 leaves room for a floating title, which sits 28 above the tab, at
            // y = 12, and so inside the dock.
            tab->setGeometry(x, 40, tab->sizeHint().width(), tab->sizeHint().height());
            x += tab->width() + 2;
            tabs << tab;
        }
        resize(x + 4, 80);
        show();
    }
};

// Sending the event directly delivers it at once and without moving the real pointer, so a test
// can choose any order of enter and leave.
void enter(QWidget* widget) {
    QEnterEvent event(QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), widget->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(widget, &event);
}

void leave(QWidget* widget) {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &event);
}

TEST(ModuleDockButton, NamedSizedAndActingOnPress) {
    Dock dock;
    ModuleDockButton* inbox = dock.tabs[0];
    EXPECT_EQ(inbox->objectName(), QStringLiteral("navigation-tab-inbox"));
    EXPECT_EQ(dock.tabs[2]->objectName(), QStringLiteral("navigation-tab-focus"));
    for (ModuleDockButton* tab : dock.tabs) {
        EXPECT_GE(tab->width(), 34);
        EXPECT_EQ(tab->height(), 32);
    }
    ModuleDockButton titled(QuillmoorModuleID::inbox, false, true, std::nullopt, nullptr);
    EXPECT_EQ(titled.sizeHint().height(), 32);
    // The sum, 51, is the tab's width without any text, so a larger hint shows that room was made
    // for the title.
    EXPECT_GT(titled.sizeHint().width(), 15 + 8 + 28);
    EXPECT_EQ(titled.toolTip(), title(QuillmoorModuleID::inbox));
    int selected = 0;
    QObject::connect(dock.tabs[1], &PressDownButton::triggered, [&] { ++selected; });
    // Any point of the 34 × 32 tab takes the press, also where it has no fill.
    QTest::mousePress(dock.tabs[1], Qt::LeftButton, {}, QPoint(1, 30));
    EXPECT_EQ(selected, 1);
    // The release must not count again: the action has already run on the press, and selected
    // stays at 1.
    QTest::mouseRelease(dock.tabs[1], Qt::LeftButton, {}, QPoint(1, 30));
    EXPECT_EQ(selected, 1);
}

TEST(ModuleDockButton, SelectedLookInNormalAndHighContrast) {
    Dock dock;
    ModuleDockButton* selected = dock.tabs[0];
    EXPECT_EQ(selected->background(), T::white(1, 0.16));
    EXPECT_EQ(selected->foreground(), T::text());
    EXPECT_EQ(dock.tabs[1]->background().alpha(), 0);
    // The preview is changed on the live context, and the existing tabs must answer with the new
    // colours without being rebuilt.
    dock.context.setPreview(QuillmoorAccessibilityPreview{true, false, false});
    EXPECT_EQ(selected->background(), T::white(1, 0.65));
    EXPECT_EQ(selected->foreground(), T::notch());
    EXPECT_EQ(dock.tabs[1]->foreground(), T::text());
    const QImage image = dockOnCanvas(selected);
    // Sampled near the top edge, at half the width: int(255 * 0.65) is 165, with 2 to spare for
    // rounding in the blend.
    EXPECT_NEAR(image.pixelColor(selected->width() / 2, 2).red(), int(255 * 0.65), 2);
    // The symbol in black somewhere in its square.
    int darkest = 255;
    // QRect's bottom and right are the last pixels inside it, hence the <= in the loops. A minimum
    // below 40 cannot come from the fill, which is about 165, so the dark symbol must have been
    // drawn.
    const QRect symbol = selected->symbolRect().toRect();
    for (int y = symbol.top(); y <= symbol.bottom(); ++y)
        for (int x = symbol.left(); x <= symbol.right(); ++x)
            darkest = std::min(darkest, image.pixelColor(x, y).red());
    EXPECT_LT(darkest, 40);
}

TEST(ModuleDockButton, AFloatingTitleFollowsTheSharedHover) {
    Dock dock;
    ModuleDockButton* a = dock.tabs[1];
    ModuleDockButton* b = dock.tabs[2];
    enter(a);
    ASSERT_NE(a->floatingTitle(), nullptr);
    QLabel* floating = a->floatingTitle();
    EXPECT_EQ(floating->text(), title(a->module()));
    EXPECT_EQ(floating->parentWidget(), &dock);
    EXPECT_EQ(floating->y(), a->y() - 28);
    EXPECT_NEAR(floating->geometry().center().x(), a->geometry().center().x(), 1);
    // The label must let the mouse through, and its accessible name stays empty because the tab
    // already speaks the same title.
    EXPECT_TRUE(floating->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(floating)->text(QAccessible::Name), QString());
    // Straight to the neighbour; A's exit arrives late.
    enter(b);
    leave(a);
    // The late leave of the first tab must not clear the hover, which by now belongs to its
    // neighbour. A tab may only end its own hover.
    EXPECT_EQ(dock.hover.module(), b->module());
    EXPECT_EQ(a->floatingTitle(), nullptr);
    ASSERT_NE(b->floatingTitle(), nullptr);
    leave(b);
    EXPECT_EQ(b->floatingTitle(), nullptr);
    EXPECT_FALSE(dock.hover.module());
    // A tab that goes while hovered takes its title with it.
    enter(a);
    // The label is a child of the dock, not of the tab, so Qt's parent ownership does not remove
    // it with the tab; the tab has to. QPointer turns null when the label is destroyed, here
    // before any event loop runs.
    QPointer<QLabel> shown = a->floatingTitle();
    ASSERT_TRUE(shown);
    delete a;
    EXPECT_TRUE(shown.isNull());
}

TEST(ModuleDockButton, NoFloatingTitleWhenTheTitleShows) {
    Dock dock(true);
    enter(dock.tabs[1]);
    // The hover is still recorded; only the extra label is left out, as the title already stands
    // in the tab.
    EXPECT_EQ(dock.hover.module(), dock.tabs[1]->module());
    EXPECT_EQ(dock.tabs[1]->floatingTitle(), nullptr);
}

TEST(ModuleDockButton, SpeaksTitleBadgeAndSelection) {
    Dock dock;
    ModuleDockButton* focus = dock.tabs[2];
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(focus);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), title(QuillmoorModuleID::focus));
    EXPECT_EQ(accessible->text(QAccessible::Value), QString());
    EXPECT_FALSE(accessible->state().selected);
    focus->setBadge(ModuleDockBadge::focus(0, QStringLiteral("Running")));
    // The interface obtained before setBadge gives the new text, so the value is read from the tab
    // on each query.
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("Running"));
    dock.tabs[0]->setBadge(ModuleDockBadge::needsYou());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(dock.tabs[0])->text(QAccessible::Value), QStringLiteral("Needs you"));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(dock.tabs[0])->state().selected);
    // A screen reader meets the tab as one element, with its title and badge in the name and
    // value.
    EXPECT_EQ(accessible->childCount(), 0);
}

TEST(ModuleDockButton, BadgesSitOnTheSymbolsCorner) {
    ModuleDockButton tab(QuillmoorModuleID::inbox, false, false, ModuleDockBadge::needsYou(), nullptr);
    tab.resize(tab.sizeHint());
    const QRectF symbol = tab.symbolRect();
    // The badge's right edge lies 3 beyond the symbol and its top 2 above it, so it overhangs the
    // corner.
    EXPECT_EQ(*tab.badgeRect(), QRectF(symbol.right() - 7 + 3, symbol.top() - 2, 7, 7));
    const QImage image = dockOnCanvas(&tab);
    const QColor gold = image.pixelColor(tab.badgeRect()->center().toPoint());
    // 179 is the green part of the theme's gold, so the badge's centre must be painted opaque.
    EXPECT_EQ(gold.green(), 179);
    tab.setBadge(ModuleDockBadge::focus(1, QStringLiteral("Completion waiting")));
    const QRectF pie = *tab.badgeRect();
    // The focus badge is a little smaller than the 7 wide dot and is placed by its centre, 1 to
    // the right of the symbol's top right corner.
    EXPECT_NEAR(pie.width(), 6.6, 1e-9);
    EXPECT_EQ(pie.center(), QPointF(symbol.right() + 1, symbol.top()));
    tab.setBadge(std::nullopt);
    EXPECT_FALSE(tab.badgeRect());
    EXPECT_EQ(ModuleDockBadge::focus(0.5, QStringLiteral("a")), ModuleDockBadge::focus(0.5, QStringLiteral("a")));
    // The progress is part of a badge's equality, not just its text.
    EXPECT_NE(ModuleDockBadge::focus(0.5, QStringLiteral("a")), ModuleDockBadge::focus(0.6, QStringLiteral("a")));
}

}  // namespace
}  // namespace quillmoor
