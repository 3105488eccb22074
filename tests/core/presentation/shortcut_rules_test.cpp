/*
 * Checks which keyboard chords are refused, which only draw a warning and which pass without
 * remark. ShortcutRules takes a chord and the action it is meant for, and the same chord can be
 * refused for one action and merely warned about for another. General rules on modifiers come
 * before a table of known chords that match on their exact modifier set. The tests cover the order
 * of the rules, the table's own consistency and the exact wording of the messages.
 */
#include <gtest/gtest.h>

#include <QtCore/QSet>

#include "core/presentation/shortcut_rules.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

constexpr qint64 kControl = ShortcutModifiers::control;
constexpr qint64 kOption = ShortcutModifiers::option;
constexpr qint64 kShift = ShortcutModifiers::shift;
constexpr qint64 kCommand = ShortcutModifiers::command;

constexpr quint16 kDigit1 = 18;
constexpr quint16 kDigit9 = 25;
constexpr quint16 kDigit0 = 29;
// Zero is the code of a real key, so a key code of 0 cannot be read as "no key".
constexpr quint16 kLetterA = 0;

// Builds a combo from a raw key code and modifier bits. The empty label keeps the expectations
// tied to the code and the modifiers alone.
KeyCombo chord(quint16 code, qint64 modifiers) {
    return KeyCombo(code, ShortcutModifiers(modifiers), QString());  // labels never matter
}

const QString kAddModifier = u"Add ⌘, ⌥ or ⌃ so the key still types"_s;
const QString kVoiceOver = u"⌃⌥ is a screen reader's modifier"_s;
const QString kSiri = u"On macOS 27 this asks Siri when Siri AI is on"_s;
const QString kDigits = u"⌘1 to ⌘9 belong to the window in front"_s;
const QString kPrompterO = u"⌥⌘O is reserved for Prompter's take chords"_s;

// One chord with the outcome expected for it. An empty action means the chord is judged without
// knowing what it will trigger; if refusal and warning are both empty, no rule may apply.
struct Case {
    const char* name;
    KeyCombo combo;
    std::optional<ShortcutAction> action;
    std::optional<QString> refusal;
    std::optional<QString> warning;
};

// The order shows in chords that several rules could claim. Control with option is refused first,
// whatever else is held, so the value 15 with all four modifiers gets that reason, and so does an
// unknown extra bit such as 64. Escape alone has its own reason, but with shift it falls to the
// rule that asks for command, option or control, because shift by itself does not stop a key from
// typing. The digit warning needs command alone: adding shift or option lifts it.
TEST(ShortcutRules, RefuseOrWarnInRuleOrder) {
    using A = ShortcutAction;
    const Case cases[] = {
        {"control-option-command-K", chord(40, kControl | kOption | kCommand), {}, kVoiceOver, {}},
        {"control-option-tab beats the known table", chord(48, kControl | kOption), {}, kVoiceOver, {}},
        {"all four with space", chord(49, 15), {}, kVoiceOver, {}},
        {"escape alone", chord(53, 0), {}, u"Esc backs out of things everywhere"_s, {}},
        {"shift-escape", chord(53, kShift), {}, kAddModifier, {}},
        {"command-escape", chord(53, kCommand), {}, {}, {}},
        {"shift-K", chord(40, kShift), {}, kAddModifier, {}},
        {"bare letter", chord(kLetterA, 0), {}, kAddModifier, {}},
        {"bare F5", chord(96, 0), {}, kAddModifier, {}},
        {"command-1", chord(kDigit1, kCommand), {}, {}, kDigits},
        {"command-9", chord(kDigit9, kCommand), {}, {}, kDigits},
        {"shift-command-1", chord(kDigit1, kShift | kCommand), {}, {}, {}},
        {"option-command-1", chord(kDigit1, kOption | kCommand), {}, {}, {}},
        {"command-0", chord(kDigit0, kCommand), {}, {}, {}},
        {"command-space", chord(49, kCommand), {}, {}, u"Spotlight uses ⌘Space"_s},
        {"control-shift-command-space", chord(49, kControl | kShift | kCommand), {}, {}, {}},
        {"shift-command-space for open", chord(49, kShift | kCommand), A::openQuillmoor, kSiri, {}},
        {"shift-command-space for next", chord(49, kShift | kCommand), A::nextWaitingThread, kSiri, {}},
        {"shift-command-6", chord(22, kShift | kCommand), {}, kSiri, {}},
        {"option-command-O for open", chord(31, kOption | kCommand), A::openQuillmoor, kPrompterO, {}},
        {"option-command-O for next", chord(31, kOption | kCommand), A::nextWaitingThread, {}, kPrompterO},
        {"option-command-O for previous", chord(31, kOption | kCommand), A::previousWaitingThread, {}, kPrompterO},
        {"option-command-O for no action", chord(31, kOption | kCommand), {}, {}, kPrompterO},
        {"command-K with an empty label", chord(40, kCommand), {}, {}, u"Quillmoor's panel uses ⌘K for search"_s},
        {"suggested open chord", KeyCombo::openSuggestion(), A::openQuillmoor, {}, {}},
        {"control-option alone bits with unknown extras", chord(40, kControl | kOption | 64), {}, kVoiceOver, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShortcutRules::refusal(c.combo, c.action), c.refusal) << c.name;
        EXPECT_EQ(ShortcutRules::warning(c.combo, c.action), c.warning) << c.name;
        // rule() must agree with the two narrower calls: it finds something exactly when one of
        // them does.
        const auto rule = ShortcutRules::rule(c.combo, c.action);
        EXPECT_EQ(rule.has_value(), c.refusal.has_value() || c.warning.has_value()) << c.name;
    }
}

