#pragma once

// The keyboard rules of the approval cards, held as values so that one table serves both
// the keys and the labels: the shortcut a card shows beside a button is the binding the
// key handling obeys. Chords keep the stored modifier bits; on Linux the command
// modifier is Ctrl and the delete key is Backspace, and the texts use Linux key names.

#include <optional>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/qnamespace.h>

#include "core/approvals/approval_decision.h"
#include "core/approvals/approval_question_progress.h"
#include "core/approvals/pending_approval.h"
#include "core/approvals/share_reveal.h"
#include "core/shortcuts/key_combo.h"

namespace quillmoor {

struct ApprovalChord {
    struct Key {
        enum class Kind : quint8 { returnKey, deleteKey, escape, tab, letter, digit };

        Kind kind = Kind::returnKey;
        char16_t letter = 0;  // compared exactly: "J" is not "j"
        int digit = 0;

        static Key returnKey() { return {Kind::returnKey, 0, 0}; }
        static Key deleteKey() { return {Kind::deleteKey, 0, 0}; }
        static Key escape() { return {Kind::escape, 0, 0}; }
        static Key tab() { return {Kind::tab, 0, 0}; }
        static Key letterKey(char16_t c) { return {Kind::letter, c, 0}; }
        static Key digitKey(int n) { return {Kind::digit, 0, n}; }

        bool operator==(const Key&) const = default;
    };
    // The stored bits: control 1, option 2 (Alt), shift 4, command 8 (Ctrl on Linux).
    using Modifiers = ShortcutModifiers;

    Key key;
    Modifiers modifiers;

    ApprovalChord() = default;
    ApprovalChord(Key key, Modifiers modifiers) : key(key), modifiers(modifiers) {}

    // The chord of a Qt key press: Backspace is the delete key; keys the cards do not
    // know give none.
    static std::optional<ApprovalChord> fromQt(int qtKey, Qt::KeyboardModifiers modifiers);

    // As a Linux user reads it: "Ctrl+Return", "Ctrl+Alt+Backspace", "3".
    QString glyph() const;
    // For a screen reader: "Control-Return", "Control-Alt-Backspace", "3".
    QString spokenName() const;

    bool operator==(const ApprovalChord&) const = default;
};

struct ApprovalKeyAction {
    enum class Kind : quint8 {
        decide,
        choose,
        returnHint,
        showDetailsHint,
        askToShowDetails,
        showDetails,
        cancelShowDetails,
        disarm,
        toggleDetails,
        beginNote,
        openOther,
    };

    Kind kind = Kind::disarm;
    ApprovalDecision::Choice choice = ApprovalDecision::Choice::allow;  // decide only
    qsizetype index = 0;                                                // choose only

    ApprovalKeyAction() = default;
    // A case without payload.
    ApprovalKeyAction(Kind kind) : kind(kind) {}  // NOLINT: the cases read as values
    static ApprovalKeyAction decide(ApprovalDecision::Choice choice) { return {Kind::decide, choice, 0}; }
    static ApprovalKeyAction choose(qsizetype index) { return {Kind::choose, ApprovalDecision::Choice::allow, index}; }

    // What a screen reader says after the chord's name; none when not spoken.
    std::optional<QString> spokenEffect() const;

    bool operator==(const ApprovalKeyAction&) const = default;

private:
    ApprovalKeyAction(Kind kind, ApprovalDecision::Choice choice, qsizetype index)
        : kind(kind), choice(choice), index(index) {}
};

struct ApprovalKeyBinding {
    ApprovalChord chord;
    ApprovalKeyAction action;
    bool operator==(const ApprovalKeyBinding&) const = default;
};

// What the key map needs to know of one card.
struct ApprovalKeyCard {
    enum class Kind : quint8 { permission, question, answeredElsewhere };

    Kind kind = Kind::permission;
    bool canAlwaysAllow = false;
    bool takesNote = false;
    bool hasMoreDetail = false;
    bool canAllow = false;
    bool flagged = false;
    ApprovalDisclosure disclosure = ApprovalDisclosure::open;
    qsizetype options = 0;  // question: options of the current question
    bool offersOther = false;

    static ApprovalKeyCard permission(bool canAlwaysAllow, bool takesNote, bool hasMoreDetail, bool canAllow,
                                      bool flagged, ApprovalDisclosure disclosure);
    static ApprovalKeyCard question(qsizetype options, bool offersOther);
    static ApprovalKeyCard answeredElsewhere(bool hasMoreDetail, ApprovalDisclosure disclosure);
    // The card of a request in its current state.
    static ApprovalKeyCard make(const PendingApproval& request, bool takesNote,
                                const ApprovalQuestionProgress& progress, bool offersOther,
                                ApprovalDisclosure disclosure);
    // More to see than the collapsed card shows: over 12 diff lines or over 14 plan blocks.
    static bool requestHasMoreDetail(const PendingApproval& request);

    bool operator==(const ApprovalKeyCard&) const = default;
};

namespace ApprovalKeyMap {

// Shown when plain Return is pressed on a card that may be allowed.
QString returnHint();
// Shown when a flagged, hidden request would be allowed.
QString showDetailsHint();
// Seconds a hint stays on a card.
inline constexpr double hintDuration = 2;
// The digits that can choose options.
inline constexpr int firstNumberKey = 1;
inline constexpr int lastNumberKey = 5;

// The card's bindings in their fixed order; look-ups take the first match.
QList<ApprovalKeyBinding> bindings(const ApprovalKeyCard& card);
// The action of the first binding with exactly this chord; none without a card.
std::optional<ApprovalKeyAction> action(const ApprovalChord& chord, const std::optional<ApprovalKeyCard>& card);
// The chord of the first binding with this action.
std::optional<ApprovalChord> chord(const ApprovalKeyAction& action, const ApprovalKeyCard& card);
// One sentence describing the card's keys for a screen reader.
QString spokenKeys(const ApprovalKeyCard& card);

}  // namespace ApprovalKeyMap

}  // namespace quillmoor
