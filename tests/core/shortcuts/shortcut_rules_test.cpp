#include <gtest/gtest.h>

#include <QtCore/QSet>

#include "core/shortcuts/shortcut_rules.h"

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
constexpr quint16 kLetterA = 0;

KeyCombo chord(quint16 code, qint64 modifiers) {
    return KeyCombo(code, ShortcutModifiers(modifiers), QString());  // labels never matter
}

const QString kAddModifier = u"Add ⌘, ⌥ or ⌃ so the key still types"_s;
const QString kScreenReader = u"GNOME turns the Orca screen reader on and off with Super+Alt+S"_s;
const QString kDigits = u"⌘1 to ⌘9 belong to the window in front"_s;
const QString kPrompterO = u"⌥⌘O is reserved for Prompter's take chords"_s;
const QString kConsole = u"Ctrl+Alt with F1 to F12 switches to another console on Linux"_s;
const QString kWorkspaces = u"Xfce switches workspaces with Ctrl+F1 to Ctrl+F12, and KDE Plasma with Ctrl+F1 to Ctrl+F4"_s;

constexpr quint16 kF2 = 120;
constexpr quint16 kF3 = 99;
constexpr quint16 kF12 = 111;

struct Case {
    const char* name;
    KeyCombo combo;
    std::optional<ShortcutAction> action;
    std::optional<QString> refusal;
    std::optional<QString> warning;
};

// The stored form: Command is Ctrl, Option is Alt, Control is Super.
TEST(ShortcutRules, RefuseOrWarnInRuleOrder) {
    using A = ShortcutAction;
    const Case cases[] = {
        // Alt+Super is no screen reader's modifier on Linux (Orca's is Insert or Caps Lock).
        {"Ctrl+Alt+Super+K", chord(40, kControl | kOption | kCommand), {}, {}, {}},
        {"Alt+Super+Tab", chord(48, kControl | kOption), {}, {}, {}},
        {"all four with space", chord(49, 15), {}, {}, {}},
        {"Super+Alt+S switches Orca", chord(1, kControl | kOption), A::openQuillmoor, kScreenReader, {}},
        {"escape alone", chord(53, 0), {}, u"Esc backs out of things everywhere"_s, {}},
        {"shift-escape", chord(53, kShift), {}, kAddModifier, {}},
        {"Ctrl+Esc", chord(53, kCommand), {}, {}, {}},
        {"Ctrl+Alt+Esc", chord(53, kCommand | kOption), {}, {},
         u"KDE Plasma and Xfce end the window you click next with Ctrl+Alt+Esc"_s},
        {"shift-K", chord(40, kShift), {}, kAddModifier, {}},
        {"bare letter", chord(kLetterA, 0), {}, kAddModifier, {}},
        {"bare F5", chord(96, 0), {}, kAddModifier, {}},
        {"Ctrl+1", chord(kDigit1, kCommand), {}, {}, kDigits},
        {"Ctrl+9", chord(kDigit9, kCommand), {}, {}, kDigits},
        {"Ctrl+Shift+1", chord(kDigit1, kShift | kCommand), {}, {}, {}},
        {"Ctrl+Alt+1", chord(kDigit1, kOption | kCommand), {}, {}, {}},
        {"Ctrl+0", chord(kDigit0, kCommand), {}, {}, {}},
        {"Ctrl+Space", chord(49, kCommand), {}, {},
         u"Fcitx switches input methods with Ctrl+Space, and editors complete words with it"_s},
        {"Ctrl+Shift+Super+Space", chord(49, kControl | kShift | kCommand), {}, {}, {}},
        // Ctrl+Shift+Space and Ctrl+Shift+6 ask nothing of any Linux desktop.
        {"Ctrl+Shift+Space for open", chord(49, kShift | kCommand), A::openQuillmoor, {}, {}},
        {"Ctrl+Shift+6", chord(22, kShift | kCommand), {}, {}, {}},
        {"Alt+Tab", chord(48, kOption), A::openQuillmoor, u"GNOME, KDE Plasma and Xfce switch windows with Alt+Tab"_s, {}},
        {"Alt+F4", chord(118, kOption), {}, u"GNOME, KDE Plasma and Xfce close the window in front with Alt+F4"_s, {}},
        {"Ctrl+Alt+Delete", chord(117, kCommand | kOption), {},
         u"GNOME, KDE Plasma and Xfce log out or lock the screen with Ctrl+Alt+Delete"_s, {}},
        {"Ctrl+Alt+F2", chord(kF2, kCommand | kOption), {}, kConsole, {}},
        {"Ctrl+Alt+F12", chord(kF12, kCommand | kOption), {}, kConsole, {}},
        {"Ctrl+Alt+Shift+F2", chord(kF2, kCommand | kOption | kShift), {}, {}, {}},
        {"Ctrl+F3", chord(kF3, kCommand), {}, {}, kWorkspaces},
        {"Ctrl+Shift+F3", chord(kF3, kCommand | kShift), {}, {}, {}},
        {"Ctrl+Alt+O for open", chord(31, kOption | kCommand), A::openQuillmoor, kPrompterO, {}},
        {"Ctrl+Alt+O for next", chord(31, kOption | kCommand), A::nextWaitingThread, {}, kPrompterO},
        {"Ctrl+Alt+O for previous", chord(31, kOption | kCommand), A::previousWaitingThread, {}, kPrompterO},
        {"Ctrl+Alt+O for no action", chord(31, kOption | kCommand), {}, {}, kPrompterO},
        {"Ctrl+K with an empty label", chord(40, kCommand), {}, {}, u"Quillmoor's panel uses ⌘K for search"_s},
        {"suggested open chord", KeyCombo::openSuggestion(), A::openQuillmoor, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShortcutRules::refusal(c.combo, c.action), c.refusal) << c.name;
        EXPECT_EQ(ShortcutRules::warning(c.combo, c.action), c.warning) << c.name;
        const auto rule = ShortcutRules::rule(c.combo, c.action);
        EXPECT_EQ(rule.has_value(), c.refusal.has_value() || c.warning.has_value()) << c.name;
    }
}

