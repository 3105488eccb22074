#pragma once

// Queries of a test's own X11 client, on a connection of its own to the server another
// program shows on: atoms, who holds the keyboard, and the key that types a keysym.

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <utility>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QtCore/QByteArray>

namespace quillmoor::testing {

inline xcb_atom_t x11Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

// The window with the keyboard focus and the process that owns it (its _NET_WM_PID).
inline std::optional<std::pair<xcb_window_t, qint64>> x11Focused(xcb_connection_t* connection) {
    xcb_get_input_focus_reply_t* focus =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (!focus)
        return std::nullopt;
    const xcb_window_t window = focus->focus;
    free(focus);
    if (window == XCB_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT)
        return std::nullopt;
    xcb_get_property_reply_t* pid = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, x11Atom(connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1),
        nullptr);
    std::optional<std::pair<xcb_window_t, qint64>> owner;
    if (pid && xcb_get_property_value_length(pid) == 4)
        owner = std::pair{window, qint64(*static_cast<const uint32_t*>(xcb_get_property_value(pid)))};
    free(pid);
    return owner;
}

// The key code that types `keysym` in the server's keyboard mapping.
inline std::optional<xcb_keycode_t> x11Keycode(xcb_connection_t* connection, xcb_keysym_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, uint8_t(count)), nullptr);
    if (!mapping)
        return std::nullopt;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping);
    std::optional<xcb_keycode_t> code;
    for (int i = 0; i < count * mapping->keysyms_per_keycode && !code; ++i)
        if (symbols[i] == keysym)
            code = xcb_keycode_t(setup->min_keycode + i / mapping->keysyms_per_keycode);
    free(mapping);
    return code;
}

// Whether the server repeats a key held down; none when it does not answer.
inline std::optional<bool> x11KeysRepeat(xcb_connection_t* connection) {
    xcb_get_keyboard_control_reply_t* control =
        xcb_get_keyboard_control_reply(connection, xcb_get_keyboard_control(connection), nullptr);
    if (!control)
        return std::nullopt;
    const bool repeats = control->global_auto_repeat != XCB_AUTO_REPEAT_MODE_OFF;
    free(control);
    return repeats;
}

// The connection itself, to the display named (the environment's when none is), closed
// with it.
class X11Client {
public:
    explicit X11Client(const char* display = nullptr) : m_connection(xcb_connect(display, nullptr)) {}
    ~X11Client() { xcb_disconnect(m_connection); }
    X11Client(const X11Client&) = delete;
    X11Client& operator=(const X11Client&) = delete;

    bool ok() const { return !xcb_connection_has_error(m_connection); }
    xcb_connection_t* connection() const { return m_connection; }

    // The window with the keyboard focus and the process that owns it.
    std::optional<std::pair<xcb_window_t, qint64>> focused() const { return x11Focused(m_connection); }

    // A press and release through XTest of the key that types each keysym in turn, then a
    // flush; false (at the first keysym no key types) when one is not on the keyboard.
    bool type(std::initializer_list<xcb_keysym_t> keysyms) const { return type(keysyms.begin(), keysyms.end()); }
    template <typename Iterator>
    bool type(Iterator first, Iterator last) const {
        for (; first != last; ++first) {
            const std::optional<xcb_keycode_t> code = x11Keycode(m_connection, *first);
            if (!code)
                return false;
            for (const uint8_t type : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)})
                xcb_test_fake_input(m_connection, type, *code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        xcb_flush(m_connection);
        return true;
    }

private:
    xcb_connection_t* m_connection;
};

}  // namespace quillmoor::testing
