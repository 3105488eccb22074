/*
 * Exercises the path from a pending approval request to a key card, and from that card to the keys
 * it answers. ApprovalKeyCard::make reduces a request, the question progress and the disclosure
 * state to a small value, and ApprovalKeyMap looks up actions, chords, binding lists and spoken
 * text from that value alone. Chords are checked first, both as text and as built from Qt key
 * presses, because the later tables compare against them. The last tests build cards from whole
 * requests and walk an ApprovalQuestionProgress through two questions, whose state then decides
 * what the question card offers.
 */
#include <gtest/gtest.h>

#include "core/approvals/approval_key_map.h"

using namespace Qt::StringLiterals;

namespace quillmoor::approval_key_map_test {
namespace {

using Key = ApprovalChord::Key;
using Mods = ShortcutModifiers;
using A = ApprovalKeyAction;
using K = ApprovalKeyAction::Kind;
using D = ApprovalDisclosure;
using Choice = ApprovalDecision::Choice;

ApprovalChord chord(Key key, qint64 mods = 0) {
    return ApprovalChord(key, Mods(mods));
}
// In these chords command is the key that Linux shows as Ctrl and option is the one shown as Alt,
// while Mods::control is shown as Super. Reading Mods::control as the Ctrl key would give the
// wrong expectation.
const ApprovalChord kCmdReturn = chord(Key::returnKey(), Mods::command);
const ApprovalChord kCmdDelete = chord(Key::deleteKey(), Mods::command);
const ApprovalChord kOptCmdReturn = chord(Key::returnKey(), Mods::option | Mods::command);
const ApprovalChord kOptCmdDelete = chord(Key::deleteKey(), Mods::option | Mods::command);
const ApprovalChord kShiftCmdDelete = chord(Key::deleteKey(), Mods::shift | Mods::command);
const ApprovalChord kCmdJ = chord(Key::letterKey(u'j'), Mods::command);
const ApprovalChord kCmdI = chord(Key::letterKey(u'i'), Mods::command);
const ApprovalChord kReturn = chord(Key::returnKey());
const ApprovalChord kEscape = chord(Key::escape());

// Modifiers are written in a fixed order whatever order they were combined in: control | shift
// comes out as Shift then Super. The glyph joins the parts with plus signs and the spoken name
// with hyphens, and the spoken name says Control where the glyph says Ctrl. Letters are shown in
// upper case although the chord holds u'j'.
TEST(ApprovalChord, LinuxGlyphsAndSpokenNames) {
    const struct {
        ApprovalChord chord;
        QString glyph, spoken;
    } cases[] = {
        {kCmdReturn, u"Ctrl+Return"_s, u"Control-Return"_s},
        {kOptCmdDelete, u"Ctrl+Alt+Backspace"_s, u"Control-Alt-Backspace"_s},
        {kShiftCmdDelete, u"Ctrl+Shift+Backspace"_s, u"Control-Shift-Backspace"_s},
        {kCmdJ, u"Ctrl+J"_s, u"Control-J"_s},
        {kCmdI, u"Ctrl+I"_s, u"Control-I"_s},
        {chord(Key::digitKey(3)), u"3"_s, u"3"_s},
        {kEscape, u"Esc"_s, u"Esc"_s},
        {chord(Key::tab(), Mods::control | Mods::shift), u"Shift+Super+Tab"_s, u"Shift-Super-Tab"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.chord.glyph(), c.glyph);
        EXPECT_EQ(c.chord.spokenName(), c.spoken);
    }
}

// Qt::ControlModifier has to arrive as Mods::command, or none of the Ctrl bindings would match a
// real key press. The expected chords are the same constants that the map tests use, which ties
// the two halves together.
TEST(ApprovalChord, FromQtKeyPresses) {
    EXPECT_EQ(ApprovalChord::fromQt(Qt::Key_Return, Qt::ControlModifier), kCmdReturn);
    EXPECT_EQ(ApprovalChord::fromQt(Qt::Key_Backspace, Qt::ControlModifier | Qt::AltModifier), kOptCmdDelete);
    EXPECT_EQ(ApprovalChord::fromQt(Qt::Key_Backspace, Qt::ControlModifier | Qt::ShiftModifier), kShiftCmdDelete);
    EXPECT_EQ(ApprovalChord::fromQt(Qt::Key_J, Qt::ControlModifier), kCmdJ);
    EXPECT_EQ(ApprovalChord::fromQt(Qt::Key_3, Qt::NoModifier), chord(Key::digitKey(3)));
    EXPECT_EQ(ApprovalChord::fromQt(Qt::Key_Escape, Qt::NoModifier), kEscape);
    // The chord's deleteKey is Backspace. The separate Delete key gives no chord, so Ctrl+Delete
    // cannot deny a request by way of Ctrl+Backspace.
    EXPECT_EQ(ApprovalChord::fromQt(Qt::Key_Delete, Qt::ControlModifier), std::nullopt);
    // The digit is the same as in the accepted case above, but the keypad modifier makes the whole
    // press yield nullopt rather than being dropped.
    EXPECT_EQ(ApprovalChord::fromQt(Qt::Key_3, Qt::KeypadModifier), std::nullopt);
}

// One card state with the action expected for each of four chords, where nullopt means that the
// chord does nothing. Ctrl+Backspace and Ctrl+J have no column because their result does not vary
// between the rows; the loop checks them against fixed values.
struct Row {
    const char* state;
    ApprovalKeyCard card;
    std::optional<A> cmdReturn, cmdI, plainReturn, escape;
};

TEST(ApprovalKeyMap, PermissionCardByState) {
    // The fixed arguments mean no always-allow, no note, more detail to show, and allowing
    // permitted, so that only the flag and the disclosure differ between rows.
    const auto card = [](bool flagged, D d) { return ApprovalKeyCard::permission(false, false, true, true, flagged, d); };
    const A allow = A::decide(Choice::allow);
    const Row rows[] = {
        {"plain open", card(false, D::open), allow, K::toggleDetails, K::returnHint, K::disarm},
        {"plain hidden", card(false, D::hidden), allow, K::askToShowDetails, K::returnHint, K::disarm},
        {"plain confirming", card(false, D::confirming), allow, std::nullopt, K::showDetails, K::cancelShowDetails},
        {"flagged open", card(true, D::open), allow, K::toggleDetails, K::returnHint, K::disarm},
        {"flagged hidden", card(true, D::hidden), A(K::showDetailsHint), K::askToShowDetails, K::showDetailsHint,
         K::disarm},
        {"flagged confirming", card(true, D::confirming), A(K::showDetailsHint), std::nullopt, K::showDetails,
         K::cancelShowDetails},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ApprovalKeyMap::action(kCmdReturn, row.card), row.cmdReturn) << row.state;
        EXPECT_EQ(ApprovalKeyMap::action(kCmdI, row.card), row.cmdI) << row.state;
        EXPECT_EQ(ApprovalKeyMap::action(kReturn, row.card), row.plainReturn) << row.state;
        EXPECT_EQ(ApprovalKeyMap::action(kEscape, row.card), row.escape) << row.state;
        EXPECT_EQ(ApprovalKeyMap::action(kCmdDelete, row.card), A::decide(Choice::deny)) << row.state;
        EXPECT_EQ(ApprovalKeyMap::action(kCmdJ, row.card), A::decide(Choice::skip)) << row.state;
        // The reverse lookup for disarm must still give Escape while confirming, even though
        // pressing Escape in that state yields cancelShowDetails.
        EXPECT_EQ(ApprovalKeyMap::chord(K::disarm, row.card), kEscape) << row.state;
    }
    // With allowing switched off, plain Return loses its hint as well, since the hint names the
    // allow chord.
    const auto notAllowed = ApprovalKeyCard::permission(false, false, false, false, false, D::open);
    EXPECT_EQ(ApprovalKeyMap::action(kCmdReturn, notAllowed), std::nullopt);
    EXPECT_EQ(ApprovalKeyMap::action(kReturn, notAllowed), std::nullopt);
    // With no card at all the lookup gives no action, so a caller may pass an empty optional.
    EXPECT_EQ(ApprovalKeyMap::action(kCmdReturn, std::nullopt), std::nullopt);
}

// Ctrl+Alt+Backspace ends the X session where that option is on, so no card may
// bind it, and no two bindings of one card may share a chord.
TEST(ApprovalKeyMap, NoteKeyLeavesTheXServerAloneAndNoChordIsBoundTwice) {
    const auto card = ApprovalKeyCard::permission(true, true, true, true, false, D::open);
    EXPECT_EQ(ApprovalKeyMap::chord(K::beginNote, card), kShiftCmdDelete);
    EXPECT_EQ(ApprovalKeyMap::action(kOptCmdDelete, card), std::nullopt);
    // Five flags and three disclosure states give 2 * 2 * 2 * 2 * 2 * 3 = 96 cards, so a clash
    // that needs an unusual mix of features is still found.
    for (const bool always : {false, true}) {
        for (const bool note : {false, true}) {
            for (const bool more : {false, true}) {
                for (const bool allow : {false, true}) {
                    for (const bool flagged : {false, true}) {
                        for (const D disclosure : {D::open, D::hidden, D::confirming}) {
                            const auto bindings = ApprovalKeyMap::bindings(
                                ApprovalKeyCard::permission(always, note, more, allow, flagged, disclosure));
                            for (qsizetype i = 0; i < bindings.size(); ++i) {
                                EXPECT_NE(bindings[i].chord, kOptCmdDelete);
                                // Starting at i + 1 compares each pair once and keeps a binding
                                // from being compared with itself.
                                for (qsizetype j = i + 1; j < bindings.size(); ++j) {
                                    // The reveal question's Escape cancels before it disarms.
                                    if (bindings[i].chord == kEscape)
                                        continue;
                                    EXPECT_NE(bindings[i].chord, bindings[j].chord) << bindings[i].chord.glyph().toStdString();
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

// A lookup needs the same key and the same set of modifiers. Ctrl+Shift+J does not fall back to
// Ctrl+J, and a key built from u'J' differs from one built from u'j', so whoever builds a chord
// must pass the lower-case letter, as fromQt does for Qt::Key_J.
TEST(ApprovalKeyMap, ChordsMustMatchExactly) {
    const auto card = ApprovalKeyCard::permission(true, true, true, true, false, D::open);
    EXPECT_EQ(ApprovalKeyMap::action(kOptCmdReturn, card), A::decide(Choice::alwaysAllow));
    EXPECT_EQ(ApprovalKeyMap::action(kShiftCmdDelete, card), A(K::beginNote));
    EXPECT_EQ(ApprovalKeyMap::action(chord(Key::letterKey(u'J'), Mods::command), card), std::nullopt);
    EXPECT_EQ(ApprovalKeyMap::action(chord(Key::letterKey(u'I'), Mods::command), card), std::nullopt);
    EXPECT_EQ(ApprovalKeyMap::action(chord(Key::letterKey(u'j'), Mods::command | Mods::shift), card), std::nullopt);
    EXPECT_EQ(ApprovalKeyMap::action(chord(Key::tab()), card), std::nullopt);
    // The first argument permits always-allow, yet no chord is offered for it while the details of
    // a flagged request are hidden. Otherwise Ctrl+Alt+Return would get round the hold placed on
    // Ctrl+Return.
    const auto flaggedHidden = ApprovalKeyCard::permission(true, false, false, true, true, D::hidden);
    EXPECT_EQ(ApprovalKeyMap::chord(A::decide(Choice::alwaysAllow), flaggedHidden), std::nullopt);
}

// Digit keys count from one and choices from zero, so key 1 gives choose(0). With four options and
// Other, key 5 opens Other. With seven options, keys 1 to 5 choose indexes 0 to 4 and the last two
// options have no key.
TEST(ApprovalKeyMap, QuestionCardNumberKeys) {
    const struct {
        qsizetype options;
        bool other;
        QList<ApprovalKeyBinding> numbers;
    } cases[] = {
        {4, true, {{chord(Key::digitKey(1)), A::choose(0)}, {chord(Key::digitKey(2)), A::choose(1)},
                   {chord(Key::digitKey(3)), A::choose(2)}, {chord(Key::digitKey(4)), A::choose(3)},
                   {chord(Key::digitKey(5)), A(K::openOther)}}},
        {7, true, {{chord(Key::digitKey(1)), A::choose(0)}, {chord(Key::digitKey(2)), A::choose(1)},
                   {chord(Key::digitKey(3)), A::choose(2)}, {chord(Key::digitKey(4)), A::choose(3)},
                   {chord(Key::digitKey(5)), A::choose(4)}}},
        {3, true, {{chord(Key::digitKey(1)), A::choose(0)}, {chord(Key::digitKey(2)), A::choose(1)},
                   {chord(Key::digitKey(3)), A::choose(2)}}},
        {0, true, {}},
    };
    // The lists are compared in order, so the digits must come first, then Ctrl+J, then Escape.
    // With zero options only those last two remain.
    for (const auto& c : cases) {
        auto expected = c.numbers;
        expected.append({kCmdJ, A::decide(Choice::skip)});
        expected.append({kEscape, A(K::disarm)});
        EXPECT_EQ(ApprovalKeyMap::bindings(ApprovalKeyCard::question(c.options, c.other)), expected) << c.options;
    }
}

// The sentence lists just what the card offers, in a fixed order, so the second card adds
// always-allow, the note and the details to the first one's three phrases. Digit keys are merged
// into one phrase instead of being read out singly, and Escape is not mentioned.
TEST(ApprovalKeyMap, SpokenKeys) {
    EXPECT_EQ(ApprovalKeyMap::spokenKeys(ApprovalKeyCard::permission(false, false, false, true, false, D::open)),
              u"Control-Return allows, Control-Backspace denies, Control-J answers in Terminal"_s);
    EXPECT_EQ(ApprovalKeyMap::spokenKeys(ApprovalKeyCard::permission(true, true, true, true, false, D::open)),
              u"Control-Return allows, Control-Backspace denies, Control-Alt-Return always allows, "
              u"Control-Shift-Backspace denies with a note, Control-J answers in Terminal, Control-I shows details"_s);
    EXPECT_EQ(ApprovalKeyMap::spokenKeys(ApprovalKeyCard::question(3, false)),
              u"Number keys choose an option, Control-J answers in Terminal"_s);
    // A request answered elsewhere keeps Escape as its only binding, and as disarming is not
    // announced, the spoken text comes out empty.
    const auto elsewhere = ApprovalKeyCard::answeredElsewhere(false, D::open);
    EXPECT_EQ(ApprovalKeyMap::bindings(elsewhere), (QList<ApprovalKeyBinding>{{kEscape, A(K::disarm)}}));
    EXPECT_EQ(ApprovalKeyMap::spokenKeys(elsewhere), QString());
    // The hint names the very chords that allow and deny.
    const auto card = ApprovalKeyCard::permission(false, false, false, true, false, D::open);
    EXPECT_TRUE(ApprovalKeyMap::returnHint().contains(ApprovalKeyMap::chord(A::decide(Choice::allow), card)->glyph()));
    EXPECT_TRUE(ApprovalKeyMap::returnHint().contains(ApprovalKeyMap::chord(A::decide(Choice::deny), card)->glyph()));
}

// --- cards built from requests ---

const QString kId = QString(32, u'a');

// Baseline request that qualifies for always-allow: a plain command, complete detail and nothing
// hidden. The tests below copy it and change one aspect, so a different result can be put down to
// that change.
PendingApproval::Parts permission() {
    PendingApproval::Parts parts;
    parts.id = kId;
    parts.summary = u"ls"_s;
    parts.canAlwaysAllow = true;
    parts.detail = ApprovalDetail(ApprovalDetail::Kind::command, u"ls"_s, std::nullopt, std::nullopt, {}, 0, 0, 0,
                                  false, false, false);
    return parts;
}

// The permission in the request is necessary but not sufficient. All five variants keep
// canAlwaysAllow set in their parts, and the card still refuses it because of the agent, a hidden
// character, omitted content or a flagged command.
TEST(ApprovalKeyCard, AlwaysAllowOnlyForCleanCompleteClaudeRequests) {
    const ApprovalQuestionProgress progress;
    EXPECT_TRUE(ApprovalKeyCard::make(PendingApproval(permission()), false, progress, false, D::open).canAlwaysAllow);
    auto codex = permission();
    codex.agent = u"codex"_s;
    auto opencode = permission();
    opencode.agent = u"opencode"_s;
    auto hidden = permission();
    // U+200B is a zero-width space, so this summary looks just like "ls" on screen while being a
    // different string.
    hidden.summary = u"l\u200Bs"_s;
    auto incomplete = permission();
    incomplete.detail->omitted = 1;
    auto flagged = permission();
    flagged.detail = ApprovalDetail(ApprovalDetail::Kind::command, u"sudo ls"_s, std::nullopt, std::nullopt, {}, 0, 0,
                                    0, false, false, false);
    for (const auto& parts : {codex, opencode, hidden, incomplete, flagged}) {
        const auto card = ApprovalKeyCard::make(PendingApproval(parts), true, progress, false, D::open);
        EXPECT_EQ(card.kind, ApprovalKeyCard::Kind::permission);
        EXPECT_FALSE(card.canAlwaysAllow);
        // Notes are independent of always-allow: the true passed to make reaches the card even
        // when always-allow is refused.
        EXPECT_TRUE(card.takesNote);
    }
    EXPECT_TRUE(ApprovalKeyCard::make(PendingApproval(flagged), false, progress, false, D::open).flagged);
    // A request that only notifies becomes an answeredElsewhere card, though its parts still carry
    // canAlwaysAllow. The disclosure state passes through unchanged.
    auto notify = permission();
    notify.notifyOnly = true;
    EXPECT_EQ(ApprovalKeyCard::make(PendingApproval(notify), false, progress, false, D::hidden),
              ApprovalKeyCard::answeredElsewhere(false, D::hidden));
}

TEST(ApprovalKeyCard, MoreDetailBeyondTwelveLinesOrFourteenBlocks) {
    // Builds a diff of n added lines and passes the same n as the count that follows them.
    const auto diffOf = [](int n) {
        QStringList lines;
        for (int i = 0; i < n; ++i)
            lines.append(u"+x"_s);
        auto parts = permission();
        parts.detail = ApprovalDetail(ApprovalDetail::Kind::diff, std::nullopt, std::nullopt, u"/a"_s, lines, n, 0, 0,
                                      false, false, false);
        return PendingApproval(parts);
    };
    // Builds a plan of n paragraphs split by blank lines, which makes each one a block of its own.
    // Joined with single newlines they would not test the block limit.
    const auto planOf = [](int n) {
        QStringList paragraphs;
        for (int i = 0; i < n; ++i)
            paragraphs.append(u"Step "_s + QString::number(i));
        auto parts = permission();
        parts.detail = ApprovalDetail(ApprovalDetail::Kind::plan, paragraphs.join(u"\n\n"_s), std::nullopt,
                                      std::nullopt, {}, 0, 0, 0, false, false, false);
        return PendingApproval(parts);
    };
    // Both limits are inclusive: 12 diff lines or 14 plan blocks still fit, and one more counts as
    // further detail.
    EXPECT_FALSE(ApprovalKeyCard::requestHasMoreDetail(diffOf(12)));
    EXPECT_TRUE(ApprovalKeyCard::requestHasMoreDetail(diffOf(13)));
    EXPECT_FALSE(ApprovalKeyCard::requestHasMoreDetail(planOf(14)));
    EXPECT_TRUE(ApprovalKeyCard::requestHasMoreDetail(planOf(15)));
    EXPECT_FALSE(ApprovalKeyCard::requestHasMoreDetail(PendingApproval(permission())));
}

// A single-choice question moves on as soon as an option is chosen, while a multiple-choice one
// waits for confirm. The progress holds no question list of its own, so the same list has to be
// passed to current and encoded each time.
TEST(ApprovalQuestionProgress, WalksThroughTheQuestions) {
    const ApprovalQuestion single{u"One?"_s, std::nullopt, {{u"A"_s, std::nullopt}, {u"B"_s, std::nullopt}}, false};
    const ApprovalQuestion many{u"Many?"_s, std::nullopt, {{u"X"_s, std::nullopt}, {u"Y"_s, std::nullopt},
                                                            {u"Z"_s, std::nullopt}}, true};
    const QList<ApprovalQuestion> questions{single, many};
    ApprovalQuestionProgress progress;
    EXPECT_EQ(progress.current(questions), single);
    progress.choose(single.options[0], single);
    EXPECT_EQ(progress.current(questions), many);
    // No partial result is given out: with the first question answered and the second open,
    // encoded still yields nullopt.
    EXPECT_EQ(progress.encoded(questions), std::nullopt);
    progress.confirm(many);  // nothing chosen yet
    EXPECT_EQ(progress.current(questions), many);
    progress.choose(many.options[2], many);
    progress.confirm(many);
    EXPECT_EQ(progress.current(questions), std::nullopt);
    // Answers are keyed by the question text and hold the chosen label, not its index.
    EXPECT_EQ(progress.encoded(questions), (QMap<QString, QString>{{u"One?"_s, u"A"_s}, {u"Many?"_s, u"Z"_s}}));

    PendingApproval::Parts parts;
    parts.id = kId;
    parts.kind = PendingApproval::Kind::question;
    parts.questions = questions;
    // The card describes the current question only. Fresh progress stands at the first question,
    // with its two options; finished progress has no current question, so the count drops to 0
    // while the flag for Other is kept.
    EXPECT_EQ(ApprovalKeyCard::make(PendingApproval(parts), true, ApprovalQuestionProgress(), true, D::hidden),
              ApprovalKeyCard::question(2, true));
    EXPECT_EQ(ApprovalKeyCard::make(PendingApproval(parts), true, progress, true, D::open),
              ApprovalKeyCard::question(0, true));
}

}  // namespace
}  // namespace quillmoor::approval_key_map_test
