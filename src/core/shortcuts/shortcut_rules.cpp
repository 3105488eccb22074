#include "core/shortcuts/shortcut_rules.h"

#include <algorithm>

#include <QtCore/QCoreApplication>

namespace quillmoor::ShortcutRules {
namespace {

constexpr qint64 kControl = ShortcutModifiers::control;
constexpr qint64 kOption = ShortcutModifiers::option;
constexpr qint64 kShift = ShortcutModifiers::shift;
constexpr qint64 kCommand = ShortcutModifiers::command;

struct Text {
    const char* source;
    const char* comment;
};

struct KnownEntry {
    quint16 keyCode;
    const char16_t* label;
    qint64 modifiers;
    bool refuses;
    Text reason;
};

// The chords Linux desktops take by default (GNOME, KDE Plasma, Xfce) and the panel's own,
// in the stored form: Command is Ctrl, Option is Alt, Control is Super. A chord every
// one of them takes for something people rely on, or that switches a screen reader, is
// refused; the rest warn. Orca's own modifier is Insert or Caps Lock, which no shortcut
// here uses, so only the desktop's chord that switches it on and off is in the table.
// Written out in full so that lupdate finds every reason; "shortcut rule" tells
// translators the texts say why a chord can't or shouldn't be a global shortcut.
constexpr Text kScreenReader =
    QT_TRANSLATE_NOOP3("QuillmoorCore",
                       "GNOME turns the Orca screen reader on and off with Super+Alt+S", "shortcut rule");

constexpr std::array<KnownEntry, 27> kKnown{{
    {53, u"Esc", 0, true, QT_TRANSLATE_NOOP3("QuillmoorCore", "Esc backs out of things everywhere", "shortcut rule")},
    {48, u"Tab", kOption, true,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "GNOME, KDE Plasma and Xfce switch windows with Alt+Tab", "shortcut rule")},
    {48, u"Tab", kOption | kShift, true,
     QT_TRANSLATE_NOOP3("QuillmoorCore",
                        "GNOME, KDE Plasma and Xfce switch windows backwards with Alt+Shift+Tab", "shortcut rule")},
    {118, u"F4", kOption, true,
     QT_TRANSLATE_NOOP3("QuillmoorCore",
                        "GNOME, KDE Plasma and Xfce close the window in front with Alt+F4", "shortcut rule")},
    {117, u"Delete", kCommand | kOption, true,
     QT_TRANSLATE_NOOP3("QuillmoorCore",
                        "GNOME, KDE Plasma and Xfce log out or lock the screen with Ctrl+Alt+Delete", "shortcut rule")},
    {1, u"S", kControl | kOption, true, kScreenReader},
    {49, u"Space", kControl, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "GNOME switches the input source with Super+Space", "shortcut rule")},
    {49, u"Space", kCommand, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore",
                        "Fcitx switches input methods with Ctrl+Space, and editors complete words with it",
                        "shortcut rule")},
    {49, u"Space", kOption, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore",
                        "KDE Plasma opens KRunner with Alt+Space; GNOME and Xfce open the window menu",
                        "shortcut rule")},
    {122, u"F1", kOption, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore",
                        "GNOME, KDE Plasma and Xfce open the overview or the applications menu with Alt+F1",
                        "shortcut rule")},
    {120, u"F2", kOption, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore",
                        "GNOME, KDE Plasma and Xfce open their run dialog with Alt+F2", "shortcut rule")},
    {48, u"Tab", kControl, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore",
                        "GNOME switches applications with Super+Tab, and KDE Plasma switches activities",
                        "shortcut rule")},
    {48, u"Tab", kCommand | kOption, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "GNOME moves between the system controls with Ctrl+Alt+Tab", "shortcut rule")},
    {48, u"Tab", kCommand, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "The window in front uses Ctrl+Tab to switch tabs", "shortcut rule")},
    {48, u"Tab", kCommand | kShift, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "The window in front uses Ctrl+Shift+Tab to switch tabs", "shortcut rule")},
    {37, u"L", kControl, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "GNOME and KDE Plasma lock the screen with Super+L", "shortcut rule")},
    {37, u"L", kCommand | kOption, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "KDE Plasma locks the screen with Ctrl+Alt+L", "shortcut rule")},
    {17, u"T", kCommand | kOption, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore",
                        "GNOME, KDE Plasma and Xfce open a terminal with Ctrl+Alt+T", "shortcut rule")},
    {53, u"Esc", kCommand | kOption, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore",
                        "KDE Plasma and Xfce end the window you click next with Ctrl+Alt+Esc", "shortcut rule")},
    {31, u"O", kOption | kCommand, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "⌥⌘O is reserved for Prompter's take chords", "shortcut rule")},
    {33, u"[", kOption | kCommand, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "⌥⌘[ is reserved for Prompter's take chords", "shortcut rule")},
    {30, u"]", kOption | kCommand, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "⌥⌘] is reserved for Prompter's take chords", "shortcut rule")},
    {32, u"U", kOption | kCommand, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "⌥⌘U is reserved for Prompter's take chords", "shortcut rule")},
    {40, u"K", kCommand, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "Quillmoor's panel uses ⌘K for search", "shortcut rule")},
    {33, u"[", kShift | kCommand, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "Quillmoor's panel uses ⇧⌘[ to switch sections", "shortcut rule")},
    {30, u"]", kShift | kCommand, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "Quillmoor's panel uses ⇧⌘] to switch sections", "shortcut rule")},
    {36, u"↩", kShift | kCommand, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "Quillmoor's panel uses ⇧⌘↩ to open what needs you", "shortcut rule")},
}};

