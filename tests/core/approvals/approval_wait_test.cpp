/*
 * Checks that a stored approval wait is brought to one of the choices 120, 300 or 600 seconds
 * before it is used. The raw value is read from the preferences by stored, may be absent, and is
 * normalized on its way into the remote wait and the listener's JSON body.
 */
#include <limits>

#include <gtest/gtest.h>

#include "core/approvals/approval_wait.h"
#include "core/hooks/claude_hook_settings.h"
#include "core/foundation/preferences.h"

namespace quillmoor::approval_wait_test {
namespace {

// An absent value means 300, which differs from a stored 0, whose nearest choice is 120. The
// midpoints are 210 and 450, and both go to the shorter wait. The extreme integers would overflow
// a plain subtraction in the distance.
TEST(ApprovalWait, NormalizesToTheNearestChoiceWithTiesToTheShorter) {
    const struct {
        std::optional<qint64> stored;
        qint64 wait;
    } cases[] = {
        {std::nullopt, 300}, {0, 120},     {120, 120},   {210, 120},
        {211, 300},          {450, 300},   {451, 600},   {10000, 600},
        {-5, 120},           {std::numeric_limits<qint64>::max(), 600}, {std::numeric_limits<qint64>::min(), 120},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApprovalWait::normalized(c.stored), c.wait) << c.stored.value_or(-1);
}

TEST(ApprovalWait, RemoteWaitIsCappedBelowTheLongest) {
    EXPECT_EQ(ApprovalWait::remote(600), 590);
    // Normalizing comes first: 450 becomes 300, which is already under the cap of 590.
    EXPECT_EQ(ApprovalWait::remote(450), 300);
    EXPECT_EQ(ApprovalWait::remote(std::nullopt), 300);
}

TEST(ApprovalWait, ListenerBodyNamesTheNormalizedWait) {
    EXPECT_EQ(ApprovalWait::listenerBody(300), QByteArray("{\"wait\":300}"));
    EXPECT_EQ(ApprovalWait::listenerBody(40), QByteArray("{\"wait\":120}"));
    EXPECT_EQ(ApprovalWait::listenerBody(599), QByteArray("{\"wait\":600}"));
    EXPECT_EQ(ApprovalWait::listenerBody(std::nullopt), QByteArray("{\"wait\":300}"));
}

TEST(ApprovalWait, ClaudeHookTimeoutIsTheLongestChoice) {
    EXPECT_EQ(ClaudeHookSettings::defaultTimeout, 600);
    EXPECT_EQ(ApprovalWait::defaultsKey, u"approvalWaitSeconds");
}


TEST(ApprovalWait, StoredWaitReadsNumbersAndTheirTextForm) {
    // The settings file keeps no types: a wait stored as a number reads back as text.
    const struct {
        QVariant value;
        std::optional<qint64> expected;
    } cases[] = {
        {QVariant(qint64(600)), 600}, {QVariant(120), 120},           {QVariant(QStringLiteral("600")), 600},
        {QVariant(QStringLiteral("ten")), std::nullopt}, {QVariant(), std::nullopt},
    };
    for (const auto& c : cases) {
        Preferences defaults = Preferences::inMemory();
        // The invalid QVariant stands for a key that was never written, so nothing is set for it.
        if (c.value.isValid())
            defaults.setValue(ApprovalWait::defaultsKey, c.value);
        EXPECT_EQ(ApprovalWait::stored(defaults), c.expected) << c.value.toString().toStdString();
    }
    // Follows the text form to the end: "600" must reach the body as the number 600, not as the
    // default 300.
    Preferences defaults = Preferences::inMemory();
    defaults.setValue(ApprovalWait::defaultsKey, QStringLiteral("600"));
    EXPECT_EQ(ApprovalWait::listenerBody(ApprovalWait::stored(defaults)), QByteArray("{\"wait\":600}"));
}

}  // namespace
}  // namespace quillmoor::approval_wait_test
