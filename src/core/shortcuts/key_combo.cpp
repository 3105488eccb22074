/*
 * Builds, labels, stores and hashes key chords, and gives the shortcut actions their stored names
 * and translated titles. A chord's label is worked out once, when it is recorded or read from
 * JSON, and then travels with it as plain text. Both ways use the same table of fixed labels, so a
 * chord saved without a label regains it for a named key. Conversions of actions pass through one
 * array of raw names.
 */
#include "core/shortcuts/key_combo.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHashFunctions>

#include "core/foundation/raw_enum.h"

namespace quillmoor {
namespace {

// Listed in the order of the ShortcutAction enumerators, one name each; keep the two in step.
constexpr std::array<const char*, 3> kShortcutActionRaw{"openQuillmoor", "nextWaitingThread", "previousWaitingThread"};

// The size must match the rows. Too few rows would leave zeroed entries, and code 0 belongs to the
// letter A in the key table.
constexpr std::array<KeyCombo::NamedKey, 35> kNamedKeys{{
    {49, u"Space"}, {48, u"Tab"},  {53, u"Esc"},  {36, u"↩"},   {76, u"⌤"},   {51, u"⌫"},   {117, u"⌦"},
    {123, u"←"},    {124, u"→"},   {125, u"↓"},   {126, u"↑"},  {115, u"↖"},  {119, u"↘"},  {116, u"⇞"},
    {121, u"⇟"},    {122, u"F1"},  {120, u"F2"},  {99, u"F3"},  {118, u"F4"}, {96, u"F5"},  {97, u"F6"},
    {98, u"F7"},    {100, u"F8"},  {101, u"F9"},  {109, u"F10"}, {103, u"F11"}, {111, u"F12"}, {105, u"F13"},
    {107, u"F14"},  {113, u"F15"}, {106, u"F16"}, {64, u"F17"}, {79, u"F18"}, {80, u"F19"}, {90, u"F20"},
}};

}  // namespace

// Tests the bits in display order: raw value 10 is option 2 plus command 8 and gives ⌥⌘. An empty
// set gives an empty text.
QString ShortcutModifiers::symbols() const {
    QString text;
    if (contains(control))
        text += u'⌃';
    if (contains(option))
        text += u'⌥';
    if (contains(shift))
        text += u'⇧';
    if (contains(command))
        text += u'⌘';
    return text;
}

KeyCombo KeyCombo::fromCharacter(quint16 keyCode, ShortcutModifiers modifiers, const QString& character) {
    // The fixed label wins over the character, so code 49 reads "Space" and not a blank, while
    // code 40 with "k" becomes "K".
    return KeyCombo(keyCode, modifiers, namedKeyLabel(keyCode).value_or(character.toUpper()));
}

const std::array<KeyCombo::NamedKey, 35>& KeyCombo::namedKeys() {
    return kNamedKeys;
}

std::optional<QString> KeyCombo::namedKeyLabel(quint16 keyCode) {
    for (const NamedKey& named : kNamedKeys) {
        if (named.keyCode == keyCode)
            return QString::fromUtf16(named.label);
    }
    return std::nullopt;
}

KeyCombo KeyCombo::openSuggestion() {
    return KeyCombo(Code::space, ShortcutModifiers(ShortcutModifiers::option | ShortcutModifiers::shift |
                                                   ShortcutModifiers::command),
                    QStringLiteral("Space"));
}

QString KeyCombo::description() const {
    return modifiers.symbols() + key;
}

json::Result<KeyCombo> KeyCombo::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    const qint64 code = r.required<qint64>(u"keyCode");
    const auto modifiers = r.optional<qint64>(u"modifiers");
    const auto key = r.optional<QString>(u"key");
    // The range is checked before the cast below, which would wrap 65536 to 0, a valid code for
    // another key. After an earlier failure the check is skipped, as the code was not read
    // properly.
    if (!r.failed() && (code < 0 || code > 0xFFFF)) {
        r.fail(value.error(json::DecodeError::Kind::dataCorrupted,
                           QStringLiteral("key code %1 is outside 0 to 65535").arg(code)));
    }
    KeyCombo combo;
    if (!r.failed()) {
        combo.keyCode = static_cast<quint16>(code);
        combo.modifiers = ShortcutModifiers(modifiers.value_or(0));
        // A label present in the JSON is kept as given, even if empty; an absent one is looked up,
        // and stays empty for keys such as letters.
        combo.key = key ? *key : namedKeyLabel(combo.keyCode).value_or(QString());
    }
    return r.finish(std::move(combo));
}

QJsonValue KeyCombo::toJson() const {
    QJsonObject object;
    object.insert(QLatin1StringView("keyCode"), int(keyCode));
    // The raw value is written whole, so unknown modifier bits survive reading and saving.
    object.insert(QLatin1StringView("modifiers"), modifiers.rawValue);
    object.insert(QLatin1StringView("key"), key);
    return object;
}

size_t qHash(const KeyCombo& combo, size_t seed) noexcept {
    // Must cover no member that operator== ignores: hashing the label could give equal chords
    // different hashes.
    return qHashMulti(seed, combo.keyCode, combo.modifiers.rawValue);
}

QString toRaw(ShortcutAction action) {
    return raw_enum::toRaw(kShortcutActionRaw, action);
}

std::optional<ShortcutAction> shortcutActionFromRaw(QStringView raw) {
    return raw_enum::fromRaw<ShortcutAction>(kShortcutActionRaw, raw);
}

// The unnamed tag argument selects this overload by type, since a return type alone cannot.
json::Result<ShortcutAction> decodeJson(const json::Value& value, std::type_identity<ShortcutAction>) {
    return raw_enum::decode<ShortcutAction>(kShortcutActionRaw, value, "shortcut action");
}

// The text is translated on each call, so it follows the translators installed at that moment.
QString title(ShortcutAction action) {
    switch (action) {
    case ShortcutAction::openQuillmoor:
        //: Name of the global shortcut that opens the panel.
        return QCoreApplication::translate("QuillmoorCore", "Open Quillmoor");
    case ShortcutAction::nextWaitingThread:
        //: Name of the global shortcut that jumps to the next session waiting for the user.
        return QCoreApplication::translate("QuillmoorCore", "Next waiting thread");
    case ShortcutAction::previousWaitingThread:
        //: Name of the global shortcut that jumps to the previous session waiting for the user.
        return QCoreApplication::translate("QuillmoorCore", "Previous waiting thread");
    }
    // Reached only by a value outside the enumerators, since each case returns.
    return {};
}

std::optional<KeyCombo> suggestion(ShortcutAction action) {
    if (action == ShortcutAction::openQuillmoor)
        return KeyCombo::openSuggestion();
    return std::nullopt;
}

}  // namespace quillmoor
