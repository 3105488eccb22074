/*
 * Translates key presses into stored chords and back, and rewrites Mac shortcut texts with Linux
 * names, all from two constant tables. A press goes through keyCode() to a stored code, then
 * through storedEntry() to the unshifted row that supplies the label; qtChord() takes the opposite
 * way. The text functions share the modifier table, whose order fixes the order of the names
 * shown. Lookups are linear scans, and the order of rows matters where one Qt key appears more
 * than once. Nothing here changes after start-up, so the functions keep no state between calls.
 */
#include "core/shortcuts/key_codes.h"

#include <array>

#include <QtCore/QStringList>

namespace quillmoor::KeyCodes {
namespace {

constexpr bool kKeypad = true;
constexpr bool kShifted = true;

// Codes are unique among the entries that are not shifted, so a stored code maps back
// to exactly one Qt key.
constexpr Entry kTable[] = {
    // Letters.
    {0, Qt::Key_A, false, false, u"a", u""},
    {11, Qt::Key_B, false, false, u"b", u""},
    {8, Qt::Key_C, false, false, u"c", u""},
    {2, Qt::Key_D, false, false, u"d", u""},
    {14, Qt::Key_E, false, false, u"e", u""},
    {3, Qt::Key_F, false, false, u"f", u""},
    {5, Qt::Key_G, false, false, u"g", u""},
    {4, Qt::Key_H, false, false, u"h", u""},
    {34, Qt::Key_I, false, false, u"i", u""},
    {38, Qt::Key_J, false, false, u"j", u""},
    {40, Qt::Key_K, false, false, u"k", u""},
    {37, Qt::Key_L, false, false, u"l", u""},
    {46, Qt::Key_M, false, false, u"m", u""},
    {45, Qt::Key_N, false, false, u"n", u""},
    {31, Qt::Key_O, false, false, u"o", u""},
    {35, Qt::Key_P, false, false, u"p", u""},
    {12, Qt::Key_Q, false, false, u"q", u""},
    {15, Qt::Key_R, false, false, u"r", u""},
    {1, Qt::Key_S, false, false, u"s", u""},
    {17, Qt::Key_T, false, false, u"t", u""},
    {32, Qt::Key_U, false, false, u"u", u""},
    {9, Qt::Key_V, false, false, u"v", u""},
    {13, Qt::Key_W, false, false, u"w", u""},
    {7, Qt::Key_X, false, false, u"x", u""},
    {16, Qt::Key_Y, false, false, u"y", u""},
    {6, Qt::Key_Z, false, false, u"z", u""},
    // Digits of the main row.
    {29, Qt::Key_0, false, false, u"0", u""},
    {18, Qt::Key_1, false, false, u"1", u""},
    {19, Qt::Key_2, false, false, u"2", u""},
    {20, Qt::Key_3, false, false, u"3", u""},
    {21, Qt::Key_4, false, false, u"4", u""},
    {23, Qt::Key_5, false, false, u"5", u""},
    {22, Qt::Key_6, false, false, u"6", u""},
    {26, Qt::Key_7, false, false, u"7", u""},
    {28, Qt::Key_8, false, false, u"8", u""},
    {25, Qt::Key_9, false, false, u"9", u""},
    // Punctuation.
    {27, Qt::Key_Minus, false, false, u"-", u""},
    {24, Qt::Key_Equal, false, false, u"=", u""},
    {33, Qt::Key_BracketLeft, false, false, u"[", u""},
    {30, Qt::Key_BracketRight, false, false, u"]", u""},
    {42, Qt::Key_Backslash, false, false, u"\\", u""},
    {41, Qt::Key_Semicolon, false, false, u";", u""},
    {39, Qt::Key_Apostrophe, false, false, u"'", u""},
    {43, Qt::Key_Comma, false, false, u",", u""},
    {47, Qt::Key_Period, false, false, u".", u""},
    {44, Qt::Key_Slash, false, false, u"/", u""},
    {50, Qt::Key_QuoteLeft, false, false, u"`", u""},
    // Keys that type no character.
    {49, Qt::Key_Space, false, false, u" ", u"Space"},
    {48, Qt::Key_Tab, false, false, u"", u"Tab"},
    {53, Qt::Key_Escape, false, false, u"", u"Esc"},
    {36, Qt::Key_Return, false, false, u"", u"Return"},
    {51, Qt::Key_Backspace, false, false, u"", u"Backspace"},
    {117, Qt::Key_Delete, false, false, u"", u"Delete"},
    {114, Qt::Key_Insert, false, false, u"", u"Insert"},  // the Mac's Help key sits where Insert is
    {KeyCombo::Code::print, Qt::Key_Print, false, false, u"", u"Print"},
    {115, Qt::Key_Home, false, false, u"", u"Home"},
    {119, Qt::Key_End, false, false, u"", u"End"},
    {116, Qt::Key_PageUp, false, false, u"", u"Page Up"},
    {121, Qt::Key_PageDown, false, false, u"", u"Page Down"},
    {123, Qt::Key_Left, false, false, u"", u"Left"},
    {124, Qt::Key_Right, false, false, u"", u"Right"},
    {125, Qt::Key_Down, false, false, u"", u"Down"},
    {126, Qt::Key_Up, false, false, u"", u"Up"},
    {122, Qt::Key_F1, false, false, u"", u"F1"},
    {120, Qt::Key_F2, false, false, u"", u"F2"},
    {99, Qt::Key_F3, false, false, u"", u"F3"},
    {118, Qt::Key_F4, false, false, u"", u"F4"},
    {96, Qt::Key_F5, false, false, u"", u"F5"},
    {97, Qt::Key_F6, false, false, u"", u"F6"},
    {98, Qt::Key_F7, false, false, u"", u"F7"},
    {100, Qt::Key_F8, false, false, u"", u"F8"},
    {101, Qt::Key_F9, false, false, u"", u"F9"},
    {109, Qt::Key_F10, false, false, u"", u"F10"},
    {103, Qt::Key_F11, false, false, u"", u"F11"},
    {111, Qt::Key_F12, false, false, u"", u"F12"},
    {105, Qt::Key_F13, false, false, u"", u"F13"},
    {107, Qt::Key_F14, false, false, u"", u"F14"},
    {113, Qt::Key_F15, false, false, u"", u"F15"},
    {106, Qt::Key_F16, false, false, u"", u"F16"},
    {64, Qt::Key_F17, false, false, u"", u"F17"},
    {79, Qt::Key_F18, false, false, u"", u"F18"},
    {80, Qt::Key_F19, false, false, u"", u"F19"},
    {90, Qt::Key_F20, false, false, u"", u"F20"},
    // The numeric keypad.
    {76, Qt::Key_Enter, kKeypad, false, u"", u"Enter"},
    {82, Qt::Key_0, kKeypad, false, u"0", u""},
    {83, Qt::Key_1, kKeypad, false, u"1", u""},
    {84, Qt::Key_2, kKeypad, false, u"2", u""},
    {85, Qt::Key_3, kKeypad, false, u"3", u""},
    {86, Qt::Key_4, kKeypad, false, u"4", u""},
    {87, Qt::Key_5, kKeypad, false, u"5", u""},
    {88, Qt::Key_6, kKeypad, false, u"6", u""},
    {89, Qt::Key_7, kKeypad, false, u"7", u""},
    {91, Qt::Key_8, kKeypad, false, u"8", u""},
    {92, Qt::Key_9, kKeypad, false, u"9", u""},
    {65, Qt::Key_Period, kKeypad, false, u".", u""},
    {67, Qt::Key_Asterisk, kKeypad, false, u"*", u""},
    {69, Qt::Key_Plus, kKeypad, false, u"+", u""},
    {78, Qt::Key_Minus, kKeypad, false, u"-", u""},
    {75, Qt::Key_Slash, kKeypad, false, u"/", u""},
    {81, Qt::Key_Equal, kKeypad, false, u"=", u""},
    // What Qt reports for a key pressed with Shift on a US layout.
    {18, Qt::Key_Exclam, false, kShifted, u"1", u""},
    {19, Qt::Key_At, false, kShifted, u"2", u""},
    {20, Qt::Key_NumberSign, false, kShifted, u"3", u""},
    {21, Qt::Key_Dollar, false, kShifted, u"4", u""},
    {23, Qt::Key_Percent, false, kShifted, u"5", u""},
    {22, Qt::Key_AsciiCircum, false, kShifted, u"6", u""},
    {26, Qt::Key_Ampersand, false, kShifted, u"7", u""},
    {28, Qt::Key_Asterisk, false, kShifted, u"8", u""},
    {25, Qt::Key_ParenLeft, false, kShifted, u"9", u""},
    {29, Qt::Key_ParenRight, false, kShifted, u"0", u""},
    {27, Qt::Key_Underscore, false, kShifted, u"-", u""},
    {24, Qt::Key_Plus, false, kShifted, u"=", u""},
    {33, Qt::Key_BraceLeft, false, kShifted, u"[", u""},
    {30, Qt::Key_BraceRight, false, kShifted, u"]", u""},
    {42, Qt::Key_Bar, false, kShifted, u"\\", u""},
    {41, Qt::Key_Colon, false, kShifted, u";", u""},
    {39, Qt::Key_QuoteDbl, false, kShifted, u"'", u""},
    {43, Qt::Key_Less, false, kShifted, u",", u""},
    {47, Qt::Key_Greater, false, kShifted, u".", u""},
    {44, Qt::Key_Question, false, kShifted, u"/", u""},
    {50, Qt::Key_AsciiTilde, false, kShifted, u"`", u""},
    {48, Qt::Key_Backtab, false, kShifted, u"", u"Tab"},
};

// Linux order of the modifier names.
struct ModifierName {
    // One bit of ShortcutModifiers, not a combination; the conversions test and set it on its own.
    qint64 member;
    Qt::KeyboardModifier qt;
    const char* name;
};
// The order of rows is the order of display, not of bit values: command is 8 but comes first, so
// raw value 15 reads Ctrl+Alt+Shift+Super.
constexpr std::array<ModifierName, 4> kModifierNames{{
    {ShortcutModifiers::command, Qt::ControlModifier, "Ctrl"},
    {ShortcutModifiers::option, Qt::AltModifier, "Alt"},
    {ShortcutModifiers::shift, Qt::ShiftModifier, "Shift"},
    {ShortcutModifiers::control, Qt::MetaModifier, "Super"},
}};

// Shifted rows are skipped because they repeat the code of a plain row: 18 must give Key_1, not
// Key_Exclam, and 48 must give Key_Tab, not Key_Backtab. The pointer refers to the static table
// and stays valid; it is null for a code without a row.
const Entry* storedEntry(quint16 code) {
    for (const Entry& entry : kTable) {
        if (entry.keyCode == code && !entry.shifted)
            return &entry;
    }
    return nullptr;
}

// Returns the stored bit of a modifier glyph. An empty result also tells linuxText() where a run
// of glyphs ends.
std::optional<qint64> modifierGlyph(QChar c) {
    switch (c.unicode()) {
    case u'⌃':
        return ShortcutModifiers::control;
    case u'⌥':
        return ShortcutModifiers::option;
    case u'⇧':
        return ShortcutModifiers::shift;
    case u'⌘':
        return ShortcutModifiers::command;
    default:
        return std::nullopt;
    }
}

// The Linux name of a Mac key glyph such as ↩ or ⇞.
std::optional<QString> keyGlyphName(QChar c) {
    for (const KeyCombo::NamedKey& named : KeyCombo::namedKeys()) {
        // Labels of several characters, such as F1 or Space, are already readable and cannot equal
        // a single character, so they are passed over. For ↩ the label leads to code 36, whose row
        // gives "Return".
        const QStringView label(named.label);
        if (label.size() == 1 && label.front() == c) {
            if (const Entry* entry = storedEntry(named.keyCode))
                return QString::fromUtf16(entry->linuxName);
        }
    }
    return std::nullopt;
}

}  // namespace

// A view of the static table; the caller owns nothing and may keep it.
std::span<const Entry> table() {
    return kTable;
}

// Looks for a row that agrees on the keypad flag and remembers the first one that does not as a
// fallback. Key_1 gives 83 with the flag and 18 without it, while Key_Left with the flag has no
// exact row and falls back to 123.
std::optional<quint16> keyCode(int qtKey, Qt::KeyboardModifiers modifiers) {
    // X names the Print key Sys_Req while Alt is held; it is the same key.
    if (qtKey == Qt::Key_SysReq)
        qtKey = Qt::Key_Print;
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    const Entry* loose = nullptr;
    for (const Entry& entry : kTable) {
        if (entry.qtKey != qtKey)
            continue;
        // The scan must go on after a loose match. Key_Asterisk without the keypad flag first
        // meets the keypad row 67, but the exact answer is the shifted row further down, code 28.
        if (entry.keypad == keypad)
            return entry.keyCode;
        // Arrows and Enter may arrive with or without the keypad flag.
        if (!loose)
            loose = &entry;
    }
    return loose ? std::optional<quint16>(loose->keyCode) : std::nullopt;
}

// Qt flags without a row, such as the keypad flag, are dropped, so they do not reach the stored
// chord.
ShortcutModifiers shortcutModifiers(Qt::KeyboardModifiers modifiers) {
    qint64 raw = 0;
    for (const ModifierName& m : kModifierNames) {
        if (modifiers.testFlag(m.qt))
            raw |= m.member;
    }
    return ShortcutModifiers(raw);
}

// Stored bits beyond the four known ones have no Qt counterpart and are left out, so converting
// there and back can lose them.
Qt::KeyboardModifiers qtModifiers(ShortcutModifiers modifiers) {
    Qt::KeyboardModifiers qt;
    for (const ModifierName& m : kModifierNames) {
        if (modifiers.contains(m.member))
            qt |= m.qt;
    }
    return qt;
}

std::optional<KeyCombo> combo(int qtKey, Qt::KeyboardModifiers modifiers) {
    // Fails for a key that has no row, for example a modifier pressed by itself.
    const auto code = keyCode(qtKey, modifiers);
    if (!code)
        return std::nullopt;
    // The label comes from the unshifted row, not from the key Qt reported: Shift+1 arrives as
    // Key_Exclam, gives code 18, and is labelled "1" rather than "!".
    const Entry* entry = storedEntry(*code);
    const QString character = entry ? QString::fromUtf16(entry->character) : QString();
    return KeyCombo::fromCharacter(*code, shortcutModifiers(modifiers), character);
}

// Yields the unshifted Qt key with Shift kept as a modifier: code 18 with shift becomes Key_1 plus
// ShiftModifier, not Key_Exclam. Code that compares the result with live key events has to allow
// for that.
std::optional<QtChord> qtChord(const KeyCombo& combo) {
    const Entry* entry = storedEntry(combo.keyCode);
    if (!entry)
        return std::nullopt;
    Qt::KeyboardModifiers modifiers = qtModifiers(combo.modifiers);
    // The keypad flag is not stored in the chord, so it is restored from the row: 83 becomes Key_1
    // with the flag. An arrow recorded with the flag comes back without it.
    if (entry->keypad)
        modifiers |= Qt::KeypadModifier;
    return QtChord{static_cast<Qt::Key>(entry->qtKey), modifiers};
}

QString linuxModifierNames(ShortcutModifiers modifiers) {
    QStringList names;
    for (const ModifierName& m : kModifierNames) {
        if (modifiers.contains(m.member))
            names.append(QLatin1StringView(m.name));
    }
    return names.join(u'+');
}

// The table's name comes before the stored label, since the label may be a Mac glyph: code 36 is
// labelled ↩ but reads "Return". A chord read without a label falls back to the typed character,
// so code 0 reads "A". An unknown code without a label gives an empty text.
QString linuxKeyName(const KeyCombo& combo) {
    const Entry* entry = storedEntry(combo.keyCode);
    // Names are zero-terminated, so the first unit is zero exactly when the name is empty.
    if (entry && *entry->linuxName)
        return QString::fromUtf16(entry->linuxName);
    if (!combo.key.isEmpty())
        return combo.key;
    return entry ? QString::fromUtf16(entry->character).toUpper() : QString();
}

QString linuxDescription(const KeyCombo& combo) {
    const QString modifiers = linuxModifierNames(combo.modifiers);
    const QString key = linuxKeyName(combo);
    // With one side empty there is nothing to join, and a plus sign would be left dangling.
    if (modifiers.isEmpty() || key.isEmpty())
        return modifiers + key;
    return modifiers + u'+' + key;
}

// Copies the text and replaces each run of modifier glyphs, together with a key glyph right after
// it. "⌥⇧⌘Space" collects 2, 4 and 8 into 14, writes "Ctrl+Alt+Shift", adds a plus and then copies
// "Space" letter by letter. A key glyph with no modifier before it stays as it is.
QString linuxText(QStringView macText) {
    QString out;
    // The extra 16 is room for names longer than their glyphs, not a limit; the string grows if
    // needed.
    out.reserve(macText.size() + 16);
    qsizetype i = 0;
    while (i < macText.size()) {
        if (!modifierGlyph(macText[i])) {
            out += macText[i++];
            continue;
        }
        qint64 raw = 0;
        // The whole run is gathered before anything is written, so the names come out in table
        // order whatever the order of the glyphs, and a repeated glyph counts once. The outer test
        // has already found a glyph at i, so at least one is consumed and the outer loop moves
        // forward.
        while (i < macText.size()) {
            const auto member = modifierGlyph(macText[i]);
            if (!member)
                break;
            raw |= *member;
            ++i;
        }
        out += linuxModifierNames(ShortcutModifiers(raw));
        // A key follows the glyphs unless the run ends the word ("Add ⌘, ⌥ or ⌃ so").
        if (i < macText.size() && !macText[i].isSpace() && macText[i] != u',') {
            out += u'+';
            // In "⌃⌘↩" the last glyph becomes "Return", giving "Ctrl+Super+Return". Any other
            // character is not consumed here; the outer loop copies it on its next turn.
            if (const auto name = keyGlyphName(macText[i])) {
                out += *name;
                ++i;
            }
        }
    }
    return out;
}

}  // namespace quillmoor::KeyCodes
