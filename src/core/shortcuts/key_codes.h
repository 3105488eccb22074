#pragma once

// The one table between Qt's keys and the stored key codes of the global shortcuts,
// and the texts that show chords with Linux key names.
//
// Stored chords keep the Mac's virtual key codes and modifier bits. On Linux the
// modifiers map as Command → Ctrl, Option → Alt, Control → Super (Qt's Meta) and
// Shift → Shift, and keys map by the character they type on a US layout (Qt reports
// keys by character, not by position).

#include <optional>
#include <span>

#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtCore/qnamespace.h>

#include "core/shortcuts/key_combo.h"

namespace quillmoor::KeyCodes {

struct Entry {
    quint16 keyCode;
    int qtKey;                  // a Qt::Key value
    bool keypad;                // the key sits on the numeric keypad (Qt::KeypadModifier)
    bool shifted;               // a US layout's shifted character: read from Qt only
    const char16_t* character;  // what the key types without modifiers; empty when none
    const char16_t* linuxName;  // the key's name on Linux when it types no character; else empty
};

std::span<const Entry> table();

// The stored key code of a Qt key; none for keys without one (modifier keys, media keys).
std::optional<quint16> keyCode(int qtKey, Qt::KeyboardModifiers modifiers = {});

ShortcutModifiers shortcutModifiers(Qt::KeyboardModifiers modifiers);
Qt::KeyboardModifiers qtModifiers(ShortcutModifiers modifiers);

// The chord a Qt key press records, labelled as the Mac recorder would label it.
std::optional<KeyCombo> combo(int qtKey, Qt::KeyboardModifiers modifiers);

// The Qt key and modifiers (the keypad flag included) of a stored chord.
struct QtChord {
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers;
    bool operator==(const QtChord&) const = default;
};
std::optional<QtChord> qtChord(const KeyCombo& combo);

// "Ctrl+Alt+Shift+Super" for the modifiers present, in that order.
QString linuxModifierNames(ShortcutModifiers modifiers);
// The key's Linux name ("Return", "Page Up"), else its label.
QString linuxKeyName(const KeyCombo& combo);
// The chord as a Linux user reads it, for example Ctrl+Alt+Shift+Space.
QString linuxDescription(const KeyCombo& combo);

// A text that names chords with Mac glyphs ("Quillmoor's panel uses ⌘K for search") with
// Linux names instead ("Quillmoor's panel uses Ctrl+K for search"). Every shortcut text shown on Linux passes here.
QString linuxText(QStringView macText);

}  // namespace quillmoor::KeyCodes
