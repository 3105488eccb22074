#include "app/platform/x11_windows.h"

#include <cstdlib>
#include <memory>

#include <QtCore/QRegularExpression>

#include "app/platform/x11_connection.h"

namespace quillmoor::X11Windows {

namespace {

struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, Free>;

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, quint16(qstrlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QList<xcb_window_t> clients(xcb_connection_t* connection, xcb_window_t root) {
    QList<xcb_window_t> windows;
    const xcb_atom_t list = atom(connection, "_NET_CLIENT_LIST");
    if (list == XCB_ATOM_NONE)
        return windows;
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, list, XCB_ATOM_WINDOW, 0, 16384), nullptr));
    if (!reply || reply->format != 32)
        return windows;
    const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_window_t));
    for (int i = 0; i < count; ++i)
        windows.append(ids[i]);
    return windows;
}

std::optional<qint32> ownerOf(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t pidAtom) {
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    const quint32 pid = *static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    if (pid == 0 || pid > 0x7fffffffu)
        return std::nullopt;
    return qint32(pid);
}

}  // namespace

std::optional<QSet<qint32>> clientOwners() {
    xcb_connection_t* connection = X11Connection::get();
    if (!connection)
        return std::nullopt;
    return clientOwners(connection, X11Connection::root());
}

std::optional<QSet<qint32>> clientOwners(xcb_connection_t* connection, xcb_window_t root) {
    if (!connection || xcb_connection_has_error(connection) || root == 0)
        return std::nullopt;
    QSet<qint32> owners;
    const xcb_atom_t pidAtom = atom(connection, "_NET_WM_PID");
    if (pidAtom == XCB_ATOM_NONE)
        return owners;
    for (const xcb_window_t window : clients(connection, root)) {
        if (const auto pid = ownerOf(connection, window, pidAtom))
            owners.insert(*pid);
    }
    return owners;
}

xcb_window_t clientOf(xcb_connection_t* connection, xcb_window_t root, qint32 pid) {
    if (!connection || xcb_connection_has_error(connection) || root == 0)
        return XCB_WINDOW_NONE;
    const xcb_atom_t pidAtom = atom(connection, "_NET_WM_PID");
    if (pidAtom == XCB_ATOM_NONE)
        return XCB_WINDOW_NONE;
    for (const xcb_window_t window : clients(connection, root)) {
        if (ownerOf(connection, window, pidAtom) == pid)
            return window;
    }
    return XCB_WINDOW_NONE;
}

void activate(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window) {
    const xcb_atom_t active = atom(connection, "_NET_ACTIVE_WINDOW");
    if (active == XCB_ATOM_NONE || window == XCB_WINDOW_NONE)
        return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = active;
    event.data.data32[0] = 2;  // a pager's request: honoured even without a timestamp
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}

std::optional<qint32> ownerFromID(const QString& id) {
    static const QRegularExpression pattern(QStringLiteral("\\Ax11-pid:([1-9][0-9]{0,9})\\z"));
    const auto match = pattern.match(id);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 pid = match.captured(1).toLongLong(&ok);
    if (!ok || pid > 0x7fffffffLL)
        return std::nullopt;
    return qint32(pid);
}

}  // namespace quillmoor::X11Windows