TEST(ShortcutRules, KnownTableMatchesExactModifierSets) {
    const auto known = ShortcutRules::known();
    ASSERT_EQ(known.size(), 27);
    QSet<KeyCombo> distinct;
    int refusing = 0;
    for (const auto& entry : known) {
        distinct.insert(entry.combo);
        refusing += entry.rule.isRefused ? 1 : 0;
        // Each entry is reached by its own chord, for an action other than Open.
        EXPECT_EQ(ShortcutRules::rule(entry.combo, ShortcutAction::nextWaitingThread), entry.rule)
            << entry.rule.reason.toStdString();
        // One extra modifier misses the entry.
        const auto widened = ShortcutRules::rule(
            KeyCombo(entry.combo.keyCode, ShortcutModifiers(entry.combo.modifiers.rawValue | 16), QString()),
            std::nullopt);
        if (widened) {
            EXPECT_NE(widened->reason, entry.rule.reason) << entry.rule.reason.toStdString();
        }
    }
    EXPECT_EQ(distinct.size(), 27);
    EXPECT_EQ(refusing, 6);
}

TEST(ShortcutRules, SpotChecksOfTheKnownTable) {
    const struct {
        KeyCombo combo;
        QString reason;
    } cases[] = {
        {chord(49, kControl), u"GNOME switches the input source with Super+Space"_s},
        {chord(49, kOption), u"KDE Plasma opens KRunner with Alt+Space; GNOME and Xfce open the window menu"_s},
        {chord(122, kOption), u"GNOME, KDE Plasma and Xfce open the overview or the applications menu with Alt+F1"_s},
        {chord(kF2, kOption), u"GNOME, KDE Plasma and Xfce open their run dialog with Alt+F2"_s},
        {chord(48, kControl), u"GNOME switches applications with Super+Tab, and KDE Plasma switches activities"_s},
        {chord(48, kCommand | kOption), u"GNOME moves between the system controls with Ctrl+Alt+Tab"_s},
        {chord(48, kCommand), u"The window in front uses Ctrl+Tab to switch tabs"_s},
        {chord(48, kShift | kCommand), u"The window in front uses Ctrl+Shift+Tab to switch tabs"_s},
        {chord(37, kControl), u"GNOME and KDE Plasma lock the screen with Super+L"_s},
        {chord(37, kCommand | kOption), u"KDE Plasma locks the screen with Ctrl+Alt+L"_s},
        {chord(17, kCommand | kOption), u"GNOME, KDE Plasma and Xfce open a terminal with Ctrl+Alt+T"_s},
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
    EXPECT_EQ(ShortcutRules::screenReaderReason(), kScreenReader);
    EXPECT_EQ(ShortcutRules::pressHint(), u"Pressed it and nothing happened? Another app may use it."_s);
    EXPECT_EQ(ShortcutRules::retiredOpen(), chord(31, kOption | kCommand));
    EXPECT_EQ(ShortcutRules::digits, (std::array<quint16, 9>{18, 19, 20, 21, 23, 22, 26, 28, 25}));
}

}  // namespace
}  // namespace quillmoor
