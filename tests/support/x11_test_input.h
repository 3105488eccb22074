#pragma once

// Real X11 input for tests under Xvfb: the app's own connection, XTest events and a
// bounded wait for what they cause.

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QPoint>
#include <QtGui/QGuiApplication>

namespace quillmoor::testing {

inline xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Runs the event loop until `done`, at most a minute.
template <typename Predicate>
bool x11WaitFor(Predicate done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// One XTest event: a pointer move to `at` (root coordinates), or a button or key by `detail`.
inline void x11FakeInput(uint8_t type, uint8_t detail, QPoint at = {}) {
    xcb_connection_t* c = x11Connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_test_fake_input(c, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? root : XCB_NONE,
                        int16_t(at.x()), int16_t(at.y()), 0);
    xcb_flush(c);
}

}  // namespace quillmoor::testing
