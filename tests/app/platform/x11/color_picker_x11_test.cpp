// The app's own colour picker on a real X server: it captures the screen, a click
// through XTest picks the pixel under the pointer, Escape picks nothing.

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QtCore/QElapsedTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include "app/platform/x11_color_picker.h"
#include "support/x11_test_input.h"

using namespace quillmoor;
using namespace Qt::StringLiterals;

namespace {

// A window painted in two colours: left half red, right half blue.
class TwoColours final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width() / 2, height()), QColor(255, 0, 0));
        painter.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), QColor(0, 0, 255));
        painted = true;
    }

public:
    bool painted = false;
};

TEST(X11ColorPicker, AClickPicksThePixelUnderThePointerAndEscapePicksNothing) {
    if (!qEnvironmentVariableIsEmpty("QUILLMOOR_NO_X") || !quillmoor::testing::x11Connection())
        GTEST_SKIP() << "Skipped: no X display";
    TwoColours colours;
    colours.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    colours.setGeometry(100, 100, 400, 200);
    colours.show();
    ASSERT_TRUE(quillmoor::testing::x11WaitFor([&] { return colours.painted; }));
    // The X server has the painted window before the capture is taken.
    ASSERT_TRUE(quillmoor::testing::x11WaitFor([&] {
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return shot.pixelColor(150, 150) == QColor(255, 0, 0) && shot.pixelColor(450, 150) == QColor(0, 0, 255);
    }));

    X11ColorPicker picker;
    const struct {
        QPoint at;
        QString hex;
    } cases[] = {{{150, 150}, u"#FF0000"_s}, {{450, 250}, u"#0000FF"_s}};
    for (const auto& c : cases) {
        QStringList picked;
        picker.pick([&picked](const QString& hex) { picked << hex; });
        ASSERT_TRUE(picker.isShowing());
        ASSERT_TRUE(quillmoor::testing::x11WaitFor([&] {
            const QList<QWidget*> windows = picker.windows();
            return !windows.isEmpty() && windows.first()->isVisible() && QWidget::mouseGrabber() == windows.first();
        }));
        quillmoor::testing::x11FakeInput(XCB_MOTION_NOTIFY, 0, c.at);
        quillmoor::testing::x11FakeInput(XCB_BUTTON_PRESS, 1);
        quillmoor::testing::x11FakeInput(XCB_BUTTON_RELEASE, 1);
        ASSERT_TRUE(quillmoor::testing::x11WaitFor([&] { return !picked.isEmpty(); })) << c.hex.toStdString();
        EXPECT_EQ(picked, QStringList{c.hex});
        EXPECT_FALSE(picker.isShowing());
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.hex);
    }

    // Escape closes the picker; nothing is picked or copied.
    QGuiApplication::clipboard()->setText(u"kept"_s);
    bool called = false;
    picker.pick([&called](const QString&) { called = true; });
    ASSERT_TRUE(quillmoor::testing::x11WaitFor([&] {
        const QList<QWidget*> windows = picker.windows();
        return !windows.isEmpty() && QWidget::keyboardGrabber() == windows.first();
    }));
    // Escape is key code 9 in the X server's default key map.
    quillmoor::testing::x11FakeInput(XCB_KEY_PRESS, 9);
    quillmoor::testing::x11FakeInput(XCB_KEY_RELEASE, 9);
    ASSERT_TRUE(quillmoor::testing::x11WaitFor([&] { return !picker.isShowing(); }));
    EXPECT_FALSE(called);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"kept"_s);
}

}  // namespace
