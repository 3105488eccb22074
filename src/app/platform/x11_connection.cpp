#include "app/platform/x11_connection.h"

#include <xcb/xfixes.h>

#include <QtGui/QGuiApplication>

namespace quillmoor::X11Connection {

xcb_connection_t* get() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t root() {
    xcb_connection_t* connection = get();
    if (!connection)
        return 0;
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    return screens.rem > 0 ? screens.data->root : 0;
}

bool announcesSelectionChanges() {
    xcb_connection_t* connection = get();
    if (!connection)
        return false;
    // Cached by xcb after Qt's own query at start: no round trip.
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    return xfixes && xfixes->present;
}

}  // namespace quillmoor::X11Connection
