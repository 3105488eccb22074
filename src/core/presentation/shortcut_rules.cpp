#include "core/presentation/shortcut_rules.h"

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

// Written out in full so that lupdate finds every reason; "shortcut rule" tells
// translators the texts say why a chord can't or shouldn't be a global shortcut.
constexpr Text kSiri =
    QT_TRANSLATE_NOOP3("QuillmoorCore", "On macOS 27 this asks Siri when Siri AI is on", "shortcut rule");

constexpr std::array<KnownEntry, 21> kKnown{{
    {53, u"Esc", 0, true, QT_TRANSLATE_NOOP3("QuillmoorCore", "Esc backs out of things everywhere", "shortcut rule")},
    {49, u"Space", kShift | kCommand, true, kSiri},
    {22, u"6", kShift | kCommand, true, kSiri},
    {49, u"Space", kCommand, false, QT_TRANSLATE_NOOP3("QuillmoorCore", "Spotlight uses ⌘Space", "shortcut rule")},
    {49, u"Space", kOption | kCommand, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "Finder search uses ⌥⌘Space", "shortcut rule")},
    {49, u"Space", kControl, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "macOS uses ⌃Space to switch input sources", "shortcut rule")},
    {49, u"Space", kControl | kCommand, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "macOS uses ⌃⌘Space for the Character Viewer", "shortcut rule")},
    {49, u"Space", kOption, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "Alfred and Raycast use ⌥Space", "shortcut rule")},
    {96, u"F5", kCommand, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "⌘F5 turns a screen reader on and off", "shortcut rule")},
    {96, u"F5", kOption | kCommand, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "⌥⌘F5 opens Accessibility Shortcuts", "shortcut rule")},
    {48, u"Tab", kCommand, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "macOS uses ⌘Tab to switch apps", "shortcut rule")},
    {48, u"Tab", kShift | kCommand, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "macOS uses ⇧⌘Tab to switch apps", "shortcut rule")},
    {48, u"Tab", kControl, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "macOS uses ⌃Tab for keyboard navigation", "shortcut rule")},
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

QString translated(const Text& text) {
    return QCoreApplication::translate("QuillmoorCore", text.source, text.comment);
}

ShortcutRule knownRule(const KnownEntry& entry) {
    return ShortcutRule{translated(entry.reason), entry.refuses};
}

std::optional<ShortcutRule> baseRule(const KeyCombo& combo) {
    const ShortcutModifiers mods = combo.modifiers;
    if (mods.contains(kControl | kOption))
        return ShortcutRule{voiceOverReason(), true};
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
    return std::nullopt;
}

}  // namespace

QString voiceOverReason() {
    //: Why a key chord can't be a global shortcut.
    return QCoreApplication::translate("QuillmoorCore", "⌃⌥ is a screen reader's modifier");
}

QString siriReason() {
    return translated(kSiri);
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
