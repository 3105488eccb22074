#pragma once

// The X connection Qt's xcb platform holds; none on other platforms (offscreen,
// Wayland without XWayland).

#include <xcb/xcb.h>

namespace quillmoor::X11Connection {

xcb_connection_t* get();
// The first screen's root window; 0 without a connection.
xcb_window_t root();
// Whether the server tells selection owner changes (XFixes), so Qt announces every
// change of the clipboard as it happens.
bool announcesSelectionChanges();

}  // namespace quillmoor::X11Connection
