#include "app/platform/x11_pointer_motion.h"

#include <cstdlib>
#include <utility>

#include <xcb/xinput.h>

#include <QtCore/QCoreApplication>

#include "app/platform/x11_connection.h"

namespace quillmoor {

namespace {

// Pointers real and emulated (XTest) move with raw motion; a touch screen's with raw
// touches, which a server before XInput 2.2 refuses to select.
constexpr uint32_t kTouchMask = XCB_INPUT_XI_EVENT_MASK_RAW_TOUCH_BEGIN | XCB_INPUT_XI_EVENT_MASK_RAW_TOUCH_UPDATE;

// Selects the raw events `bits` on the root for the master devices. Qt keeps its own
// selection on the root for all devices, which stays untouched.
xcb_void_cookie_t selectRawEvents(xcb_connection_t* connection, xcb_window_t root, uint32_t bits, bool checked) {
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, bits};
    return checked ? xcb_input_xi_select_events_checked(connection, root, 1, &mask.head)
                   : xcb_input_xi_select_events(connection, root, 1, &mask.head);
}

// Whether the server took the selection.
bool selectChecked(xcb_connection_t* connection, xcb_window_t root, uint32_t bits) {
    xcb_generic_error_t* error = xcb_request_check(connection, selectRawEvents(connection, root, bits, true));
    std::free(error);
    return !error;
}

}  // namespace

X11PointerMotion::X11PointerMotion() {
    xcb_connection_t* connection = X11Connection::get();
    if (!connection)
        return;
    // Qt has already negotiated XInput 2 on this connection when the server has it; the
    // extension's data is cached from Qt's own query.
    const xcb_query_extension_reply_t* input = xcb_get_extension_data(connection, &xcb_input_id);
    if (!input || !input->present)
        return;
    // One round trip, once: listening from the start, with the mask the server takes.
    const xcb_window_t root = X11Connection::root();
    if (selectChecked(connection, root, XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | kTouchMask))
        m_mask = XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | kTouchMask;
    else if (selectChecked(connection, root, XCB_INPUT_XI_EVENT_MASK_RAW_MOTION))
        m_mask = XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
    else
        return;
    m_connection = connection;
    m_root = root;
    m_opcode = input->major_opcode;
    m_selected = true;
    QCoreApplication::instance()->installNativeEventFilter(this);
}

bool X11PointerMotion::moved() const {
    return m_moved || !m_connection || X11Connection::get() != m_connection;
}

void X11PointerMotion::listen() {
    m_moved = false;
    if (!m_selected && m_connection && X11Connection::get() == m_connection)
        select(true);
}

void X11PointerMotion::select(bool on) {
    selectRawEvents(m_connection, m_root, on ? m_mask : 0, false);
    xcb_flush(m_connection);
    m_selected = on;
}

bool X11PointerMotion::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!m_selected || eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
    // A pointer that reaches the app's own windows however it moved: a warp (what
    // `xdotool mousemove` and keyboard pointer tools do) makes no raw motion.
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
    case XCB_MOTION_NOTIFY:
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY:
        markMoved();
        return false;
    case XCB_GE_GENERIC:
        break;
    default:
        return false;
    }
    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    if (generic->extension != m_opcode)
        return false;
    switch (generic->event_type) {
    case XCB_INPUT_RAW_MOTION:
    case XCB_INPUT_RAW_TOUCH_BEGIN:
    case XCB_INPUT_RAW_TOUCH_UPDATE:
    // Qt's own selection on its windows, as above.
    case XCB_INPUT_BUTTON_PRESS:
    case XCB_INPUT_BUTTON_RELEASE:
    case XCB_INPUT_MOTION:
    case XCB_INPUT_ENTER:
    case XCB_INPUT_LEAVE:
        markMoved();
        break;
    default:
        break;
    }
    // Qt may want the event too.
    return false;
}

void X11PointerMotion::markMoved() {
    m_moved = true;
    select(false);
    if (m_notify)
        std::exchange(m_notify, {})();
}

}  // namespace quillmoor
