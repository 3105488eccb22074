/*
 * Tests the decision on an approval request, from its construction to its JSON bytes and file
 * name. The constructor drops whatever does not fit the choice, and encoded() takes the time of
 * the decision and writes its keys in alphabetical order, which lets the tests compare whole byte
 * strings.
 */
#include <gtest/gtest.h>

#include "core/approvals/approval_decision.h"

using namespace Qt::StringLiterals;

namespace quillmoor::approval_decision_test {
namespace {

using Choice = ApprovalDecision::Choice;
const QString kId = u"0123456789abcdef0123456789abcdef"_s;
const QMap<QString, QString> kAnswers{{u"Which?"_s, u"A"_s}};

TEST(ApprovalDecision, KeepsAnswersOnlyForAnswerAndNotesOnlyForDeny) {
    const ApprovalDecision allow(kId, Choice::allow, kAnswers, u"note"_s);
    EXPECT_EQ(allow.answers, std::nullopt);
    EXPECT_EQ(allow.note, std::nullopt);
    // An absent note or answer leaves out its key instead of writing null. The time keeps its
    // fraction, and a whole number such as 1 is written without one.
    EXPECT_EQ(allow.encoded(12.5), QByteArray(R"({"decided_at":12.5,"decision":"allow","id":")") + kId.toUtf8() + "\"}");

    const ApprovalDecision answer(kId, Choice::answer, kAnswers, u"note"_s);
    EXPECT_EQ(answer.answers, kAnswers);
    EXPECT_EQ(answer.note, std::nullopt);
    EXPECT_EQ(answer.encoded(1),
              QByteArray(R"({"answers":{"Which?":"A"},"decided_at":1,"decision":"answer","id":")") + kId.toUtf8() + "\"}");

    const ApprovalDecision deny(kId, Choice::deny, kAnswers, u"  use yarn\n"_s);
    EXPECT_EQ(deny.answers, std::nullopt);
    EXPECT_EQ(deny.encoded(1),
              QByteArray(R"({"decided_at":1,"decision":"deny","id":")") + kId.toUtf8() + R"(","note":"use yarn"})");
    // A note of nothing but white space is trimmed away and counts as absent, so no empty note is
    // written.
    EXPECT_EQ(ApprovalDecision(kId, Choice::deny, std::nullopt, u" \n\t "_s).note, std::nullopt);
}

TEST(ApprovalDecision, ChoicesHaveTheirRawTexts) {
    const struct {
        Choice choice;
        QString raw;
    } cases[] = {{Choice::allow, u"allow"_s},
                 {Choice::deny, u"deny"_s},
                 {Choice::alwaysAllow, u"always_allow"_s},
                 {Choice::answer, u"answer"_s},
                 {Choice::skip, u"skip"_s}};
    for (const auto& c : cases) {
        EXPECT_EQ(toRaw(c.choice), c.raw);
        EXPECT_EQ(approvalChoiceFromRaw(c.raw), c.choice);
    }
    EXPECT_EQ(approvalChoiceFromRaw(u"Allow"), std::nullopt);
}

TEST(ApprovalDecision, NotesAreCutAtTwoThousandScalars) {
    const QString emoji = u"😀"_s;  // one scalar, two UTF-16 units
    QString note;
    for (int i = 0; i < 2001; ++i)
        note += emoji;
    const ApprovalDecision deny(kId, Choice::deny, std::nullopt, note);
    ASSERT_TRUE(deny.note.has_value());
    // 2000 scalars of two units each make 4000. A cut at 2000 units would keep only 1000 emoji
    // and, at an odd position, could split a pair.
    EXPECT_EQ(deny.note->size(), 4000);
    EXPECT_EQ(ApprovalDecision::limited(note), *deny.note);
    EXPECT_EQ(ApprovalDecision::limited(u"  a  "_s), u"  a  "_s);  // not trimmed
    EXPECT_EQ(ApprovalDecision::limited(QString(2000, u'x')).size(), 2000);
}

TEST(ApprovalDecision, InvalidIdIsRefusedBeforeAnyPath) {
    // An id must be 32 lower-case hex digits. It becomes part of the file name, so upper case, a
    // path, 31 digits and an empty text are each refused before a name is made from them.
    for (const QString& id : {kId.toUpper(), u"../../etc/passwd"_s, kId.left(31), QString()}) {
        const ApprovalDecision decision(id, Choice::allow);
        ASSERT_FALSE(decision.encoded(1).has_value());
        EXPECT_EQ(decision.encoded(1).error(), ApprovalError::invalidRequest());
        EXPECT_FALSE(decision.fileName().has_value());
    }
    EXPECT_EQ(ApprovalDecision(kId, Choice::skip).fileName(), kId + u".json"_s);
}

}  // namespace
}  // namespace quillmoor::approval_decision_test
