#include "app/platform/active_window.h"

#include <cstdlib>
#include <memory>

#include <QtCore/QByteArray>
#include <QtCore/QList>

#include "app/platform/x11_connection.h"

namespace quillmoor::ActiveWindow {

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

}  // namespace

std::optional<QString> applicationClass() {
    const std::optional<Window> window = current();
    if (!window)
        return std::nullopt;
    // The class name, or the instance name when the window gives no class.
    const QString name = window->className.isEmpty() ? window->instance : window->className;
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

std::optional<Window> current() {
    return current(X11Connection::get(), X11Connection::root());
}

std::optional<Window> current(xcb_connection_t* connection, xcb_window_t root) {
    if (!connection || root == XCB_WINDOW_NONE)
        return std::nullopt;
    static constexpr char name[] = "_NET_ACTIVE_WINDOW";
    const Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof(name) - 1, name), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return std::nullopt;
    const Reply<xcb_get_property_reply_t> active(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!active || active->type != XCB_ATOM_WINDOW || xcb_get_property_value_length(active.get()) < 4)
        return std::nullopt;
    Window window;
    window.id = *static_cast<const xcb_window_t*>(xcb_get_property_value(active.get()));
    if (window.id == XCB_WINDOW_NONE)
        return std::nullopt;
    const Reply<xcb_get_property_reply_t> wmClass(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window.id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
    if (wmClass) {
        const QByteArray bytes(static_cast<const char*>(xcb_get_property_value(wmClass.get())),
                               xcb_get_property_value_length(wmClass.get()));
        const QList<QByteArray> parts = bytes.split('\0');
        window.instance = QString::fromUtf8(parts.value(0));
        window.className = QString::fromUtf8(parts.value(1));
    }
    return window;
}

}  // namespace quillmoor::ActiveWindow
