#include "app/platform/x11_connection.h"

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

}  // namespace quillmoor::X11Connection
