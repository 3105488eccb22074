/*
 * Checks the receipt that counts finished phases and timers until the user acknowledges them.
 * Recording compares the new occurrence with the latest one only, and acknowledging works only
 * with the latest occurrence's id.
 */
#include <gtest/gtest.h>

#include "core/focus/focus_completion_receipt.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// Each call creates a new id, so two occurrences with the same transition still count separately.
FocusCompletionOccurrence occurrence(FocusTransition transition = FocusTransition::breakCompleted(false)) {
    return {QUuid::createUuid(), transition};
}

TEST(FocusCompletionReceipt, CountsEachOccurrenceOnceAndStopsAtNinetyNine) {
    FocusCompletionReceipt receipt;
    EXPECT_EQ(receipt.countLabel(), u"0"_s);
    const auto a = occurrence();
    const auto b = occurrence();
    receipt.record(a);
    receipt.record(a);
    EXPECT_EQ(receipt.count, 1);
    receipt.record(b);
    // Only an immediate repeat is ignored. Recording a, a, b, a counts 3, because a is no longer
    // the latest when it comes again.
    receipt.record(a);
    EXPECT_EQ(receipt.count, 3);
    EXPECT_EQ(receipt.latest, a);
    EXPECT_EQ(receipt.countLabel(), u"3"_s);

    FocusCompletionReceipt many;
    for (int i = 0; i < 98; ++i)
        many.record(occurrence());
    EXPECT_EQ(many.countLabel(), u"98"_s);
    // 98 + 22 is 120 occurrences, but the count stops at 99 and the label gets a plus sign.
    for (int i = 0; i < 22; ++i)
        many.record(occurrence());
    EXPECT_EQ(many.count, 99);
    EXPECT_EQ(many.countLabel(), u"99+"_s);
}

TEST(FocusCompletionReceipt, OnlyTheLatestOccurrenceClearsIt) {
    FocusCompletionReceipt receipt;
    const auto older = occurrence();
    // An empty receipt has no latest occurrence, so no id can clear it.
    EXPECT_FALSE(receipt.acknowledge(older.id));
    receipt.record(older);
    const auto newer = occurrence();
    receipt.record(newer);
    const FocusCompletionReceipt before = receipt;
    // An outdated id changes nothing, so a late acknowledgement cannot hide a newer completion.
    EXPECT_FALSE(receipt.acknowledge(older.id));
    EXPECT_EQ(receipt, before);
    EXPECT_TRUE(receipt.acknowledge(newer.id));
    EXPECT_EQ(receipt, FocusCompletionReceipt());
}

TEST(FocusCompletionReceipt, TitlesFollowTheTransition) {
    EXPECT_EQ(occurrence(FocusTransition::focusCompleted(25, 1, FocusPhase::shortBreak, true)).title(),
              u"Focus session done"_s);
    EXPECT_EQ(occurrence(FocusTransition::breakCompleted(true)).title(), u"Break\u2019s over"_s);
    EXPECT_EQ(occurrence(FocusTransition::timerFinished(300)).title(), u"Timer done"_s);
}

}  // namespace
}  // namespace quillmoor
