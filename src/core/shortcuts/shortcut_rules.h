#pragma once

// The fixed rules a chord must pass before it becomes a global shortcut: the chords Linux
// desktops (GNOME, KDE Plasma, Xfce) take in their default key settings and the panel's
// own. They judge the stored form (Mac key codes and modifier bits); key_codes.h turns the
// glyphs left in a reason into Linux key names for display.

#include <array>
#include <optional>

#include <QtCore/QList>
#include <QtCore/QString>

#include "core/shortcuts/key_combo.h"

namespace quillmoor {

struct ShortcutRule {
    QString reason;
    bool isRefused = false;  // false: the chord is saved and the reason shown as a warning

    bool operator==(const ShortcutRule&) const = default;
};

namespace ShortcutRules {

struct KnownChord {
    KeyCombo combo;
    ShortcutRule rule;
};

QString screenReaderReason();  // the desktops' chord that turns Orca on and off
QString pressHint();           // shown under every shortcut row that has a chord

// ⌥⌘O, which used to open the panel and now belongs to the teleprompter.
KeyCombo retiredOpen();

// The key codes of the digit keys 1 to 9, in digit order.
inline constexpr std::array<quint16, 9> digits{18, 19, 20, 21, 23, 22, 26, 28, 25};

// The chords other software or the panel already uses, each with its rule.
QList<KnownChord> known();

// The rule that applies to the chord for the action (none: any action but opening the panel).
std::optional<ShortcutRule> rule(const KeyCombo& combo, std::optional<ShortcutAction> action);
// The reason when the rule refuses the chord.
std::optional<QString> refusal(const KeyCombo& combo, std::optional<ShortcutAction> action);
// The reason when a rule applies without refusing.
std::optional<QString> warning(const KeyCombo& combo, std::optional<ShortcutAction> action);

}  // namespace ShortcutRules
}  // namespace quillmoor
