/*
 * Builds the key table of an approval card and answers look-ups from it. make() reduces a request
 * to an ApprovalKeyCard, bindings() turns that card into an ordered list of chords and actions,
 * and action(), chord() and spokenKeys() rebuild and walk the list on each call. fromQt() brings
 * key presses into the same chord form, while glyph() and spokenName() turn chords into text
 * through combo(). A chord can appear twice in one list, so the order in which bindings() appends
 * decides what a key does.
 */
#include "core/approvals/approval_key_map.h"

#include <algorithm>
#include <array>

#include <QtCore/QStringList>

#include "core/approvals/plan_markdown.h"
#include "core/sessions/agent.h"
#include "core/shortcuts/key_codes.h"

namespace quillmoor {
namespace {

using Key = ApprovalChord::Key;
using Mods = ShortcutModifiers;
using Choice = ApprovalDecision::Choice;
using Action = ApprovalKeyAction;

// Screen-reader names of the modifiers, in the order Linux writes them.
struct SpokenModifier {
    qint64 member;
    const char* name;
};
// Stored and spoken names cross over: the command bit is read as Control, the control bit as
// Super.
constexpr std::array<SpokenModifier, 4> kSpokenModifiers{{
    {Mods::command, "Control"},
    {Mods::option, "Alt"},
    {Mods::shift, "Shift"},
    {Mods::control, "Super"},
}};

// The stored key code of a chord's key, with the label the shortcut texts show.
KeyCombo combo(const ApprovalChord& chord) {
    switch (chord.key.kind) {
    case Key::Kind::returnKey:
        return KeyCombo(KeyCombo::Code::returnKey, chord.modifiers, {});
    case Key::Kind::deleteKey:
        return KeyCombo(51, chord.modifiers, {});  // Backspace
    case Key::Kind::escape:
        return KeyCombo(KeyCombo::Code::escape, chord.modifiers, {});
    case Key::Kind::tab:
        return KeyCombo(KeyCombo::Code::tab, chord.modifiers, {});
    case Key::Kind::letter: {
        const QString letter = QString(QChar(chord.key.letter)).toUpper();
        for (const KeyCodes::Entry& entry : KeyCodes::table()) {
            // The label is upper case but the search is in lower case: 'j' is labelled "J" and
            // matches the entry "j". Keypad and shifted entries are passed over.
            if (!entry.keypad && !entry.shifted && QStringView(entry.character) == letter.toLower())
                return KeyCombo(entry.keyCode, chord.modifiers, letter);
        }
        // A letter missing from the table still gets its label, with 0 as the key code.
        return KeyCombo(0, chord.modifiers, letter);
    }
    case Key::Kind::digit:
        break;
    }
    const QString digit = QString::number(chord.key.digit);
    for (const KeyCodes::Entry& entry : KeyCodes::table()) {
        if (!entry.keypad && !entry.shifted && QStringView(entry.character) == digit)
            return KeyCombo(entry.keyCode, chord.modifiers, digit);
    }
    return KeyCombo(0, chord.modifiers, digit);
}

ApprovalChord chordOf(Key key, qint64 modifiers = 0) {
    return ApprovalChord(key, Mods(modifiers));
}

const ApprovalChord kAllow = chordOf(Key::returnKey(), Mods::command);
const ApprovalChord kDeny = chordOf(Key::deleteKey(), Mods::command);
const ApprovalChord kAlways = chordOf(Key::returnKey(), Mods::option | Mods::command);
// Not Ctrl+Alt+Backspace, which ends the X session where that option is on.
const ApprovalChord kNote = chordOf(Key::deleteKey(), Mods::shift | Mods::command);
const ApprovalChord kSkip = chordOf(Key::letterKey(u'j'), Mods::command);
const ApprovalChord kDetails = chordOf(Key::letterKey(u'i'), Mods::command);
// Plain Return is bound to a hint or to showing details, not to a decision, so pressing it alone
// cannot allow a request.
const ApprovalChord kReturn = chordOf(Key::returnKey());
const ApprovalChord kEscape = chordOf(Key::escape());

// ⌘I, or ↩ while the reveal question is open; nothing for an open card without more.
void addDetailsKey(QList<ApprovalKeyBinding>& list, ApprovalDisclosure disclosure, bool hasMoreDetail) {
    switch (disclosure) {
    case ApprovalDisclosure::open:
        if (hasMoreDetail)
            list.append({kDetails, Action::Kind::toggleDetails});
        break;
    // The key is offered here even when hasMoreDetail is false, because the request itself is
    // still hidden.
    case ApprovalDisclosure::hidden:
        list.append({kDetails, Action::Kind::askToShowDetails});
        break;
    case ApprovalDisclosure::confirming:
        list.append({kReturn, Action::Kind::showDetails});
        break;
    }
}

void addEscapeKeys(QList<ApprovalKeyBinding>& list, ApprovalDisclosure disclosure) {
    // While confirming, Escape is listed twice. A look-up by chord takes the first entry, so
    // cancelShowDetails must be appended before disarm.
    if (disclosure == ApprovalDisclosure::confirming)
        list.append({kEscape, Action::Kind::cancelShowDetails});
    list.append({kEscape, Action::Kind::disarm});
}

}  // namespace

// --- ApprovalChord ---

std::optional<ApprovalChord> ApprovalChord::fromQt(int qtKey, Qt::KeyboardModifiers modifiers) {
    const auto code = KeyCodes::keyCode(qtKey, modifiers);
    // Keypad presses give no chord even when their key code is known, so a keypad digit cannot
    // choose an option.
    if (!code || modifiers.testFlag(Qt::KeypadModifier))
        return std::nullopt;
    const Mods mods = KeyCodes::shortcutModifiers(modifiers);
    // These codes must stay in step with combo(), which maps the same four kinds back to them.
    switch (*code) {
    case KeyCombo::Code::returnKey:
        return ApprovalChord(Key::returnKey(), mods);
    case 51:
        return ApprovalChord(Key::deleteKey(), mods);
    case KeyCombo::Code::escape:
        return ApprovalChord(Key::escape(), mods);
    case KeyCombo::Code::tab:
        return ApprovalChord(Key::tab(), mods);
    default:
        break;
    }
    for (const KeyCodes::Entry& entry : KeyCodes::table()) {
        if (entry.keyCode != *code || entry.keypad || entry.shifted)
            continue;
        const QStringView character(entry.character);
        // The first unshifted, non-keypad entry with this code settles the result: a longer text
        // or a punctuation character gives no chord, and the search does not go on.
        if (character.size() != 1)
            return std::nullopt;
        const char16_t c = character.front().unicode();
        // Only lower-case letters pass, which is how kSkip and kDetails spell theirs; letters are
        // compared exactly.
        if (c >= u'a' && c <= u'z')
            return ApprovalChord(Key::letterKey(c), mods);
        if (c >= u'0' && c <= u'9')
            return ApprovalChord(Key::digitKey(c - u'0'), mods);
        return std::nullopt;
    }
    return std::nullopt;
}

QString ApprovalChord::glyph() const {
    return KeyCodes::linuxDescription(combo(*this));
}

QString ApprovalChord::spokenName() const {
    QStringList parts;
    // Parts follow the table's order, not the order of the bits: kNote, with shift and command
    // set, reads "Control-Shift-" and then the key name.
    for (const SpokenModifier& m : kSpokenModifiers) {
        if (modifiers.contains(m.member))
            parts.append(QLatin1StringView(m.name));
    }
    parts.append(KeyCodes::linuxKeyName(combo(*this)));
    return parts.join(u'-');
}

// --- ApprovalKeyAction ---

std::optional<QString> ApprovalKeyAction::spokenEffect() const {
    // There is no default case, so a compiler that warns about unhandled enumerators points out a
    // newly added kind.
    switch (kind) {
    case Kind::decide:
        switch (choice) {
        case Choice::allow:
            return QStringLiteral("allows");
        case Choice::deny:
            return QStringLiteral("denies");
        case Choice::alwaysAllow:
            return QStringLiteral("always allows");
        case Choice::answer:
            return std::nullopt;
        case Choice::skip:
            return QStringLiteral("answers in Terminal");
        }
        return std::nullopt;
    case Kind::askToShowDetails:
    case Kind::toggleDetails:
        return QStringLiteral("shows details");
    case Kind::showDetails:
        return QStringLiteral("shows the request");
    case Kind::beginNote:
        return QStringLiteral("denies with a note");
    // Choosing is left out because spokenKeys() covers the digits with one shared phrase.
    case Kind::choose:
    case Kind::returnHint:
    case Kind::showDetailsHint:
    case Kind::cancelShowDetails:
    case Kind::disarm:
    case Kind::openOther:
        return std::nullopt;
    }
    return std::nullopt;
}

// --- ApprovalKeyCard ---

ApprovalKeyCard ApprovalKeyCard::permission(bool canAlwaysAllow, bool takesNote, bool hasMoreDetail, bool canAllow,
                                            bool flagged, ApprovalDisclosure disclosure) {
    // Fields that belong to the other kinds keep their defaults, so they cannot make two equal
    // permission cards compare as different.
    ApprovalKeyCard card;
    card.kind = Kind::permission;
    card.canAlwaysAllow = canAlwaysAllow;
    card.takesNote = takesNote;
    card.hasMoreDetail = hasMoreDetail;
    card.canAllow = canAllow;
    card.flagged = flagged;
    card.disclosure = disclosure;
    return card;
}

ApprovalKeyCard ApprovalKeyCard::question(qsizetype options, bool offersOther) {
    ApprovalKeyCard card;
    card.kind = Kind::question;
    card.options = options;
    card.offersOther = offersOther;
    return card;
}

ApprovalKeyCard ApprovalKeyCard::answeredElsewhere(bool hasMoreDetail, ApprovalDisclosure disclosure) {
    ApprovalKeyCard card;
    card.kind = Kind::answeredElsewhere;
    card.hasMoreDetail = hasMoreDetail;
    card.disclosure = disclosure;
    return card;
}

bool ApprovalKeyCard::requestHasMoreDetail(const PendingApproval& request) {
    if (!request.detail)
        return false;
    switch (request.detail->kind) {
    // With nothing more to show, an open card for a command or an input gets no details key.
    case ApprovalDetail::Kind::command:
    case ApprovalDetail::Kind::input:
        return false;
    case ApprovalDetail::Kind::diff:
        // The limit itself still fits: with a preview of 12 lines, a diff of 12 gives false and
        // one of 13 gives true.
        return request.detail->diffLines().size() > ApprovalDetail::previewLines;
    case ApprovalDetail::Kind::plan:
        return PlanMarkdown::blocks(request.detail->command.value_or(QString())).size() > PlanMarkdown::previewBlocks;
    }
    return false;
}

ApprovalKeyCard ApprovalKeyCard::make(const PendingApproval& request, bool takesNote,
                                      const ApprovalQuestionProgress& progress, bool offersOther,
                                      ApprovalDisclosure disclosure) {
    // Tested before notifyOnly, so a question that is also notify-only gets the question card.
    if (request.kind == PendingApproval::Kind::question) {
        const auto current = progress.current(request.questions.value_or(QList<ApprovalQuestion>()));
        // Once all questions are settled there is no current one, and 0 options leave only the
        // skip and Escape keys.
        return question(current ? current->options.size() : 0, offersOther);
    }
    if (request.notifyOnly)
        return answeredElsewhere(requestHasMoreDetail(request), disclosure);
    // All five conditions must hold. A flagged request therefore loses always-allow even after its
    // details are open, while plain allow depends on permits() alone.
    const bool alwaysAllow = request.canAlwaysAllow && request.agentKind() == Agent::claude &&
                             request.showsEverything() && !request.hiddenCharacters && !request.isFlagged();
    return permission(alwaysAllow, takesNote, requestHasMoreDetail(request), request.permits(Choice::allow),
                      request.isFlagged(), disclosure);
}

// --- ApprovalKeyMap ---

namespace ApprovalKeyMap {

QString returnHint() {
    // Spells out the chords of kAllow and kDeny as fixed text, so a change to either constant has
    // to be repeated here.
    return QStringLiteral("Press Ctrl+Return to allow or Ctrl+Backspace to deny.");
}

QString showDetailsHint() {
    return QStringLiteral("Show details to decide.");
}

QList<ApprovalKeyBinding> bindings(const ApprovalKeyCard& card) {
    QList<ApprovalKeyBinding> list;
    switch (card.kind) {
    case ApprovalKeyCard::Kind::permission: {
        const bool open = card.disclosure == ApprovalDisclosure::open;
        const bool confirming = card.disclosure == ApprovalDisclosure::confirming;
        // A flagged request must be seen before it can be allowed.
        const bool mustSee = card.flagged && !open;
        // On a flagged card that is not open, Ctrl+Return stays bound but only gives the hint.
        if (card.canAllow)
            list.append({kAllow, mustSee ? Action(Action::Kind::showDetailsHint) : Action::decide(Choice::allow)});
        list.append({kDeny, Action::decide(Choice::deny)});
        // make() already clears canAlwaysAllow for flagged requests; this check also covers cards
        // built directly through permission().
        if (card.canAlwaysAllow && !mustSee)
            list.append({kAlways, Action::decide(Choice::alwaysAllow)});
        if (card.takesNote)
            list.append({kNote, Action::Kind::beginNote});
        list.append({kSkip, Action::decide(Choice::skip)});
        // While confirming, this binds plain Return to showDetails. The conditions below then add
        // no second Return.
        addDetailsKey(list, card.disclosure, card.hasMoreDetail);
        // Unflagged hidden cards and open cards get returnHint, flagged hidden ones get
        // showDetailsHint. Without canAllow neither hint is bound.
        if (card.canAllow && !confirming && !mustSee)
            list.append({kReturn, Action::Kind::returnHint});
        else if (card.canAllow && card.flagged && card.disclosure == ApprovalDisclosure::hidden)
            list.append({kReturn, Action::Kind::showDetailsHint});
        addEscapeKeys(list, card.disclosure);
        break;
    }
    case ApprovalKeyCard::Kind::question: {
        // Seven options still give only the keys 1 to 5. Keys count from one and indexes from
        // zero, so key 3 chooses index 2.
        const qsizetype numbered = std::min<qsizetype>(card.options, lastNumberKey);
        for (qsizetype n = firstNumberKey; n <= numbered; ++n)
            list.append({chordOf(Key::digitKey(int(n))), Action::choose(n - 1)});
        // Key 5 opens the other answer only beside exactly four options: with five it already
        // chooses the last one, and with three it would leave a gap after 3.
        if (card.options == 4 && card.offersOther)
            list.append({chordOf(Key::digitKey(5)), Action::Kind::openOther});
        list.append({kSkip, Action::decide(Choice::skip)});
        list.append({kEscape, Action::Kind::disarm});
        break;
    }
    case ApprovalKeyCard::Kind::answeredElsewhere:
        addDetailsKey(list, card.disclosure, card.hasMoreDetail);
        addEscapeKeys(list, card.disclosure);
        break;
    }
    return list;
}

std::optional<ApprovalKeyAction> action(const ApprovalChord& chord, const std::optional<ApprovalKeyCard>& card) {
    if (!card)
        return std::nullopt;
    for (const ApprovalKeyBinding& binding : bindings(*card)) {
        // Key and modifiers must both match: Ctrl+Shift+Return finds nothing, although Ctrl+Return
        // may be bound.
        if (binding.chord == chord)
            return binding.action;
    }
    return std::nullopt;
}

std::optional<ApprovalChord> chord(const ApprovalKeyAction& action, const ApprovalKeyCard& card) {
    for (const ApprovalKeyBinding& binding : bindings(card)) {
        // Actions are compared with their payload. For a flagged card that is not open,
        // decide(allow) gives no chord, because Ctrl+Return holds the hint there.
        if (binding.action == action)
            return binding.chord;
    }
    return std::nullopt;
}

QString spokenKeys(const ApprovalKeyCard& card) {
    QStringList parts;
    bool chooses = false;
    for (const ApprovalKeyBinding& binding : bindings(card)) {
        chooses = chooses || binding.action.kind == Action::Kind::choose;
        if (const auto effect = binding.action.spokenEffect())
            parts.append(binding.chord.spokenName() + u' ' + *effect);
    }
    // The digit bindings have no spoken effect, so this one phrase stands for them, placed ahead
    // of the parts already collected.
    if (chooses)
        parts.prepend(QStringLiteral("Number keys choose an option"));
    return parts.join(QStringLiteral(", "));
}

}  // namespace ApprovalKeyMap

}  // namespace quillmoor
