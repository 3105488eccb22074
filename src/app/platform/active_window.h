#pragma once

// The application in front: the window class (WM_CLASS) of the window the window
// manager names in _NET_ACTIVE_WINDOW. None off X11, without a window manager that
// names one, or for a window without a class.

#include <optional>

#include <xcb/xcb.h>

#include <QtCore/QString>

namespace quillmoor::ActiveWindow {

std::optional<QString> applicationClass();

// The active window itself: its id and both WM_CLASS names (either may be empty).
struct Window {
    xcb_window_t id = XCB_WINDOW_NONE;
    QString instance;
    QString className;

    bool operator==(const Window&) const = default;
};

// None off X11 or when no window is named.
std::optional<Window> current();
std::optional<Window> current(xcb_connection_t* connection, xcb_window_t root);

}  // namespace quillmoor::ActiveWindow
