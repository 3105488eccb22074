// The panel's pointer on a real X server: read every second, a pointer that stood still
// is answered without a round trip to the server, and a moved one afresh.

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include "app/panel/notch_pointer.h"
#include "support/x11_test_input.h"

using namespace quillmoor;
using namespace quillmoor::testing;

namespace {

void moveTo(QPointF at) {
    const qreal scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    x11FakeInput(XCB_MOTION_NOTIFY, 0, (at * scale).toPoint());
}

// A warp of the pointer to `at`: what `xdotool mousemove` does, and no raw motion.
void warpTo(QPointF at) {
    xcb_connection_t* c = x11Connection();
    const QPoint device = (at * QGuiApplication::primaryScreen()->devicePixelRatio()).toPoint();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_warp_pointer(c, XCB_NONE, root, 0, 0, 0, 0, int16_t(device.x()), int16_t(device.y()));
    xcb_flush(c);
}

// The sequence number of the next request on the app's connection: what the reads in
// between sent to the server.
unsigned nextRequest(xcb_connection_t* c) {
    return xcb_no_operation(c).sequence + 1;
}

}  // namespace

TEST(SystemPointerX11, AStillPointerIsReadWithoutAskingTheServerAndAMovedOneAfresh) {
    xcb_connection_t* c = x11Connection();
    ASSERT_NE(c, nullptr);
    NotchPointer& pointer = NotchPointer::system();

    for (const QPointF at : {QPointF(200, 300), QPointF(640, 2), QPointF(641, 2)}) {
        SCOPED_TRACE(at.x());
        moveTo(at);
        ASSERT_TRUE(x11WaitFor([&] { return pointer.position() == at; }));

        const unsigned before = nextRequest(c);
        for (int second = 0; second < 5; ++second)
            EXPECT_EQ(pointer.position(), at);
        EXPECT_EQ(nextRequest(c) - before, 1u) << "the still pointer was asked for";
    }
}

// A pointer warped onto one of the app's windows comes with no raw motion: the window's
// own pointer events tell that it moved, so a panel under it is not taken as left.
TEST(SystemPointerX11, APointerWarpedOntoAWindowOfTheAppIsReadAfresh) {
    ASSERT_NE(x11Connection(), nullptr);
    NotchPointer& pointer = NotchPointer::system();
    QWidget window;
    window.setGeometry(300, 200, 200, 150);
    window.show();
    ASSERT_TRUE(x11WaitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));

    moveTo(QPointF(20, 20));
    ASSERT_TRUE(x11WaitFor([&] { return pointer.position() == QPointF(20, 20); }));
    const QPointF inside = QRectF(window.geometry()).center();
    warpTo(inside);
    EXPECT_TRUE(x11WaitFor([&] { return pointer.position() == inside; }))
        << "still read at " << pointer.position().x() << "," << pointer.position().y();
}
