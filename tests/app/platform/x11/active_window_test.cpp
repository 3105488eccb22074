/*
 * Checks how ActiveWindow finds the class of the active window by playing the window manager's
 * part on a real X server. The test names a window of its own in a root window property, then
 * compares the answer with the window's class, and also covers no named window and no class.
 */
#include <gtest/gtest.h>

#include <QtCore/QByteArray>

#include "app/platform/active_window.h"
#include "app/platform/x11_connection.h"

namespace quillmoor {
namespace {

xcb_atom_t activeAtom(xcb_connection_t* connection) {
    // The array's size includes the closing null, which is not part of an atom's name.
    static constexpr char name[] = "_NET_ACTIVE_WINDOW";
    auto* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof(name) - 1, name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

TEST(ActiveWindow, ReadsTheClassOfTheWindowTheManagerNames) {
    xcb_connection_t* connection = X11Connection::get();
    if (!connection)
        GTEST_SKIP() << "no X connection";
    const xcb_window_t root = X11Connection::root();
    const xcb_atom_t active = activeAtom(connection);

    // Nothing named: none.
    xcb_delete_property(connection, root, active);
    xcb_flush(connection);
    EXPECT_EQ(ActiveWindow::applicationClass(), std::nullopt);

    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    // The property holds two null-terminated strings, instance then class: 6 + 16 = 22 bytes. The
    // length is given because the text would otherwise end at the first null.
    const QByteArray wmClass("gedit\0org.gnome.gedit\0", 22);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        wmClass.size(), wmClass.constData());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, active, XCB_ATOM_WINDOW, 32, 1, &window);
    xcb_flush(connection);
    EXPECT_EQ(ActiveWindow::applicationClass(), QStringLiteral("org.gnome.gedit"));

    // A window without a class: none.
    xcb_delete_property(connection, window, XCB_ATOM_WM_CLASS);
    xcb_flush(connection);
    EXPECT_EQ(ActiveWindow::applicationClass(), std::nullopt);

    // The root stops naming the window before it is destroyed.
    xcb_delete_property(connection, root, active);
    xcb_destroy_window(connection, window);
    xcb_flush(connection);
}

}  // namespace
}  // namespace quillmoor
