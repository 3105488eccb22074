#pragma once

// Key chords of the global shortcuts. The stored form keeps the Mac's virtual key codes
// and modifier bits, so files written on either platform read the same; key_codes.h
// maps them to Qt keys and gives the texts a Linux user sees.

#include <array>
#include <optional>
#include <type_traits>
#include <utility>

#include <QtCore/QJsonValue>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include "core/foundation/json_fwd.h"

namespace quillmoor {

// A set of modifier keys over an integer raw value. Any integer is kept as given;
// bits beyond the four members are carried along but never shown.
struct ShortcutModifiers {
    static constexpr qint64 control = 1;
    static constexpr qint64 option = 2;
    static constexpr qint64 shift = 4;
    static constexpr qint64 command = 8;

    qint64 rawValue = 0;

    constexpr ShortcutModifiers() = default;
    constexpr explicit ShortcutModifiers(qint64 raw) : rawValue(raw) {}

    constexpr bool contains(qint64 member) const { return (rawValue & member) == member; }
    constexpr bool containsAny(qint64 members) const { return (rawValue & members) != 0; }

    // The Mac glyphs of the members present, in the order ⌃⌥⇧⌘.
    QString symbols() const;

    bool operator==(const ShortcutModifiers&) const = default;
};

// One key chord. Equality and hashing use the key code and the modifiers only: the
// label is for display, so a chord read without a label equals the same chord with one.
struct KeyCombo {
    // Named key codes used by the rules and tests.
    struct Code {
        static constexpr quint16 space = 49;
        static constexpr quint16 tab = 48;
        static constexpr quint16 escape = 53;
        static constexpr quint16 returnKey = 36;
        static constexpr quint16 digit6 = 22;
        static constexpr quint16 letterK = 40;
        static constexpr quint16 letterO = 31;
        static constexpr quint16 letterU = 32;
        static constexpr quint16 leftBracket = 33;
        static constexpr quint16 rightBracket = 30;
        static constexpr quint16 f5 = 96;
        // The Mac has no Print key: it is stored under a code no Mac key uses.
        static constexpr quint16 print = 108;
    };

    struct NamedKey {
        quint16 keyCode;
        const char16_t* label;
    };

    quint16 keyCode = 0;
    ShortcutModifiers modifiers;
    QString key;  // display label of the key

    KeyCombo() = default;
    KeyCombo(quint16 keyCode, ShortcutModifiers modifiers, QString key)
        : keyCode(keyCode), modifiers(modifiers), key(std::move(key)) {}

    // The chord as the key recorder sees it: the label is the named-key label of the
    // code, else the typed character (without modifiers) in upper case.
    static KeyCombo fromCharacter(quint16 keyCode, ShortcutModifiers modifiers, const QString& character);

    // The fixed labels of the keys that type no character (35 keys).
    static const std::array<NamedKey, 35>& namedKeys();
    static std::optional<QString> namedKeyLabel(quint16 keyCode);

    // ⌥⇧⌘Space, the chord suggested for opening the panel.
    static KeyCombo openSuggestion();

    // The modifier glyphs followed by the label, for example ⌥⌘O.
    QString description() const;

    // The Carbon modifier mask: control 4096, option 2048, shift 512, command 256.
    constexpr quint32 carbonModifiers() const {
        return (modifiers.contains(ShortcutModifiers::control) ? 4096u : 0u) |
               (modifiers.contains(ShortcutModifiers::option) ? 2048u : 0u) |
               (modifiers.contains(ShortcutModifiers::shift) ? 512u : 0u) |
               (modifiers.contains(ShortcutModifiers::command) ? 256u : 0u);
    }

    static json::Result<KeyCombo> fromJson(const json::Value& value);
    QJsonValue toJson() const;

    bool operator==(const KeyCombo& other) const {
        return keyCode == other.keyCode && modifiers == other.modifiers;
    }
};

size_t qHash(const KeyCombo& combo, size_t seed = 0) noexcept;

// The actions a global shortcut can trigger, in the order every scan uses.
enum class ShortcutAction : quint8 { openQuillmoor, nextWaitingThread, previousWaitingThread };

inline constexpr std::array<ShortcutAction, 3> kAllShortcutActions{
    ShortcutAction::openQuillmoor, ShortcutAction::nextWaitingThread, ShortcutAction::previousWaitingThread};

QString toRaw(ShortcutAction action);
std::optional<ShortcutAction> shortcutActionFromRaw(QStringView raw);
json::Result<ShortcutAction> decodeJson(const json::Value& value, std::type_identity<ShortcutAction>);

// "Open Quillmoor", "Next waiting thread", "Previous waiting thread".
QString title(ShortcutAction action);
// The chord offered for the action; only opening the panel has one.
std::optional<KeyCombo> suggestion(ShortcutAction action);

}  // namespace quillmoor