// F1 to F12, in order.
constexpr std::array<quint16, 12> kFunctionKeys{122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};

bool isFunctionKey(quint16 keyCode) {
    return std::ranges::find(kFunctionKeys, keyCode) != kFunctionKeys.end();
}

QString translated(const Text& text) {
    return QCoreApplication::translate("QuillmoorCore", text.source, text.comment);
}

ShortcutRule knownRule(const KnownEntry& entry) {
    return ShortcutRule{translated(entry.reason), entry.refuses};
}

std::optional<ShortcutRule> baseRule(const KeyCombo& combo) {
    const ShortcutModifiers mods = combo.modifiers;
    // The X server and logind take these before any program sees them.
    if (mods.rawValue == (kCommand | kOption) && isFunctionKey(combo.keyCode)) {
        //: Why a key chord can't be a global shortcut.
        return ShortcutRule{QCoreApplication::translate(
                                "QuillmoorCore", "Ctrl+Alt with F1 to F12 switches to another console on Linux"),
                            true};
    }
    for (const KnownEntry& entry : kKnown) {
        if (entry.keyCode == combo.keyCode && entry.modifiers == mods.rawValue)
            return knownRule(entry);
    }
    if (!mods.containsAny(kControl | kOption | kCommand)) {
        //: Why a key chord can't be a global shortcut.
        return ShortcutRule{QCoreApplication::translate("QuillmoorCore", "Add ⌘, ⌥ or ⌃ so the key still types"),
                            true};
    }
    if (mods.rawValue == kCommand && std::ranges::find(digits, combo.keyCode) != digits.end()) {
        //: Why a key chord shouldn't be a global shortcut.
        return ShortcutRule{QCoreApplication::translate("QuillmoorCore", "⌘1 to ⌘9 belong to the window in front"),
                            false};
    }
    if (mods.rawValue == kCommand && isFunctionKey(combo.keyCode)) {
        //: Why a key chord shouldn't be a global shortcut.
        return ShortcutRule{
            QCoreApplication::translate("QuillmoorCore",
                                        "Xfce switches workspaces with Ctrl+F1 to Ctrl+F12, and KDE Plasma with "
                                        "Ctrl+F1 to Ctrl+F4"),
                            false};
    }
    return std::nullopt;
}

}  // namespace

QString screenReaderReason() {
    return translated(kScreenReader);
}

QString pressHint() {
    //: Shown under a shortcut that has a chord.
    return QCoreApplication::translate("QuillmoorCore", "Pressed it and nothing happened? Another app may use it.");
}

KeyCombo retiredOpen() {
    return KeyCombo(KeyCombo::Code::letterO, ShortcutModifiers(kOption | kCommand), QStringLiteral("O"));
}

QList<KnownChord> known() {
    QList<KnownChord> list;
    list.reserve(qsizetype(kKnown.size()));
    for (const KnownEntry& entry : kKnown) {
        const KeyCombo combo(entry.keyCode, ShortcutModifiers(entry.modifiers), QString::fromUtf16(entry.label));
        list.append(KnownChord{combo, knownRule(entry)});
    }
    return list;
}

std::optional<ShortcutRule> rule(const KeyCombo& combo, std::optional<ShortcutAction> action) {
    auto found = baseRule(combo);
    // ⌥⌘O opened the panel in earlier versions; giving it back to Open would take it from
    // the teleprompter again.
    if (found && action == ShortcutAction::openQuillmoor && combo == retiredOpen())
        found->isRefused = true;
    return found;
}

std::optional<QString> refusal(const KeyCombo& combo, std::optional<ShortcutAction> action) {
    const auto found = rule(combo, action);
    if (found && found->isRefused)
        return found->reason;
    return std::nullopt;
}

std::optional<QString> warning(const KeyCombo& combo, std::optional<ShortcutAction> action) {
    const auto found = rule(combo, action);
    if (found && !found->isRefused)
        return found->reason;
    return std::nullopt;
}

}  // namespace quillmoor::ShortcutRules
