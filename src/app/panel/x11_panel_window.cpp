#include "app/panel/x11_panel_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

namespace quillmoor::X11PanelWindow {

namespace {

xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const auto cookie = xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(c, cookie, nullptr),
                                                                        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t rootOf(xcb_connection_t* c) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    return screen ? screen->root : xcb_window_t(XCB_WINDOW_NONE);
}

constexpr const char* kStates[] = {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
                                   "_NET_WM_STATE_SKIP_PAGER"};

}  // namespace

bool available() {
    return connection() != nullptr;
}

void applyStates(QWidget& window) {
    xcb_connection_t* c = connection();
    if (!c)
        return;
    const auto id = xcb_window_t(window.winId());
    // Every name asked at once: one round trip, not one per atom, right after the map.
    std::vector<xcb_intern_atom_cookie_t> cookies;
    cookies.push_back(xcb_intern_atom(c, 0, uint16_t(std::strlen("_NET_WM_STATE")), "_NET_WM_STATE"));
    for (const char* name : kStates)
        cookies.push_back(xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name));
    std::vector<xcb_atom_t> atoms;
    for (const xcb_intern_atom_cookie_t& cookie : cookies) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(c, cookie, nullptr),
                                                                            &std::free);
        atoms.push_back(reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE));
    }
    const xcb_atom_t stateAtom = atoms.front();
    const std::vector<xcb_atom_t> wanted(atoms.begin() + 1, atoms.end());
    if (!window.isVisible()) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, stateAtom, XCB_ATOM_ATOM, 32, uint32_t(wanted.size()),
                            wanted.data());
    } else {
        // A mapped window asks the window manager (EWMH: action 1 adds, source 1 is an
        // application). Without a window manager nobody answers, so the property is also
        // written directly.
        for (xcb_atom_t state : wanted) {
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = id;
            event.type = stateAtom;
            event.data.data32[0] = 1;
            event.data.data32[1] = state;
            event.data.data32[3] = 1;
            xcb_send_event(c, 0, rootOf(c),
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&event));
        }
        // The states present, compared as atoms: no round trip per name.
        const auto cookie = xcb_get_property(c, 0, id, stateAtom, XCB_ATOM_ATOM, 0, 64);
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(c, cookie, nullptr), &std::free);
        std::vector<xcb_atom_t> present;
        if (reply && reply->format == 32) {
            const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
            present.assign(values, values + xcb_get_property_value_length(reply.get()) / 4);
        }
        std::vector<xcb_atom_t> missing;
        for (xcb_atom_t state : wanted) {
            if (std::find(present.begin(), present.end(), state) == present.end())
                missing.push_back(state);
        }
        if (!missing.empty())
            xcb_change_property(c, XCB_PROP_MODE_APPEND, id, stateAtom, XCB_ATOM_ATOM, 32, uint32_t(missing.size()),
                                missing.data());
    }
    xcb_flush(c);
}

QList<QString> states(QWidget& window) {
    QList<QString> names;
    xcb_connection_t* c = connection();
    if (!c)
        return names;
    const auto cookie = xcb_get_property(c, 0, xcb_window_t(window.winId()), atom(c, "_NET_WM_STATE"),
                                         XCB_ATOM_ATOM, 0, 64);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(xcb_get_property_reply(c, cookie, nullptr),
                                                                         &std::free);
    if (!reply || reply->format != 32)
        return names;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i) {
        const auto nameCookie = xcb_get_atom_name(c, atoms[i]);
        std::unique_ptr<xcb_get_atom_name_reply_t, decltype(&std::free)> name(
            xcb_get_atom_name_reply(c, nameCookie, nullptr), &std::free);
        if (name)
            names.append(QString::fromLatin1(xcb_get_atom_name_name(name.get()),
                                             xcb_get_atom_name_name_length(name.get())));
    }
    return names;
}

void setInputRegion(QWidget& window, const QRegion& region) {
    xcb_connection_t* c = connection();
    if (!c)
        return;
    const double scale = window.devicePixelRatioF();
    std::vector<xcb_rectangle_t> rectangles;
    for (const QRect& r : region) {
        const int left = int(std::floor(r.left() * scale));
        const int top = int(std::floor(r.top() * scale));
        const int right = int(std::ceil((r.right() + 1) * scale));
        const int bottom = int(std::ceil((r.bottom() + 1) * scale));
        rectangles.push_back(xcb_rectangle_t{int16_t(left), int16_t(top), uint16_t(right - left),
                                             uint16_t(bottom - top)});
    }
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                         xcb_window_t(window.winId()), 0, 0, uint32_t(rectangles.size()), rectangles.data());
    xcb_flush(c);
}

quintptr activeWindow() {
    xcb_connection_t* c = connection();
    if (!c)
        return 0;
    const auto cookie = xcb_get_property(c, 0, rootOf(c), atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(xcb_get_property_reply(c, cookie, nullptr),
                                                                         &std::free);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return 0;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

void activate(quintptr window) {
    xcb_connection_t* c = connection();
    if (!c || window == 0)
        return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window);
    event.type = atom(c, "_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2;  // a pager: the window manager honours it
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, rootOf(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

bool compositing() {
    xcb_connection_t* c = connection();
    if (!c)
        return false;
    // The default screen's number is what Qt connected to; _NET_WM_CM_S<n> names its owner.
    int screen = 0;
    if (const char* display = std::getenv("DISPLAY")) {
        const char* dot = std::strrchr(display, '.');
        const char* colon = std::strrchr(display, ':');
        if (dot && colon && dot > colon)
            screen = std::atoi(dot + 1);
    }
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    const auto cookie = xcb_get_selection_owner(c, atom(c, name.constData()));
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
        xcb_get_selection_owner_reply(c, cookie, nullptr), &std::free);
    return reply && reply->owner != XCB_WINDOW_NONE;
}

}  // namespace quillmoor::X11PanelWindow
