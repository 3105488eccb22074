/*
 * Tests how answers to an approval's questions are collected and turned into a map from question
 * text to chosen labels. Choices go in one at a time through choose(); next(), isComplete() and
 * encoded() then judge them against the list of questions passed in.
 */
#include <gtest/gtest.h>

#include "core/approvals/approval_answers.h"

using namespace Qt::StringLiterals;

namespace quillmoor::approval_answers_test {
namespace {

const ApprovalOption kA{u"A"_s, std::nullopt};
const ApprovalOption kB{u"B"_s, u"second"_s};
const ApprovalOption kC{u"C"_s, std::nullopt};
const ApprovalQuestion kSingle{u"One?"_s, std::nullopt, {kA, kB, kC}, false};
const ApprovalQuestion kMany{u"Many?"_s, std::nullopt, {kA, kB, kC}, true};

TEST(ApprovalAnswers, MultiSelectAnswerFollowsOptionOrder) {
    ApprovalAnswers answers;
    // C is chosen before A, yet the joined text is A, C: the order comes from the question's
    // options and not from the clicks.
    answers.choose(kC, kMany);
    answers.choose(kA, kMany);
    answers.choose(kB, kSingle);
    const auto encoded = answers.encoded({kSingle, kMany});
    ASSERT_TRUE(encoded.has_value());
    EXPECT_EQ(*encoded, (QMap<QString, QString>{{u"One?"_s, u"B"_s}, {u"Many?"_s, u"A, C"_s}}));
}

TEST(ApprovalAnswers, ChoosingTwiceTakesBackOnMultiSelectAndKeepsOnSingle) {
    ApprovalAnswers answers;
    answers.choose(kA, kMany);
    answers.choose(kA, kMany);
    // Taking back the only option removes the question's entry altogether, so next() returns the
    // question again.
    EXPECT_FALSE(answers.chosen().contains(u"Many?"_s));
    EXPECT_EQ(answers.next({kMany}), kMany);

    answers.choose(kA, kSingle);
    answers.choose(kA, kSingle);
    EXPECT_TRUE(answers.isChosen(kA, kSingle));
    answers.choose(kB, kSingle);
    EXPECT_FALSE(answers.isChosen(kA, kSingle));
    EXPECT_TRUE(answers.isChosen(kB, kSingle));
}

TEST(ApprovalAnswers, ForeignOptionsAreIgnoredAndIncompleteGivesNone) {
    ApprovalAnswers answers;
    answers.choose(ApprovalOption{u"B"_s, std::nullopt}, kSingle);  // description differs
    EXPECT_TRUE(answers.chosen().isEmpty());
    // An empty list of questions does not count as complete, so it encodes to nothing rather than
    // to an empty map.
    EXPECT_FALSE(answers.isComplete({}));
    EXPECT_EQ(answers.encoded({}), std::nullopt);
    answers.choose(kA, kSingle);
    EXPECT_EQ(answers.next({kSingle, kMany}), kMany);
    EXPECT_EQ(answers.encoded({kSingle, kMany}), std::nullopt);
    EXPECT_TRUE(answers.isComplete({kSingle}));
}

}  // namespace
}  // namespace quillmoor::approval_answers_test
