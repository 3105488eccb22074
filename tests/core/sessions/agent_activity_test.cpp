/*
 * Checks when a working agent thread counts as silent, how sessions are told apart and how
 * notification tones are ranked. The silence rule first derives a flag time from the thread, and
 * then compares it with the current time to say since when there has been no output. Times are
 * plain numbers in seconds, so zero, negative and non-finite values are tested as well.
 */
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include <QtCore/QSet>

#include "core/sessions/agent_activity.h"
#include "core/sessions/agent_notification_badge.h"

namespace quillmoor::agent_activity_test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The id is the same for every thread, as the rule's results here depend on the other fields.
CodexThread thread(const char* status, double updatedAt, std::optional<double> lastOutputAt, bool toolRunning) {
    CodexThread t;
    t.id = QStringLiteral("t1");
    t.status = QString::fromLatin1(status);
    t.updatedAt = updatedAt;
    t.lastOutputAt = lastOutputAt;
    t.toolRunning = toolRunning;
    return t;
}

struct FlagCase {
    const char* name;
    CodexThread thread;
    std::optional<double> flag;
};

TEST(NoOutputRule, FlagTimeIsTheLastOutputOrUpdatePlusTenMinutes) {
    // The flag comes 600 seconds after the last output, or after the last update if there was no
    // output: 50 + 600 = 650. An output time that is present but unusable, such as 0, does not
    // fall back to the update. A running tool or any status other than the exact word working
    // gives no flag.
    const FlagCase cases[] = {
        {"last output", thread("working", 5, 1000.0, false), 1600.0},
        {"tool running", thread("working", 5, 1000.0, true), std::nullopt},
        {"waiting", thread("waiting", 5, 1000.0, false), std::nullopt},
        {"status is case-sensitive", thread("Working", 5, 1000.0, false), std::nullopt},
        {"update when no output", thread("working", 50, std::nullopt, false), 650.0},
        {"update zero", thread("working", 0, std::nullopt, false), std::nullopt},
        {"negative output", thread("working", 50, -1.0, false), std::nullopt},
        {"zero output beats update", thread("working", 50, 0.0, false), std::nullopt},
        {"infinite output", thread("working", 50, kInf, false), std::nullopt},
        {"not-a-number update", thread("working", kNaN, std::nullopt, false), std::nullopt},
    };
    for (const FlagCase& c : cases)
        EXPECT_EQ(NoOutputRule::flagsAt(c.thread), c.flag) << c.name;
}

TEST(NoOutputRule, SilentSinceOnlyOnceTheFlagTimeIsReached) {
    const CodexThread t = thread("working", 50, std::nullopt, false);
    EXPECT_EQ(NoOutputRule::since(t, 649.9), std::nullopt);
    // The limit itself counts. The answer is the start of the silence, 50, and not the flag time
    // or the time elapsed, so it stays the same as the clock moves on.
    EXPECT_EQ(NoOutputRule::since(t, 650), 50.0);
    EXPECT_EQ(NoOutputRule::since(t, 1e9), 50.0);
    EXPECT_EQ(NoOutputRule::since(t, kNaN), std::nullopt);
    EXPECT_EQ(NoOutputRule::since(thread("waiting", 50, std::nullopt, false), 1e9), std::nullopt);
}

TEST(NoOutputRule, DetailText) {
    EXPECT_EQ(NoOutputRule::detail(), QStringLiteral("No output for 10 min"));
}

TEST(AgentSession, TheSameIdUnderTwoAgentsIsTwoSessions) {
    // The third element repeats the first, so the set holds two. Equality has to cover both the
    // agent and the id, and the id is case-sensitive.
    QSet<AgentSession> sessions{{QStringLiteral("t1"), Agent::claude},
                                {QStringLiteral("t1"), Agent::codex},
                                {QStringLiteral("t1"), Agent::claude}};
    EXPECT_EQ(sessions.size(), 2);
    EXPECT_TRUE(sessions.contains(AgentSession{QStringLiteral("t1"), Agent::codex}));
    EXPECT_FALSE(sessions.contains(AgentSession{QStringLiteral("T1"), Agent::codex}));
}

TEST(AgentNotificationBadge, ToneRawValuesRiseWithPriority) {
    using Tone = AgentNotificationBadge::Tone;
    // The numbers must keep rising with urgency, because tones are compared by order. Values just
    // outside 0 to 3 give no tone.
    const std::pair<qint64, std::optional<Tone>> cases[] = {
        {0, Tone::finished}, {1, Tone::stopped}, {2, Tone::failed}, {3, Tone::needsYou},
        {4, std::nullopt},   {-1, std::nullopt},
    };
    for (const auto& [raw, tone] : cases) {
        EXPECT_EQ(agentNotificationBadgeToneFromRaw(raw), tone) << raw;
        // Only a known tone can be turned back into its number; reading an empty optional would be
        // undefined.
        if (tone) {
            EXPECT_EQ(toRaw(*tone), raw);
        }
    }
    EXPECT_LT(Tone::finished, Tone::stopped);
    EXPECT_LT(Tone::failed, Tone::needsYou);
}

}  // namespace
}  // namespace quillmoor::agent_activity_test
