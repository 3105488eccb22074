#pragma once

// One key press in the stored form the app's key rules read: Mac key codes and modifier
// flags (Ctrl is Command, Alt is Option, Super is Control).

#include <optional>

#include <QtCore/QString>

class QKeyEvent;

namespace quillmoor {

// One key press as the panel's rules read it.
struct PanelKey {
    static constexpr quint32 capsLock = 0x10000;
    static constexpr quint32 shift = 0x20000;
    static constexpr quint32 control = 0x40000;
    static constexpr quint32 option = 0x80000;
    static constexpr quint32 command = 0x100000;
    // The device-independent bits a modifier test compares.
    static constexpr quint32 independentMask = 0xFFFF0000;

    std::optional<quint16> keyCode;  // none for keys without one
    quint32 flags = 0;
    QString characters;  // what the key types ignoring modifiers: "k", "]"
    bool autoRepeat = false;
    int qtKey = 0;
    int qtModifiers = 0;

    // X11's Lock bit in a key event's native modifier state.
    static constexpr quint32 x11LockMask = 0x2;
    static PanelKey fromQt(const QKeyEvent& event);

    bool is(quint16 code) const { return keyCode == code; }
    // Command alone, exactly: Caps Lock or any other flag fails it.
    bool commandAlone() const { return (flags & independentMask) == command; }
    bool commandShiftAlone() const { return (flags & independentMask) == (command | shift); }
    bool holds(quint32 mask) const { return (flags & mask) != 0; }
};

}  // namespace quillmoor
