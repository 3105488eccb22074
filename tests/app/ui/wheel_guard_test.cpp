/*
 * Sends wheel events straight to a combo box, a spin box and a slider and checks who reacts, the
 * control or the scroll area around it. Each test calls WheelGuard::install() before it creates
 * its controls, then turns the wheel one notch and reads the values and the scroll bar. The
 * outcome depends on focus and on whether a scrolling page surrounds the control.
 */
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include "app/ui/wheel_guard.h"

using namespace quillmoor;

namespace {

void turnWheelOver(QWidget* widget) {
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    // An angle delta of -120 is one notch downwards: it takes a combo box from index 0 to 1, or
    // moves a page's scroll bar up from 0. sendEvent delivers at once, so callers can check the
    // result on the next line.
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

// A settings-like page taller than its window, with one of each wheel-taking control.
struct Page {
    QScrollArea area;
    QComboBox* combo = nullptr;
    QSpinBox* spin = nullptr;
    QSlider* slider = nullptr;

    Page() {
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        combo = new QComboBox;
        combo->addItems({QStringLiteral("Off"), QStringLiteral("Show Codex approvals"), QStringLiteral("Answer")});
        spin = new QSpinBox;
        slider = new QSlider(Qt::Horizontal);
        slider->setRange(0, 10);
        for (QWidget* control : {static_cast<QWidget*>(combo), static_cast<QWidget*>(spin),
                                 static_cast<QWidget*>(slider)})
            layout->addWidget(control);
        layout->addSpacing(2000);
        // The column takes its size from its layout here, so the controls and the 2000 px of
        // spacing must be in first. The area then owns the column and, through it, the three
        // controls.
        area.setWidget(column);
        area.resize(300, 200);
        area.show();
        QApplication::processEvents();
    }
};

}  // namespace

TEST(WheelGuard, UnfocusedControlsInAScrollingPageLeaveTheWheelToThePage) {
    WheelGuard::install();
    Page page;
    QScrollBar* bar = page.area.verticalScrollBar();
    for (QWidget* control : {static_cast<QWidget*>(page.combo), static_cast<QWidget*>(page.spin),
                             static_cast<QWidget*>(page.slider)}) {
        // They take focus by click or Tab, never by the wheel.
        EXPECT_EQ(control->focusPolicy(), Qt::StrongFocus) << control->metaObject()->className();
        // The window gives its first control focus when it opens; the page is only scrolled past it.
        control->clearFocus();
        ASSERT_FALSE(control->hasFocus());
        const int scrolled = bar->value();
        turnWheelOver(control);
        EXPECT_GT(bar->value(), scrolled) << control->metaObject()->className();
        bar->setValue(0);
    }
    EXPECT_EQ(page.combo->currentIndex(), 0);
    EXPECT_EQ(page.spin->value(), 0);
    EXPECT_EQ(page.slider->value(), 0);
    // The page's own scroll bar keeps the wheel.
    EXPECT_FALSE(WheelGuard::guards(bar));
}

TEST(WheelGuard, AFocusedControlTakesTheWheel) {
    WheelGuard::install();
    Page page;
    page.area.activateWindow();
    QApplication::setActiveWindow(&page.area);
    // hasFocus() is true only inside the active window, so the window is activated before the
    // combo asks for focus.
    page.combo->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(page.combo->hasFocus());
    turnWheelOver(page.combo);
    EXPECT_EQ(page.combo->currentIndex(), 1);
    EXPECT_EQ(page.area.verticalScrollBar()->value(), 0);
}

TEST(WheelGuard, OutsideAScrollingPageAControlKeepsTheWheel) {
    WheelGuard::install();
    QComboBox combo;
    combo.addItems({QStringLiteral("One"), QStringLiteral("Two")});
    combo.show();
    QApplication::processEvents();
    turnWheelOver(&combo);
    EXPECT_EQ(combo.currentIndex(), 1);
}
