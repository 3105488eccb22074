#pragma once

// The top-level windows an X11 window manager lists (_NET_CLIENT_LIST) and the
// processes that own them (_NET_WM_PID), and raising one of them (_NET_ACTIVE_WINDOW).

#include <optional>

#include <xcb/xcb.h>

#include <QtCore/QSet>
#include <QtCore/QString>

namespace quillmoor::X11Windows {

// The owners of the listed client windows; none without an X11 display.
std::optional<QSet<qint32>> clientOwners();
std::optional<QSet<qint32>> clientOwners(xcb_connection_t* connection, xcb_window_t root);

// The first listed client window owned by `pid`; XCB_WINDOW_NONE when there is none.
xcb_window_t clientOf(xcb_connection_t* connection, xcb_window_t root, qint32 pid);

// Asks the window manager to raise and focus `window`.
void activate(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window);

// The pid of an "x11-pid:<N>" activation id; none for any other id.
std::optional<qint32> ownerFromID(const QString& id);

}  // namespace quillmoor::X11Windows