// Guards the table against entries that cannot be reached or that match too widely. The counts are
// fixed, so adding or removing an entry means changing 21 here in both places, and 3 as well if
// the entry refuses.
TEST(ShortcutRules, KnownTableMatchesExactModifierSets) {
    const auto known = ShortcutRules::known();
    ASSERT_EQ(known.size(), 21);
    QSet<KeyCombo> distinct;
    int refusing = 0;
    for (const auto& entry : known) {
        // A repeated chord collapses in the set, and the size check after the loop then fails.
        distinct.insert(entry.combo);
        refusing += entry.rule.isRefused ? 1 : 0;
        // Each entry is reached by its own chord, for an action other than Open.
        EXPECT_EQ(ShortcutRules::rule(entry.combo, ShortcutAction::nextWaitingThread), entry.rule)
            << entry.rule.reason.toStdString();
        // One extra modifier misses the entry; control and option together always refuse.
        const auto widened = ShortcutRules::rule(
            KeyCombo(entry.combo.keyCode, ShortcutModifiers(entry.combo.modifiers.rawValue | 16), QString()),
            std::nullopt);
        // The widened chord may match nothing or fall under another rule; both are fine as long as
        // the entry's own reason does not come back.
        if (widened) {
            EXPECT_NE(widened->reason, entry.rule.reason) << entry.rule.reason.toStdString();
        }
    }
    EXPECT_EQ(distinct.size(), 21);
    EXPECT_EQ(refusing, 3);
}

// These chords only warn even when meant for the Open action, unlike option-command-O, which is
// refused for it. The reason text is compared in full because it is what tells two neighbouring
// entries apart.
TEST(ShortcutRules, SpotChecksOfTheKnownTable) {
    const struct {
        KeyCombo combo;
        QString reason;
    } cases[] = {
        {chord(49, kOption | kCommand), u"Finder search uses ⌥⌘Space"_s},
        {chord(49, kControl), u"macOS uses ⌃Space to switch input sources"_s},
        {chord(49, kControl | kCommand), u"macOS uses ⌃⌘Space for the Character Viewer"_s},
        {chord(49, kOption), u"Alfred and Raycast use ⌥Space"_s},
        {chord(96, kCommand), u"⌘F5 turns a screen reader on and off"_s},
        {chord(96, kOption | kCommand), u"⌥⌘F5 opens Accessibility Shortcuts"_s},
        {chord(48, kCommand), u"macOS uses ⌘Tab to switch apps"_s},
        {chord(48, kShift | kCommand), u"macOS uses ⇧⌘Tab to switch apps"_s},
        {chord(48, kControl), u"macOS uses ⌃Tab for keyboard navigation"_s},
        {chord(33, kOption | kCommand), u"⌥⌘[ is reserved for Prompter's take chords"_s},
        {chord(30, kOption | kCommand), u"⌥⌘] is reserved for Prompter's take chords"_s},
        {chord(32, kOption | kCommand), u"⌥⌘U is reserved for Prompter's take chords"_s},
        {chord(33, kShift | kCommand), u"Quillmoor's panel uses ⇧⌘[ to switch sections"_s},
        {chord(30, kShift | kCommand), u"Quillmoor's panel uses ⇧⌘] to switch sections"_s},
        {chord(36, kShift | kCommand), u"Quillmoor's panel uses ⇧⌘↩ to open what needs you"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortcutRules::warning(c.combo, ShortcutAction::openQuillmoor), c.reason) << c.reason.toStdString();
}

TEST(ShortcutRules, ConstantsReadAsWritten) {
    EXPECT_EQ(ShortcutRules::voiceOverReason(), kVoiceOver);
    EXPECT_EQ(ShortcutRules::siriReason(), kSiri);
    EXPECT_EQ(ShortcutRules::pressHint(), u"Pressed it and nothing happened? Another app may use it."_s);
    // This is the same chord that the rules refuse for the Open action.
    EXPECT_EQ(ShortcutRules::retiredOpen(), chord(31, kOption | kCommand));
    // The key codes follow the digits 1 to 9 but not numeric order: 5 is 23 and 6 is 22. They also
    // skip 24 and 27, so a range test from 18 to 28 would take in keys that are not digits.
    EXPECT_EQ(ShortcutRules::digits, (std::array<quint16, 9>{18, 19, 20, 21, 23, 22, 26, 28, 25}));
}

}  // namespace
}  // namespace quillmoor
