/*
 * Keeps the map from global shortcut actions to chords and decides whether a new chord may be
 * bound. load reads the map from the preferences or, when nothing is stored, builds the migrated
 * one and saves it. Registering happens outside: the caller reports on stored chords through
 * setRegistered and passes record a callback for new ones. Besides bindings, the methods share
 * unavailable, which marks bound chords the system refused, and upgradeNote, which changes how a
 * failed Open chord is handled. Apart from load's first write, changes stay in memory until save
 * is called.
 */
#include "core/shortcuts/shortcut_registry.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>

#include "core/foundation/preferences.h"
#include "core/foundation/raw_enum.h"
#include "core/shortcuts/shortcut_rules.h"
#include "core/welcome/welcome_tour.h"

namespace quillmoor {
namespace {

// Listed in the enumerators' order. toJson stores these strings, so a renamed one no longer
// matches notes saved earlier.
constexpr std::array<const char*, 2> kUpgradeNoteRaw{"openMoved", "openUnregistered"};

// One element of the stored "bindings" array.
struct StoredBinding {
    ShortcutAction action = ShortcutAction::openQuillmoor;
    KeyCombo combo;

    // A binding needs both fields. When the result is a failure, ShortcutRegistry::fromJson skips
    // this element and goes on.
    static json::Result<StoredBinding> fromJson(const json::Value& value) {
        json::ObjectReader r(value);
        StoredBinding binding;
        binding.action = r.required<ShortcutAction>(u"action");
        binding.combo = r.required<KeyCombo>(u"combo");
        return r.finish(std::move(binding));
    }
};

}  // namespace

std::optional<QString> ShortcutOutcome::message() const {
    switch (kind) {
    case Kind::refused:
        return reason;
    case Kind::saved:
        return std::nullopt;
    case Kind::notRegistered:
        return ShortcutRegistry::notRegisteredMessage();
    }
    return std::nullopt;
}

QString toRaw(ShortcutUpgradeNote note) {
    return raw_enum::toRaw(kUpgradeNoteRaw, note);
}

std::optional<ShortcutUpgradeNote> shortcutUpgradeNoteFromRaw(QStringView raw) {
    return raw_enum::fromRaw<ShortcutUpgradeNote>(kUpgradeNoteRaw, raw);
}

// The closing sentence is translated once and appended to either note. Each English literal is
// also the lookup key for its translation, so rewording one here leaves existing translations
// unmatched.
QString text(ShortcutUpgradeNote note) {
    //: Closing sentence of the note about changed global shortcuts; it starts with a blank.
    const QString common = QCoreApplication::translate(
        "QuillmoorCore",
        " Control-Option-Tab no longer opens the next session that needs you, because VoiceOver uses Control-Option.");
    switch (note) {
    case ShortcutUpgradeNote::openMoved:
        //: Note about changed global shortcuts.
        return QCoreApplication::translate("QuillmoorCore", "Open Quillmoor is now Option-Shift-Command-Space. "
                                                            "Option-Command-O now belongs to Prompter.") +
               common;
    case ShortcutUpgradeNote::openUnregistered:
        //: Note about changed global shortcuts.
        return QCoreApplication::translate("QuillmoorCore",
                                           "Open Quillmoor has no shortcut: Option-Shift-Command-Space couldn’t be "
                                           "registered. Option-Command-O now belongs to Prompter.") +
               common;
    }
    // Reached only by a value outside the enumeration.
    return {};
}

// Follows text() case by case, so a change to one needs the same change in the other.
// Option-Shift-Command-Space there becomes Ctrl+Alt+Shift+Space here.
QString linuxText(ShortcutUpgradeNote note) {
    // The stored chords map Command to Ctrl, Option to Alt and Control to Super.
    //: Closing sentence of the note about changed global shortcuts; it starts with a blank.
    const QString common = QCoreApplication::translate(
        "QuillmoorCore", " Alt+Super+Tab no longer opens the next session that needs you, because a screen reader "
                         "uses Alt+Super.");
    switch (note) {
    case ShortcutUpgradeNote::openMoved:
        //: Note about changed global shortcuts.
        return QCoreApplication::translate("QuillmoorCore", "Open Quillmoor is now Ctrl+Alt+Shift+Space. "
                                                            "Ctrl+Alt+O now belongs to Prompter.") +
               common;
    case ShortcutUpgradeNote::openUnregistered:
        //: Note about changed global shortcuts.
        return QCoreApplication::translate("QuillmoorCore",
                                           "Open Quillmoor has no shortcut: Ctrl+Alt+Shift+Space couldn’t be "
                                           "registered. Ctrl+Alt+O now belongs to Prompter.") +
               common;
    }
    return {};
}

QString ShortcutRegistry::notRegisteredMessage() {
    //: Shown beside a shortcut the system would not register.
    return QCoreApplication::translate("QuillmoorCore", "Couldn't register this shortcut");
}

// The binding is looked up first, so an action without a chord is unset whatever unavailable
// holds.
ShortcutStatus ShortcutRegistry::status(ShortcutAction action) const {
    const auto it = bindings.constFind(action);
    if (it == bindings.constEnd())
        return ShortcutStatus::unset();
    if (unavailable.contains(action))
        return ShortcutStatus::notRegistered(*it);
    return ShortcutStatus::active(*it);
}

std::optional<QString> ShortcutRegistry::refusal(const KeyCombo& combo, ShortcutAction action) const {
    if (auto reason = ShortcutRules::refusal(combo, action))
        return reason;
    // The action's own binding is skipped, so recording the chord it already has is no conflict.
    for (ShortcutAction other : kAllShortcutActions) {
        if (other == action)
            continue;
        const auto it = bindings.constFind(other);
        if (it != bindings.constEnd() && *it == combo) {
            //: Why a chord can't be recorded; followed by the name of the shortcut that has it.
            return QCoreApplication::translate("QuillmoorCore", "Already used for ") + title(other);
        }
    }
    return std::nullopt;
}

// Checks run from cheapest to the one with an outside effect: rules and conflicts, then an
// unchanged chord, then the system. Until the callback succeeds nothing is modified, so a refused
// or unregistered chord leaves the previous binding in place.
ShortcutOutcome ShortcutRegistry::record(const KeyCombo& combo, ShortcutAction action,
                                         const std::function<bool(const KeyCombo&)>& registers) {
    if (auto reason = refusal(combo, action))
        return ShortcutOutcome::refused(*reason);
    // An unchanged active chord skips the callback. The same chord with status notRegistered does
    // not match here, so recording it again retries the registration.
    if (const ShortcutStatus current = status(action);
        current.kind == ShortcutStatus::Kind::active && current.combo == combo)
        return ShortcutOutcome::saved();
    // An empty std::function throws when called, so a missing callback is treated as a failed
    // registration.
    if (!registers || !registers(combo))
        return ShortcutOutcome::notRegistered();
    bindings.insert(action, combo);
    // The action may carry a mark from an earlier failure, which would make status report the new
    // chord as not registered.
    unavailable.erase(action);
    if (action == ShortcutAction::openQuillmoor && upgradeNote == ShortcutUpgradeNote::openUnregistered)
        upgradeNote = ShortcutUpgradeNote::openMoved;
    return ShortcutOutcome::saved();
}

void ShortcutRegistry::clear(ShortcutAction action) {
    bindings.remove(action);
    unavailable.erase(action);
}

void ShortcutRegistry::setRegistered(ShortcutAction action, bool registered) {
    if (registered) {
        unavailable.erase(action);
        return;
    }
    // The migrated Open chord that cannot be had is dropped rather than shown as broken:
    // the note then tells the user Open has no shortcut.
    if (action == ShortcutAction::openQuillmoor && upgradeNote == ShortcutUpgradeNote::openMoved &&
        bindings.contains(action) && bindings.value(action) == KeyCombo::openSuggestion()) {
        // This branch depends on the note still being present. Once takeUpgradeNote has handed it
        // out, the same failure keeps the binding and marks it unavailable instead.
        bindings.remove(action);
        upgradeNote = ShortcutUpgradeNote::openUnregistered;
        return;
    }
    // An unbound action gets no mark, since there is no chord to report as refused.
    if (bindings.contains(action))
        unavailable.insert(action);
}

// Empties the member in the same step. The stored copy keeps the note until the next save.
std::optional<ShortcutUpgradeNote> ShortcutRegistry::takeUpgradeNote() {
    return std::exchange(upgradeNote, std::nullopt);
}

ShortcutRegistry ShortcutRegistry::migrated(bool existingInstall) {
    ShortcutRegistry registry;
    if (existingInstall) {
        registry.bindings.insert(ShortcutAction::openQuillmoor, KeyCombo::openSuggestion());
        registry.upgradeNote = ShortcutUpgradeNote::openMoved;
    }
    return registry;
}

// One matching key is enough. load passes the saved keys in before it writes its own.
bool ShortcutRegistry::isExistingInstall(const QStringList& savedKeys) {
    if (savedKeys.contains(QLatin1StringView("welcomeCompleted")))
        return true;
    const QStringList userKeys = WelcomeTour::existingUserKeys();
    return std::ranges::any_of(userKeys, [&](const QString& key) { return savedKeys.contains(key); });
}

ShortcutRegistry ShortcutRegistry::load(Preferences& defaults) {
    const QString key = QString::fromLatin1(defaultsKey);
    if (const auto data = defaults.data(key)) {
        auto decoded = json::decode<ShortcutRegistry>(*data, json::KeyStyle::Exact);
        // A stored value that fails to decode does not lead to migration, so no Open chord or
        // upgrade note is added.
        return decoded ? *decoded : ShortcutRegistry{};
    }
    ShortcutRegistry registry = migrated(isExistingInstall(defaults.keys()));
    // Writing at once means the next load finds stored data and does not migrate again.
    registry.save(defaults);
    return registry;
}

void ShortcutRegistry::save(Preferences& defaults) const {
    const QByteArray bytes = json::toBytes(toJson());
    // Empty output is not written, so the previously stored value stays.
    if (!bytes.isEmpty())
        defaults.setData(defaultsKey, bytes);
}

json::Result<ShortcutRegistry> ShortcutRegistry::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    ShortcutRegistry registry;
    // Elements are read one by one: an unreadable binding is dropped, the rest kept.
    const auto elements = r.optional<QJsonValue>(u"bindings");
    if (elements && !elements->isArray()) {
        // A value of the wrong type fails the whole decode, unlike a bad element inside the array.
        r.fail(value.error(json::DecodeError::Kind::typeMismatch, QStringLiteral("\"bindings\" is not an array")));
    } else if (elements) {
        const QJsonArray array = elements->toArray();
        for (const QJsonValue& element : array) {
            const auto binding = json::Value(element, value.keyStyle()).as<StoredBinding>();
            // The first binding for an action wins: of two entries for openQuillmoor, the second
            // is ignored.
            if (binding && !registry.bindings.contains(binding->action))
                registry.bindings.insert(binding->action, binding->combo);
        }
    }
    if (const auto note = r.tolerant<QString>(u"upgradeNote"))
        registry.upgradeNote = shortcutUpgradeNoteFromRaw(*note);
    return r.finish(std::move(registry));
}

QJsonValue ShortcutRegistry::toJson() const {
    QJsonArray array;
    // Walking the fixed action list gives the array a steady order and leaves out unbound actions.
    // The unavailable marks are not written.
    for (ShortcutAction action : kAllShortcutActions) {
        const auto it = bindings.constFind(action);
        if (it == bindings.constEnd())
            continue;
        QJsonObject binding;
        binding.insert(QLatin1StringView("action"), toRaw(action));
        binding.insert(QLatin1StringView("combo"), it->toJson());
        array.append(binding);
    }
    QJsonObject object;
    object.insert(QLatin1StringView("bindings"), array);
    if (upgradeNote)
        object.insert(QLatin1StringView("upgradeNote"), toRaw(*upgradeNote));
    return object;
}

}  // namespace quillmoor
