/*
 * Tests how stored shortcuts, a key code with modifier bits, turn into Qt key presses and Linux
 * text and back. One test walks the key table itself and takes its unshifted entries through the
 * conversions both ways, while the others use written-out cases for modifiers, recorded presses,
 * descriptions and sentences that mention chords. Combos compare equal whatever their label, so
 * where a label matters it is checked on its own.
 */
#include <gtest/gtest.h>

#include <QtCore/QSet>

#include "core/shortcuts/key_codes.h"
#include "core/shortcuts/shortcut_rules.h"

using namespace Qt::StringLiterals;

namespace quillmoor::key_codes_test {
namespace {

// The stored bits are control 1, option 2, shift 4 and command 8, so 15 in the cases below means
// all four held.
constexpr qint64 kControl = ShortcutModifiers::control;
constexpr qint64 kOption = ShortcutModifiers::option;
constexpr qint64 kShift = ShortcutModifiers::shift;
constexpr qint64 kCommand = ShortcutModifiers::command;

// The loop reads the real table, so a row added there is tested without a new case here. It also
// collects the codes it has seen, first to catch a repeat and then to check the named keys against
// them.
TEST(KeyCodes, EveryStoredCodeMapsToOneQtKeyAndBack) {
    QSet<quint16> codes;
    for (const KeyCodes::Entry& entry : KeyCodes::table()) {
        // Shifted entries stand outside the one-code-one-key rule: a caret press, for example,
        // records code 22, the same code as the 6 key.
        if (entry.shifted)
            continue;
        EXPECT_FALSE(codes.contains(entry.keyCode)) << "code " << entry.keyCode << " appears twice";
        codes.insert(entry.keyCode);
        // The keypad flag is part of the lookup because Qt uses one key value for both places:
        // Key_Plus gives code 69 with the flag and 24 without it.
        const Qt::KeyboardModifiers keypad = entry.keypad ? Qt::KeypadModifier : Qt::NoModifier;
        EXPECT_EQ(KeyCodes::keyCode(entry.qtKey, keypad), entry.keyCode) << "code " << entry.keyCode;

        // The empty label does no harm to the comparison at the end of the loop. Shift is included
        // so that an unshifted Qt key reported with Shift held must still lead back to the same
        // code.
        const KeyCombo combo(entry.keyCode, ShortcutModifiers(kCommand | kShift), QString());
        const auto qt = KeyCodes::qtChord(combo);
        // The chord is read through the optional below, so an empty one has to end the test here.
        ASSERT_TRUE(qt.has_value()) << "code " << entry.keyCode;
        EXPECT_EQ(qt->key, entry.qtKey);
        // The chord must carry the keypad flag itself, or the way back on the next line would find
        // the main key instead of the keypad one.
        EXPECT_EQ(qt->modifiers, Qt::ControlModifier | Qt::ShiftModifier | keypad);
        EXPECT_EQ(KeyCodes::combo(qt->key, qt->modifiers), combo) << "code " << entry.keyCode;
    }
    // Every named key of the stored form has a Qt key.
    for (const auto& named : KeyCombo::namedKeys())
        EXPECT_TRUE(codes.contains(named.keyCode)) << "code " << named.keyCode;
}

// Command maps to Ctrl, so the main modifier of a stored chord is the main one on Linux too. The
// names come in the order Ctrl, Alt, Shift, Super, which is not the bit order, and no modifiers
// give an empty text rather than a stray plus sign.
TEST(KeyCodes, ModifiersMapCommandToCtrlOptionToAltControlToSuper) {
    const struct {
        qint64 stored;
        Qt::KeyboardModifiers qt;
        QString names;
    } cases[] = {
        {kCommand, Qt::ControlModifier, u"Ctrl"_s},
        {kOption, Qt::AltModifier, u"Alt"_s},
        {kShift, Qt::ShiftModifier, u"Shift"_s},
        {kControl, Qt::MetaModifier, u"Super"_s},
        {15, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier,
         u"Ctrl+Alt+Shift+Super"_s},
        {0, Qt::NoModifier, u""_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyCodes::qtModifiers(ShortcutModifiers(c.stored)), c.qt) << c.stored;
        EXPECT_EQ(KeyCodes::shortcutModifiers(c.qt).rawValue, c.stored) << c.stored;
        EXPECT_EQ(KeyCodes::linuxModifierNames(ShortcutModifiers(c.stored)), c.names) << c.stored;
    }
    // The keypad flag is no shortcut modifier.
    EXPECT_EQ(KeyCodes::shortcutModifiers(Qt::KeypadModifier | Qt::ControlModifier).rawValue, kCommand);
}

// Qt reports the character Shift produced, so a caret has to become code 22 with label 6, and a
// backtab code 48 with label Tab, while the Shift bit stays in the chord. Key_Enter gives 76 with
// or without the keypad flag.
TEST(KeyCodes, KeyPressesRecordTheStoredChordWithItsLabel) {
    const struct {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        // Empty for presses that can't be a shortcut, such as a modifier held alone or a media
        // key.
        std::optional<KeyCombo> combo;
        QString label;
    } cases[] = {
        {"Ctrl+Alt+Shift+Space", Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier,
         KeyCombo::openSuggestion(), u"Space"_s},
        {"Ctrl+Alt+O", Qt::Key_O, Qt::ControlModifier | Qt::AltModifier,
         KeyCombo(31, ShortcutModifiers(kOption | kCommand), {}), u"O"_s},
        {"Ctrl+Shift+6 arrives as a caret", Qt::Key_AsciiCircum, Qt::ControlModifier | Qt::ShiftModifier,
         KeyCombo(22, ShortcutModifiers(kShift | kCommand), {}), u"6"_s},
        {"Shift+Tab arrives as backtab", Qt::Key_Backtab, Qt::ShiftModifier | Qt::ControlModifier,
         KeyCombo(48, ShortcutModifiers(kShift | kCommand), {}), u"Tab"_s},
        {"Super+[", Qt::Key_BracketLeft, Qt::MetaModifier, KeyCombo(33, ShortcutModifiers(kControl), {}), u"["_s},
        {"keypad 1", Qt::Key_1, Qt::ControlModifier | Qt::KeypadModifier,
         KeyCombo(83, ShortcutModifiers(kCommand), {}), u"1"_s},
        {"keypad plus", Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier,
         KeyCombo(69, ShortcutModifiers(kCommand), {}), u"+"_s},
        {"shifted equals is plus", Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier,
         KeyCombo(24, ShortcutModifiers(kCommand | kShift), {}), u"="_s},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, KeyCombo(76, ShortcutModifiers(), {}), u"⌤"_s},
        {"Enter without the keypad flag", Qt::Key_Enter, Qt::NoModifier, KeyCombo(76, ShortcutModifiers(), {}),
         u"⌤"_s},
        {"keypad arrow with num lock off", Qt::Key_Left, Qt::KeypadModifier, KeyCombo(123, ShortcutModifiers(), {}),
         u"←"_s},
        {"F13", Qt::Key_F13, Qt::AltModifier, KeyCombo(105, ShortcutModifiers(kOption), {}), u"F13"_s},
        {"a modifier key alone", Qt::Key_Control, Qt::ControlModifier, std::nullopt, {}},
        {"a media key", Qt::Key_VolumeUp, Qt::NoModifier, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        const auto combo = KeyCodes::combo(c.key, c.modifiers);
        EXPECT_EQ(combo, c.combo) << c.name;
        // The comparison above ignores labels, so the label needs this second check. If only one
        // side has a combo, that has already been reported.
        if (combo && c.combo) {
            EXPECT_EQ(combo->key, c.label) << c.name;
        }
    }
}

// The name comes from the key code first: 36 reads Return although its label is a glyph, and 40
// reads K with no label at all. The label is used just for a code the table lacks, so 5000 gives
// Ctrl+Ä, or a bare Ctrl when the label is empty too.
TEST(KeyCodes, LinuxDescriptionsUseLinuxNames) {
    const struct {
        KeyCombo combo;
        QString text;
    } cases[] = {
        {KeyCombo::openSuggestion(), u"Ctrl+Alt+Shift+Space"_s},
        {KeyCombo(36, ShortcutModifiers(kShift | kCommand), u"↩"_s), u"Ctrl+Shift+Return"_s},
        {KeyCombo(121, ShortcutModifiers(kControl), u"⇟"_s), u"Super+Page Down"_s},
        {KeyCombo(51, ShortcutModifiers(kOption), u"⌫"_s), u"Alt+Backspace"_s},
        {KeyCombo(40, ShortcutModifiers(kCommand), u"K"_s), u"Ctrl+K"_s},
        {KeyCombo(40, ShortcutModifiers(kCommand), QString()), u"Ctrl+K"_s},
        {KeyCombo(53, ShortcutModifiers(), u"Esc"_s), u"Esc"_s},
        {KeyCombo(5000, ShortcutModifiers(kCommand), u"Ä"_s), u"Ctrl+Ä"_s},
        {KeyCombo(5000, ShortcutModifiers(kCommand), QString()), u"Ctrl"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyCodes::linuxDescription(c.combo), c.text) << c.text.toStdString();
    // A code without a table entry has no Qt chord, so callers must be ready for an empty result.
    EXPECT_EQ(KeyCodes::qtChord(KeyCombo(5000, ShortcutModifiers(), QString())), std::nullopt);
}

// Glyphs are replaced inside running text and put in Linux order, so ⌃⌥ becomes Alt+Super. A plus
// sign joins a key that follows directly, as in Ctrl+K, but a space or comma after the glyph is
// left as punctuation.
TEST(KeyCodes, ShortcutTextsReadWithLinuxNames) {
    const struct {
        QString mac;
        QString shown;
    } cases[] = {
        {u"Hold ⌃⌥ and press S"_s, u"Hold Alt+Super and press S"_s},
        {u"Quillmoor's panel uses ⌘K for search"_s, u"Quillmoor's panel uses Ctrl+K for search"_s},
        {u"Press ⌥⌘Space"_s, u"Press Ctrl+Alt+Space"_s},
        {u"Press ⌃⌘Space"_s, u"Press Ctrl+Super+Space"_s},
        {u"Press ⌥⌘F5"_s, u"Press Ctrl+Alt+F5"_s},
        {u"Press ⇧⌘Tab"_s, u"Press Ctrl+Shift+Tab"_s},
        // A reason written with Linux names is left as it is.
        {u"GNOME switches the input source with Super+Space"_s, u"GNOME switches the input source with Super+Space"_s},
        {u"⌥⌘[ is reserved for Prompter's take chords"_s, u"Ctrl+Alt+[ is reserved for Prompter's take chords"_s},
        {u"Quillmoor's panel uses ⇧⌘↩ to open what needs you"_s,
         u"Quillmoor's panel uses Ctrl+Shift+Return to open what needs you"_s},
        {u"Add ⌘, ⌥ or ⌃ so the key still types"_s, u"Add Ctrl, Alt or Super so the key still types"_s},
        {u"⌘1 to ⌘9 belong to the window in front"_s, u"Ctrl+1 to Ctrl+9 belong to the window in front"_s},
        {u"Esc backs out of things everywhere"_s, u"Esc backs out of things everywhere"_s},
        {u"ends with ⌘"_s, u"ends with Ctrl"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyCodes::linuxText(c.mac), c.shown) << c.mac.toStdString();

    // Every rule reason comes out free of Mac modifier glyphs.
    for (const auto& known : ShortcutRules::known()) {
        // The reasons are taken from the rule list, so a new rule is covered as soon as it is
        // added.
        const QString text = KeyCodes::linuxText(known.rule.reason);
        for (QChar glyph : {u'⌃', u'⌥', u'⇧', u'⌘', u'↩'})
            EXPECT_FALSE(text.contains(glyph)) << text.toStdString();
    }
}

}  // namespace
}  // namespace quillmoor::key_codes_test
