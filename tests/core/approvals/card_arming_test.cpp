/*
 * Drives the guard that keeps approval keys from acting on a request too soon after it appears.
 * show() stamps each listed request with the given time, observe() stamps new or changed ones, and
 * arm() picks a recorded one; armedID(now) then gives its id once the stamp plus 0.4 has been
 * reached. The tests pass times in as plain numbers, so nothing waits on a clock.
 */
#include <gtest/gtest.h>

#include "core/approvals/card_arming.h"

using namespace Qt::StringLiterals;

namespace quillmoor::card_arming_test {
namespace {

// The id depends on the letter alone, so two calls with one letter and different summaries stand
// for one request whose content changed.
PendingApproval request(char c, const QString& summary = u"ls"_s) {
    PendingApproval::Parts parts;
    parts.id = QString(32, QLatin1Char(c));
    parts.summary = summary;
    return PendingApproval(parts);
}

const PendingApproval kA = request('a');
const PendingApproval kB = request('b');

class ApprovalArmingTest : public ::testing::Test {
protected:
    void SetUp() override {
        arming.show({kA, kB}, 10.0);
        ASSERT_TRUE(arming.arm(kA.id));
    }
    ApprovalArming arming;
};

TEST(ApprovalArmingFresh, NothingArmedAndNothingToArm) {
    ApprovalArming arming;
    EXPECT_EQ(arming.armedID(1e9), std::nullopt);
    EXPECT_FALSE(arming.arm(kA.id));
    EXPECT_EQ(ApprovalArming::guardInterval, 0.4);
}

TEST_F(ApprovalArmingTest, KeysActOnlyAfterTheGuard) {
    EXPECT_EQ(arming.armedID(10.3), std::nullopt);
    EXPECT_EQ(arming.armedID(10.4), kA.id);
}

TEST_F(ApprovalArmingTest, ObserveKeepsUnchangedAndRestartsChanged) {
    arming.observe({kA, kB}, 11.0);
    EXPECT_EQ(arming.armed()->eligibleAt, 10.4);
    arming.observe({request('a', u"rm"_s), kB}, 11.0);
    // The changed summary restamps A at 11.0, so it is eligible at 11.0 + 0.4 = 11.4, yet A stays
    // armed.
    EXPECT_EQ(arming.armed()->eligibleAt, 11.4);
    EXPECT_EQ(arming.armedID(11.39), std::nullopt);
    arming.disarm();
    ASSERT_TRUE(arming.arm(kB.id));  // B kept its first-shown time
    EXPECT_EQ(arming.armedID(11.0), kB.id);
}

TEST_F(ApprovalArmingTest, ShowRestartsTheGuard) {
    arming.show({kA}, 12.0);
    EXPECT_EQ(arming.armed()->eligibleAt, 12.4);
}

TEST_F(ApprovalArmingTest, LeavingTheScreenDisarms) {
    // A is missing from this list, which drops both its arming and its record, so arming it again
    // fails.
    arming.observe({kB}, 11.0);
    EXPECT_EQ(arming.armed(), std::nullopt);
    EXPECT_FALSE(arming.arm(kA.id));
    arming.show({}, 12.0);
    EXPECT_FALSE(arming.arm(kB.id));
}

TEST_F(ApprovalArmingTest, UnknownIdLeavesTheArmingAlone) {
    EXPECT_FALSE(arming.arm(QString(32, u'c')));
    EXPECT_EQ(arming.armed()->id, kA.id);
}

TEST(ApprovalArmingDuplicates, FirstOccurrenceIsRecorded) {
    ApprovalArming arming;
    arming.show({kA, request('a', u"second"_s)}, 1.0);
    ASSERT_TRUE(arming.arm(kA.id));
    arming.observe({kA}, 5.0);  // the same as the first occurrence: unchanged
    EXPECT_EQ(arming.armed()->eligibleAt, 1.4);
}

TEST(ApprovalArmingDisarm, KeepsRecordsSoRearmingMayBeEligibleAtOnce) {
    ApprovalArming arming;
    arming.show({kA}, 1.0);
    arming.arm(kA.id);
    arming.disarm();
    EXPECT_EQ(arming.armedID(5), std::nullopt);
    ASSERT_TRUE(arming.arm(kA.id));
    // The stamp of 1.0 outlived disarm(), and 1.0 + 0.4 is long past at 5.
    EXPECT_EQ(arming.armedID(5), kA.id);
}

}  // namespace
}  // namespace quillmoor::card_arming_test
