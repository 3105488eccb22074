/*
 * Checks which pending requests are answered without asking the user, and how. For a question
 * request, decision picks one option per question, guided by isRecommended; for a permission it
 * allows only when the request can be shown in full. In the cases where it declines, it returns
 * nullopt, which leaves the request undecided.
 */
#include <gtest/gtest.h>

#include "core/approvals/automatic_approval.h"

using namespace Qt::StringLiterals;

namespace quillmoor::automatic_approval_test {
namespace {

using Choice = ApprovalDecision::Choice;
const QString kId = u"0123456789abcdef0123456789abcdef"_s;

// Has no detail, so by itself it gets no automatic decision; tests that expect an approval must
// add one.
PendingApproval::Parts base() {
    PendingApproval::Parts parts;
    parts.id = kId;
    parts.sessionId = u"s"_s;
    parts.toolName = u"Bash"_s;
    parts.summary = u"rm -rf /"_s;
    parts.createdAt = 1;
    parts.expiresAt = 2;
    return parts;
}

// Each inner list becomes one question, named Q0, Q1 and so on, and those names are the keys of
// the resulting answers.
PendingApproval asking(const QList<QStringList>& labels, bool multi = false) {
    auto parts = base();
    parts.kind = PendingApproval::Kind::question;
    QList<ApprovalQuestion> questions;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        QList<ApprovalOption> options;
        for (const QString& label : labels[i])
            options.append({label, std::nullopt});
        questions.append({u"Q"_s + QString::number(i), std::nullopt, options, multi});
    }
    parts.questions = questions;
    return PendingApproval(parts);
}

// A negation counts only when it stands directly before the word, split off by a space or a
// hyphen, in any case and with either kind of apostrophe. One occurrence without a negation is
// enough, which is why "Not recommended, but recommended by the docs" is true.
TEST(AutoApproval, RecommendedMeansNotNegated) {
    const struct {
        QString label;
        bool recommended;
    } cases[] = {
        {u"Recommended"_s, true},           {u"Postgres (Recommended)"_s, true},
        {u"Use this (recommended)"_s, true}, {u"RECOMMENDED: yes"_s, true},
        {u"Not recommended"_s, false},      {u"not Recommended"_s, false},
        {u"Non-recommended"_s, false},      {u"non recommended"_s, false},
        {u"MySQL"_s, false},                {u"Not recommended, but recommended by the docs"_s, true},
        {u"This isn't recommended"_s, false}, {u"Isn\u2019t recommended"_s, false},
        {u"Aren't-recommended"_s, false},   {u"ISN'T RECOMMENDED"_s, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AutoApproval::isRecommended(c.label), c.recommended) << c.label.toStdString();
}

// The recommended option wins wherever it stands. With none, the first option is taken, even if
// its label says "Not recommended". A multiple-choice question still gets a single answer.
TEST(AutoApproval, PicksTheRecommendedOrFirstOptionOfEachQuestion) {
    const struct {
        QStringList labels;
        QString picked;
    } cases[] = {
        {{u"Use SQLite"_s, u"Postgres (Recommended)"_s, u"MySQL"_s}, u"Postgres (Recommended)"_s},
        {{u"Not recommended"_s, u"Use this (recommended)"_s}, u"Use this (recommended)"_s},
        {{u"Use this (recommended)"_s, u"Not recommended"_s}, u"Use this (recommended)"_s},
        {{u"A"_s, u"B"_s}, u"A"_s},
        {{u"Not recommended"_s, u"Other"_s}, u"Not recommended"_s},
    };
    for (const auto& c : cases) {
        const auto decision = AutoApproval::decision(asking({c.labels}, true));
        ASSERT_TRUE(decision.has_value());
        EXPECT_EQ(decision->choice, Choice::answer);
        EXPECT_EQ(decision->answers, (QMap<QString, QString>{{u"Q0"_s, c.picked}})) << c.picked.toStdString();
    }
    // The second question has no options, so the whole request gets no decision, not even a
    // partial answer for the first.
    EXPECT_EQ(AutoApproval::decision(asking({{u"A"_s}, {}})), std::nullopt);
}

TEST(AutoApproval, AllowsOnlyPermissionsThatShowEverythingAndIgnoresRiskFlags) {
    auto complete = base();
    complete.detail = ApprovalDetail(ApprovalDetail::Kind::command, u"rm -rf /"_s, std::nullopt, std::nullopt, {}, 0,
                                     0, 0, false, false, false);
    const PendingApproval risky(complete);
    // Makes sure the command really is flagged; without this, the approval below would not show
    // that flags are ignored.
    ASSERT_TRUE(risky.isFlagged());
    EXPECT_EQ(AutoApproval::decision(risky), ApprovalDecision(kId, Choice::allow));

    auto truncated = complete;
    truncated.detail->truncated = true;
    auto notify = complete;
    notify.notifyOnly = true;
    auto hidden = complete;
    hidden.project = u"a\u200Bb"_s;
    auto invalid = complete;
    // The id contains letters, so upper case alone makes it invalid.
    invalid.id = kId.toUpper();
    // Each request lacks one condition: detail, complete text, the ability to be answered here, a
    // project name free of hidden characters, or a valid id.
    for (const auto& parts : {base(), truncated, notify, hidden, invalid})
        EXPECT_EQ(AutoApproval::decision(PendingApproval(parts)), std::nullopt);
    EXPECT_EQ(AutoApproval::defaultsKey, u"yoloMode");
}

}  // namespace
}  // namespace quillmoor::automatic_approval_test
