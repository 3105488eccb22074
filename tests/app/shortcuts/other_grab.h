/*
 * Opens a separate X connection and grabs one chord on the root window, so that a grab of the same
 * chord by the code under test fails. The constructor does the whole job; check held() before
 * relying on it. The server drops the grab when the connection closes, in release() or the
 * destructor.
 */
#pragma once

// Another X client holding a key chord on the root window, as another program would.

#include <cstdlib>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace quillmoor::testing {

class OtherGrab {
public:
    OtherGrab(xcb_keysym_t symbol, quint16 mask) : m_connection(xcb_connect(nullptr, nullptr)) {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_connection);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, symbol);
        m_code = codes ? codes[0] : 0;
        free(codes);
        xcb_key_symbols_free(symbols);
        m_mask = mask;
        // The checked request waits for the server's answer, so held() is settled once the
        // constructor returns.
        xcb_generic_error_t* error = xcb_request_check(
            m_connection, xcb_grab_key_checked(m_connection, 1, m_root, m_mask, m_code, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC));
        m_held = error == nullptr && m_code != 0;
        free(error);
    }
    ~OtherGrab() { release(); }
    bool held() const { return m_held; }
    void release() {
        if (!m_connection)
            return;
        xcb_disconnect(m_connection);
        // Null turns the destructor's release() after an explicit one into a no-op.
        m_connection = nullptr;
    }

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_keycode_t m_code = 0;
    quint16 m_mask = 0;
    bool m_held = false;
};

}  // namespace quillmoor::testing
