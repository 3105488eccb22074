#pragma once

// Keystrokes posted through the XTEST extension, as if typed: how the clipboard puts a
// text into the window the user was working in. Without XTEST nothing can be posted.

#include <optional>

#include <xcb/xcb.h>

#include <QtCore/QString>

namespace quillmoor::X11Keystrokes {

// The key that pastes the clipboard in a window: Ctrl+V in most applications,
// Ctrl+Shift+V in terminals (where Ctrl+V is a control character), and Shift+Insert in
// xterm and rxvt-unicode, which have no clipboard paste key and paste PRIMARY there.
enum class PasteChord : quint8 { controlV, controlShiftV, shiftInsert };

PasteChord pasteChord(const QString& instance, const QString& className);
// Whether the chord pastes the PRIMARY selection, which must then hold the text too.
inline bool readsPrimary(PasteChord chord) {
    return chord == PasteChord::shiftInsert;
}

// Whether the display offers XTEST; false off X11.
bool available();
bool available(xcb_connection_t* connection);

// Presses and releases the chord; false when it could not be posted.
bool post(PasteChord chord);
bool post(xcb_connection_t* connection, xcb_window_t root, PasteChord chord);

}  // namespace quillmoor::X11Keystrokes
