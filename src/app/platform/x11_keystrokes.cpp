#include "app/platform/x11_keystrokes.h"

#include <cstdlib>

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <QtCore/QList>

#include "app/platform/x11_connection.h"
#include "core/approvals/paste_risk.h"

namespace quillmoor::X11Keystrokes {

namespace {

// X keysyms (X11/keysymdef.h).
constexpr xcb_keysym_t kKeystrokeV = 0x0076;
constexpr xcb_keysym_t kKeystrokeInsert = 0xff63;
constexpr xcb_keysym_t kKeystrokeControl = 0xffe3;
constexpr xcb_keysym_t kKeystrokeShift = 0xffe1;

}  // namespace

PasteChord pasteChord(const QString& instance, const QString& className) {
    static const QStringList primaryOnly = {QStringLiteral("xterm"), QStringLiteral("XTerm"), QStringLiteral("urxvt"), QStringLiteral("URxvt"),
                                            QStringLiteral("rxvt-unicode"), QStringLiteral("rxvt"), QStringLiteral("Rxvt")};
    if (primaryOnly.contains(instance) || primaryOnly.contains(className))
        return PasteChord::shiftInsert;
    const QSet<QString>& terminals = PasteRisk::terminalBundleIDs();
    if (terminals.contains(instance) || terminals.contains(className))
        return PasteChord::controlShiftV;
    return PasteChord::controlV;
}

bool available() {
    return available(X11Connection::get());
}

bool available(xcb_connection_t* connection) {
    if (!connection)
        return false;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_test_id);
    return extension && extension->present;
}

bool post(PasteChord chord) {
    return post(X11Connection::get(), X11Connection::root(), chord);
}

bool post(xcb_connection_t* connection, xcb_window_t root, PasteChord chord) {
    if (!available(connection))
        return false;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    if (!symbols)
        return false;
    const auto code = [symbols](xcb_keysym_t keysym) -> xcb_keycode_t {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        const xcb_keycode_t first = codes ? codes[0] : XCB_NO_SYMBOL;
        std::free(codes);
        return first;
    };
    QList<xcb_keycode_t> keys;
    switch (chord) {
    case PasteChord::controlV:
        keys = {code(kKeystrokeControl), code(kKeystrokeV)};
        break;
    case PasteChord::controlShiftV:
        keys = {code(kKeystrokeControl), code(kKeystrokeShift), code(kKeystrokeV)};
        break;
    case PasteChord::shiftInsert:
        keys = {code(kKeystrokeShift), code(kKeystrokeInsert)};
        break;
    }
    xcb_key_symbols_free(symbols);
    if (keys.contains(xcb_keycode_t(XCB_NO_SYMBOL)))
        return false;
    for (const xcb_keycode_t key : keys)
        xcb_test_fake_input(connection, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, root, 0, 0, 0);
    for (auto key = keys.crbegin(); key != keys.crend(); ++key)
        xcb_test_fake_input(connection, XCB_KEY_RELEASE, *key, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_flush(connection);
    return true;
}

}  // namespace quillmoor::X11Keystrokes
