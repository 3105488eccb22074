#pragma once

// Which chord belongs to which global shortcut, which chords the system refused this run,
// and the one-time note for users upgrading from the ⌥⌘O era. Stored as JSON data under
// the user default "shortcuts"; registering hot keys is the caller's work.

#include <functional>
#include <optional>
#include <set>
#include <utility>

#include <QtCore/QJsonValue>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include "core/foundation/json_fwd.h"
#include "core/shortcuts/key_combo.h"

namespace quillmoor {

class Preferences;

struct ShortcutStatus {
    enum class Kind : quint8 {
        active,         // bound and registered
        notRegistered,  // bound, but the system refused the hot key
        unset,          // no chord
    };

    Kind kind = Kind::unset;
    std::optional<KeyCombo> combo;  // set for active and notRegistered

    static ShortcutStatus active(KeyCombo c) { return {Kind::active, std::move(c)}; }
    static ShortcutStatus notRegistered(KeyCombo c) { return {Kind::notRegistered, std::move(c)}; }
    static ShortcutStatus unset() { return {}; }

    bool operator==(const ShortcutStatus&) const = default;
};

struct ShortcutOutcome {
    enum class Kind : quint8 { refused, saved, notRegistered };

    Kind kind = Kind::saved;
    QString reason;  // why a refused chord may not be used

    static ShortcutOutcome refused(QString why) { return {Kind::refused, std::move(why)}; }
    static ShortcutOutcome saved() { return {}; }
    static ShortcutOutcome notRegistered() { return {Kind::notRegistered, {}}; }

    // The reason, none when saved, "Couldn't register this shortcut" when not registered.
    std::optional<QString> message() const;

    bool operator==(const ShortcutOutcome&) const = default;
};

enum class ShortcutUpgradeNote : quint8 { openMoved, openUnregistered };

QString toRaw(ShortcutUpgradeNote note);
std::optional<ShortcutUpgradeNote> shortcutUpgradeNoteFromRaw(QStringView raw);
// The note with Mac key names, as first written.
QString text(ShortcutUpgradeNote note);
// The note as a Linux user reads it: the same sentences with Linux key names.
QString linuxText(ShortcutUpgradeNote note);

struct ShortcutRegistry {
    static constexpr char defaultsKey[] = "shortcuts";
    static QString notRegisteredMessage();  // "Couldn't register this shortcut"

    QMap<ShortcutAction, KeyCombo> bindings;
    std::optional<ShortcutUpgradeNote> upgradeNote;
    // Actions whose hot key the system refused during this run; never stored.
    std::set<ShortcutAction> unavailable;

    ShortcutStatus status(ShortcutAction action) const;

    // Why the chord may not be given to the action: a rule's refusal, else another
    // action already holding the chord (registered or not).
    std::optional<QString> refusal(const KeyCombo& combo, ShortcutAction action) const;

    // Binds the chord once `registers` (which tries the system hot key) succeeds.
    ShortcutOutcome record(const KeyCombo& combo, ShortcutAction action,
                           const std::function<bool(const KeyCombo&)>& registers);

    void clear(ShortcutAction action);

    // The result of registering a stored binding at start or after wake.
    void setRegistered(ShortcutAction action, bool registered);

    // The note, handed out once.
    std::optional<ShortcutUpgradeNote> takeUpgradeNote();

    static ShortcutRegistry migrated(bool existingInstall);
    static bool isExistingInstall(const QStringList& savedKeys);

    // The stored registry; without one, the migrated registry, written at once. An
    // unreadable stored value gives an empty registry and is left in place.
    static ShortcutRegistry load(Preferences& defaults);
    void save(Preferences& defaults) const;

    static json::Result<ShortcutRegistry> fromJson(const json::Value& value);
    QJsonValue toJson() const;

    bool operator==(const ShortcutRegistry&) const = default;
};

}  // namespace quillmoor
