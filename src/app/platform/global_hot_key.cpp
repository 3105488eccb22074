#include "app/platform/global_hot_key.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include "app/platform/x11_connection.h"
#include "app/platform/shell_logging.h"
#include "core/shortcuts/key_codes.h"

namespace quillmoor {

namespace {

quint32 issued = 0;

constexpr quint16 kNumLock = XCB_MOD_MASK_2;
// The grab is repeated with Caps Lock and Num Lock, which must not stop the chord.
constexpr quint16 kLockVariants[] = {0, XCB_MOD_MASK_LOCK, kNumLock, XCB_MOD_MASK_LOCK | kNumLock};

// Command → Control, Option → Alt (Mod1), Control → Super (Mod4), Shift → Shift.
quint16 xModifiers(quint32 carbon) {
    quint16 mask = 0;
    if (carbon & GlobalHotKey::kCommand)
        mask |= XCB_MOD_MASK_CONTROL;
    if (carbon & GlobalHotKey::kOption)
        mask |= XCB_MOD_MASK_1;
    if (carbon & GlobalHotKey::kControl)
        mask |= XCB_MOD_MASK_4;
    if (carbon & GlobalHotKey::kShift)
        mask |= XCB_MOD_MASK_SHIFT;
    return mask;
}

// The X keysym of a Qt key; 0 when there is none here.
xcb_keysym_t keysym(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return xcb_keysym_t(key - Qt::Key_A + 'a');
    if (key >= 0x20 && key <= 0x7e)
        return xcb_keysym_t(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return xcb_keysym_t(0xffbe + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Return: return 0xff0d;
    case Qt::Key_Enter: return 0xff8d;
    case Qt::Key_Tab: return 0xff09;
    case Qt::Key_Backspace: return 0xff08;
    case Qt::Key_Escape: return 0xff1b;
    case Qt::Key_Delete: return 0xffff;
    case Qt::Key_Home: return 0xff50;
    case Qt::Key_End: return 0xff57;
    case Qt::Key_PageUp: return 0xff55;
    case Qt::Key_PageDown: return 0xff56;
    case Qt::Key_Left: return 0xff51;
    case Qt::Key_Up: return 0xff52;
    case Qt::Key_Right: return 0xff53;
    case Qt::Key_Down: return 0xff54;
    case Qt::Key_Help: return 0xff6a;
    case Qt::Key_Print: return 0xff61;
    default: return 0;
    }
}

int fail(int status) {
    qCInfo(lcHotKey, "Hot key unavailable: %d", status);
    return status;
}

}  // namespace

GlobalHotKey::GlobalHotKey(std::function<void()> action) : m_action(std::move(action)), m_number(++issued) {}

std::expected<std::unique_ptr<GlobalHotKey>, int> GlobalHotKey::make(quint32 keyCode, quint32 modifiers,
                                                                     std::function<void()> action) {
    std::unique_ptr<GlobalHotKey> hotKey(new GlobalHotKey(std::move(action)));
    xcb_connection_t* connection = X11Connection::get();
    if (!connection)
        return std::unexpected(fail(kNoConnection));

    KeyCombo combo;
    combo.keyCode = quint16(keyCode);
    const auto chord = KeyCodes::qtChord(combo);
    const xcb_keysym_t symbol = chord && !(chord->modifiers & Qt::KeypadModifier) ? keysym(chord->key) : 0;
    xcb_key_symbols_t* symbols = symbol ? xcb_key_symbols_alloc(connection) : nullptr;
    xcb_keycode_t* codes = symbols ? xcb_key_symbols_get_keycode(symbols, symbol) : nullptr;
    const xcb_keycode_t code = codes ? codes[0] : XCB_NO_SYMBOL;
    free(codes);
    if (symbols)
        xcb_key_symbols_free(symbols);
    if (code == XCB_NO_SYMBOL)
        return std::unexpected(fail(kUnknownKey));

    hotKey->m_keycode = code;
    hotKey->m_mask = xModifiers(modifiers);
    hotKey->m_root = X11Connection::root();

    // Events reach the filter before the grab can fire.
    QCoreApplication::instance()->installNativeEventFilter(hotKey.get());
    hotKey->m_filtering = true;
    int status = 0;
    int granted = 0;
    for (const quint16 variant : kLockVariants) {
        const auto cookie = xcb_grab_key_checked(connection, 1, hotKey->m_root, hotKey->m_mask | variant, code,
                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            status = error->error_code;
            free(error);
            break;
        }
        ++granted;
    }
    if (status != 0) {
        // Undo only the grabs this instance was given.
        for (int i = 0; i < granted; ++i)
            xcb_ungrab_key(connection, code, hotKey->m_root, hotKey->m_mask | kLockVariants[i]);
        xcb_flush(connection);
        QCoreApplication::instance()->removeNativeEventFilter(hotKey.get());
        hotKey->m_filtering = false;
        return std::unexpected(fail(status));
    }
    hotKey->m_registered = true;
    return hotKey;
}

GlobalHotKey::~GlobalHotKey() {
    unregister();
}

void GlobalHotKey::unregister() {
    if (m_registered) {
        m_registered = false;
        if (xcb_connection_t* connection = X11Connection::get()) {
            for (const quint16 variant : kLockVariants)
                xcb_ungrab_key(connection, m_keycode, m_root, m_mask | variant);
            xcb_flush(connection);
        }
    }
    if (m_filtering) {
        m_filtering = false;
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
    }
}

bool GlobalHotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!m_registered || eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
    constexpr quint16 relevant =
        XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
    if (press->detail != m_keycode || press->root != m_root || (press->state & relevant) != m_mask)
        return false;
    if (m_action) {
        // The action may drop this instance; it runs once the filter has returned.
        QTimer::singleShot(0, QCoreApplication::instance(), m_action);
    }
    return true;
}

}  // namespace quillmoor
