/*
 * Exercises the tracker that turns usage limits into one-time alerts, then the texts shown for
 * them. crossings() takes the limits and the current time, returns the readings at 90 percent or
 * more that were not reported before, and records a key of agent, window kind and reset bucket for
 * each. That key list is the tracker's whole memory, so many tests call crossings() repeatedly on
 * one tracker and compare the list as well as the result. Later tests cover the list's stored JSON
 * form and the UsageFormat functions.
 */
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "core/foundation/json.h"
#include "core/sessions/usage_alerts.h"

namespace quillmoor::usage_alerts_test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Fills in Claude's five-hour window and nothing else, so each key recorded from it starts with
// claude:fiveHour.
UsageLimits claudeFiveHour(double used, std::optional<double> resetsAt) {
    AgentLimits claude;
    claude.fiveHour = LimitWindow{used, resetsAt};
    return UsageLimits{claude, std::nullopt};
}

QList<QString> keys(std::initializer_list<const char*> texts) {
    QList<QString> list;
    for (const char* text : texts)
        list.append(QString::fromLatin1(text));
    return list;
}

UsageAlertTracker trackerWith(qsizetype count) {
    UsageAlertTracker tracker;
    for (qsizetype i = 0; i < count; ++i)
        tracker.notified.append(QStringLiteral("codex:weekly:%1").arg(i * 10));
    return tracker;
}

// Having no limits at all ends the call without touching the list: even 40 keys, more than the 32
// the tracker keeps, stay as they were.
TEST(UsageAlertTracker, AbsentLimitsLeaveTheTrackerUntouched) {
    UsageAlertTracker tracker = trackerWith(40);
    const UsageAlertTracker before = tracker;
    EXPECT_TRUE(tracker.crossings(std::nullopt, 0).isEmpty());
    EXPECT_EQ(tracker, before);
}

// Limits that are present but hold no windows still go through trimming. The first 8 of 40 keys
// go, which leaves index 8 (bucket 80) in front and index 39 (bucket 390) at the back.
TEST(UsageAlertTracker, LimitsWithoutReadingsStillTrimToTheLast32) {
    UsageAlertTracker tracker = trackerWith(40);
    EXPECT_TRUE(tracker.crossings(UsageLimits{}, 0).isEmpty());
    ASSERT_EQ(tracker.notified.size(), 32);
    EXPECT_EQ(tracker.notified.front(), QStringLiteral("codex:weekly:80"));
    EXPECT_EQ(tracker.notified.back(), QStringLiteral("codex:weekly:390"));
}

TEST(UsageAlertTracker, NotifiesOnceAtTheAlertThreshold) {
    UsageAlertTracker tracker;
    // The threshold is compared with the raw value: 89.99 would be displayed as 90% yet does not
    // alert, and no key is recorded.
    EXPECT_TRUE(tracker.crossings(claudeFiveHour(89.99, 6000.0), 0).isEmpty());
    EXPECT_EQ(tracker, UsageAlertTracker{});

    const UsageLimits atThreshold = claudeFiveHour(90, 6000.0);
    const QList<UsageReading> first = tracker.crossings(atThreshold, 0);
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0], (UsageReading{Agent::claude, UsageWindowKind::fiveHour, LimitWindow{90, 6000.0}}));
    EXPECT_EQ(tracker.notified, keys({"claude:fiveHour:10"}));

    // The same snapshot again raises nothing and leaves nothing to save.
    const UsageAlertTracker before = tracker;
    EXPECT_TRUE(tracker.crossings(atThreshold, 0).isEmpty());
    EXPECT_EQ(tracker, before);

    // Dropping below and rising again within the same window stays quiet too.
    EXPECT_TRUE(tracker.crossings(claudeFiveHour(40, 6000.0), 0).isEmpty());
    EXPECT_TRUE(tracker.crossings(claudeFiveHour(99, 6000.0), 0).isEmpty());
    EXPECT_EQ(tracker, before);
}

TEST(UsageAlertTracker, KeysCarryTheRoundedTenMinuteBucket) {
    // The bucket is the reset time divided by 600 and rounded, halves away from zero: 6299 / 600
    // is 10.498 and gives 10, 6300 / 600 is 10.5 and gives 11. Without a reset time the word open
    // takes its place. The negative rows need a now of -10000 because a window whose reset time
    // has passed yields no reading.
    const struct {
        std::optional<double> resetsAt;
        double now;
        const char* key;
    } cases[] = {
        {6000.0, 0, "claude:fiveHour:10"},
        {6299.0, 0, "claude:fiveHour:10"},
        {6300.0, 0, "claude:fiveHour:11"},
        {std::nullopt, 0, "claude:fiveHour:open"},
        {-6300.0, -10000, "claude:fiveHour:-11"},
        {-6299.0, -10000, "claude:fiveHour:-10"},
        {100.0, 0, "claude:fiveHour:0"},
    };
    for (const auto& c : cases) {
        // Each row needs a fresh tracker, because neighbouring buckets such as 10 and 11 count as
        // one window and would suppress the alert.
        UsageAlertTracker tracker;
        EXPECT_EQ(tracker.crossings(claudeFiveHour(95, c.resetsAt), c.now).size(), 1) << c.key;
        EXPECT_EQ(tracker.notified, keys({c.key})) << c.key;
    }
}

TEST(UsageAlertTracker, ReportsBothAgentsInReadingsOrder) {
    AgentLimits claude;
    claude.fiveHour = LimitWindow{95, 6000.0};
    claude.weekly = LimitWindow{89, 60000.0};
    AgentLimits codex;
    codex.fiveHour = LimitWindow{10, std::nullopt};
    codex.weekly = LimitWindow{95, 600000.0};

    UsageAlertTracker tracker;
    const QList<UsageReading> crossed = tracker.crossings(UsageLimits{claude, codex}, 0);
    ASSERT_EQ(crossed.size(), 2);
    EXPECT_EQ(crossed[0].agent, Agent::claude);
    EXPECT_EQ(crossed[0].kind, UsageWindowKind::fiveHour);
    EXPECT_EQ(crossed[1].agent, Agent::codex);
    EXPECT_EQ(crossed[1].kind, UsageWindowKind::weekly);
    EXPECT_EQ(tracker.notified, keys({"claude:fiveHour:10", "codex:weekly:1000"}));
}

TEST(UsageAlertTracker, AResetMovedByOneBucketIsTheSameWindow) {
    UsageAlertTracker tracker;
    ASSERT_EQ(tracker.crossings(claudeFiveHour(95, 6000.0), 0).size(), 1);

    // Ten minutes either way: the neighbouring bucket, still the same window.
    EXPECT_TRUE(tracker.crossings(claudeFiveHour(95, 6600.0), 0).isEmpty());
    EXPECT_TRUE(tracker.crossings(claudeFiveHour(95, 5400.0), 0).isEmpty());
    // Matching a neighbour does not move the stored key. After buckets 11 and 9 it still reads 10,
    // so drift is measured from the first report.
    EXPECT_EQ(tracker.notified, keys({"claude:fiveHour:10"}));

    // Twenty minutes later is a new window; the old entry stays.
    EXPECT_EQ(tracker.crossings(claudeFiveHour(95, 7200.0), 0).size(), 1);
    // 7200 / 600 is 12, two away from the stored 10 and so past the tolerance of one bucket.
    EXPECT_EQ(tracker.notified, keys({"claude:fiveHour:10", "claude:fiveHour:12"}));

    // The same bucket for another window kind or agent is not the same window.
    AgentLimits codex;
    codex.fiveHour = LimitWindow{95, 6000.0};
    codex.weekly = LimitWindow{95, 6000.0};
    EXPECT_EQ(tracker.crossings(UsageLimits{std::nullopt, codex}, 0).size(), 2);
}

TEST(UsageAlertTracker, AnOpenWindowNotifiesAgainOnlyAfterReadingZero) {
    UsageAlertTracker tracker;
    // With no reset time there is no bucket to tell one window from the next, so the key open
    // blocks further alerts until a reading of zero clears it. A fall to 5 is not enough.
    EXPECT_EQ(tracker.crossings(claudeFiveHour(95, std::nullopt), 0).size(), 1);
    EXPECT_TRUE(tracker.crossings(claudeFiveHour(5, std::nullopt), 0).isEmpty());
    EXPECT_TRUE(tracker.crossings(claudeFiveHour(95, std::nullopt), 0).isEmpty());
    EXPECT_EQ(tracker.notified, keys({"claude:fiveHour:open"}));

    // Minus zero compares equal to zero, so it clears the key as well.
    EXPECT_TRUE(tracker.crossings(claudeFiveHour(-0.0, std::nullopt), 0).isEmpty());
    EXPECT_TRUE(tracker.notified.isEmpty());
    EXPECT_EQ(tracker.crossings(claudeFiveHour(95, std::nullopt), 0).size(), 1);
}

TEST(UsageAlertTracker, ZeroWithAResetTimeForgetsNothing) {
    UsageAlertTracker tracker;
    tracker.notified = keys({"claude:fiveHour:open", "claude:fiveHour:10"});
    const UsageAlertTracker before = tracker;
    // Zero clears the open key only when the reading itself has no reset time. This one has, so
    // both keys stay.
    EXPECT_TRUE(tracker.crossings(claudeFiveHour(0, 6000.0), 0).isEmpty());
    EXPECT_EQ(tracker, before);
}

TEST(UsageAlertTracker, KeepsOnlyTheLast32Keys) {
    UsageAlertTracker tracker;
    // Windows two buckets apart, so each one is new.
    const auto resetOf = [](int i) { return 6000.0 + i * 1200.0; };
    for (int i = 0; i < 33; ++i)
        ASSERT_EQ(tracker.crossings(claudeFiveHour(95, resetOf(i)), 0).size(), 1) << i;
    ASSERT_EQ(tracker.notified.size(), 32);
    EXPECT_EQ(tracker.notified.front(), QStringLiteral("claude:fiveHour:12"));
    EXPECT_EQ(tracker.notified.back(), QStringLiteral("claude:fiveHour:74"));

    // The forgotten window notifies again; the one after it is still remembered.
    EXPECT_EQ(tracker.crossings(claudeFiveHour(95, resetOf(0)), 0).size(), 1);
    // Adding bucket 10 again pushed out bucket 12, so this check uses resetOf(2), bucket 14, now
    // the oldest key left.
    EXPECT_TRUE(tracker.crossings(claudeFiveHour(95, resetOf(2)), 0).isEmpty());
    EXPECT_EQ(tracker.notified.size(), 32);
    EXPECT_EQ(tracker.notified.back(), QStringLiteral("claude:fiveHour:10"));
}

TEST(UsageAlertTracker, MalformedStoredEntriesMatchOnlyByEquality) {
    UsageAlertTracker tracker;
    // None of these may be taken for bucket 10 of Claude's five-hour window. Some have no whole
    // number in the bucket place, one exceeds 64 bits, and others name a different agent or window
    // kind. The smallest 64-bit value is a valid number, but its distance to 10 does not fit in 64
    // bits, so the neighbour comparison must not wrap around.
    tracker.notified = keys({
        "claude:fiveHour",
        "claude:fiveHour:x",
        "claude:fiveHour:10.0",
        "claude:fiveHour: 10",
        "claude:fiveHour:10:0",
        "claude:fiveHour:",
        "claude:fiveHour:open",
        "claude:fiveHour:99999999999999999999",
        "claude:fiveHour:-9223372036854775808",
        "Claude:fiveHour:10",
        "claude:weekly:10",
        "codex:fiveHour:10",
    });
    EXPECT_EQ(tracker.crossings(claudeFiveHour(95, 6000.0), 0).size(), 1);
    EXPECT_EQ(tracker.notified.back(), QStringLiteral("claude:fiveHour:10"));

    // A signed or zero-padded bucket still reads as a number.
    for (const char* stored : {"claude:fiveHour:+11", "claude:fiveHour:009"}) {
        UsageAlertTracker padded;
        // Neither text equals claude:fiveHour:10, so the match comes from the number: +11 is read
        // as 11 and 009 as 9, both one bucket away.
        padded.notified = keys({stored});
        EXPECT_TRUE(padded.crossings(claudeFiveHour(95, 6000.0), 0).isEmpty()) << stored;
    }
}

TEST(UsageAlertTrackerStoredForm, RoundTrips) {
    UsageAlertTracker tracker;
    tracker.notified = keys({"claude:fiveHour:10", "codex:weekly:open"});
    const QByteArray bytes = json::toBytes(tracker.toJson());
    EXPECT_EQ(bytes, QByteArray(R"({"notified":["claude:fiveHour:10","codex:weekly:open"]})"));

    const auto decoded = json::decode<UsageAlertTracker>(bytes, json::KeyStyle::Exact);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().description().toStdString();
    EXPECT_EQ(*decoded, tracker);

    const auto empty = json::decode<UsageAlertTracker>(R"({"notified":[]})", json::KeyStyle::Exact);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(*empty, UsageAlertTracker{});
    // An empty list is still written out, since a document without the notified key is refused on
    // reading.
    EXPECT_EQ(json::toBytes(UsageAlertTracker{}.toJson()), QByteArray(R"({"notified":[]})"));
}

TEST(UsageAlertTrackerStoredForm, RejectsAnythingButAnArrayOfStrings) {
    // A single element of the wrong type rejects the whole list instead of being skipped, and null
    // does not pass for an empty list.
    for (const char* stored : {R"({})", R"({"notified":null})", R"({"notified":"claude:fiveHour:10"})",
                               R"({"notified":[1]})", R"({"notified":["a",null]})", R"({"notified":{}})",
                               R"(["claude:fiveHour:10"])", "not json"}) {
        EXPECT_FALSE(json::decode<UsageAlertTracker>(stored, json::KeyStyle::Exact).has_value()) << stored;
    }
}

TEST(UsageFormatPercent, RoundsHalvesAwayFromZeroWithoutClamping) {
    // Halves round away from zero, so 42.5 becomes 43 and -0.5 becomes -1, while -0.4 shows as 0%
    // without a minus sign. Values that do not fit a signed 64-bit integer give a question mark:
    // -2^63 still fits, 2^63 is one too many.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {42.5, "43%"},
        {100.4, "100%"},
        {150, "150%"},
        {89.5, "90%"},
        {0, "0%"},
        {-0.4, "0%"},
        {-0.5, "-1%"},
        {9.2e18, "9200000000000000000%"},
        {-9223372036854775808.0, "-9223372036854775808%"},
        {9223372036854775808.0, "?"},
        {1e300, "?"},
        {-1e300, "?"},
        {kNaN, "?"},
        {kInf, "?"},
        {-kInf, "?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UsageFormat::percent(c.value).toStdString(), c.text) << c.value;
}

TEST(UsageFormatReset, NamesTheTimeLeft) {
    // The time left is resetsAt minus now, cut down to whole units with at most two shown: 90061
    // seconds are 1d 1h 1m 1s and read 1d 1h. Less than a minute, or a reset time already passed,
    // reads 1m. Non-finite input or a difference beyond 64 bits makes the time unknown.
    const struct {
        std::optional<double> resetsAt;
        double now;
        const char* text;
    } cases[] = {
        {std::nullopt, 0, "reset time unknown"},
        {30.0, 0, "resets in 1m"},
        {119.0, 0, "resets in 1m"},
        {120.0, 0, "resets in 2m"},
        {3599.0, 0, "resets in 59m"},
        {3600.0, 0, "resets in 1h 0m"},
        {86399.0, 0, "resets in 23h 59m"},
        {86400.0, 0, "resets in 1d 0h"},
        {90061.0, 0, "resets in 1d 1h"},
        {-100.0, 0, "resets in 1m"},
        {0.0, 0, "resets in 1m"},
        {4600.0, 1000, "resets in 1h 0m"},
        {8100.9, 0, "resets in 2h 15m"},
        {kNaN, 0, "reset time unknown"},
        {kInf, 0, "reset time unknown"},
        {60.0, kNaN, "reset time unknown"},
        {60.0, -kInf, "reset time unknown"},
        {1e300, -1e300, "reset time unknown"},
        {1e300, 0, "reset time unknown"},
        {-1e300, 0, "reset time unknown"},
        {9223372036854775808.0, 0, "reset time unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UsageFormat::reset(c.resetsAt, c.now).toStdString(), c.text)
            << (c.resetsAt ? *c.resetsAt : -1) << " at " << c.now;
}

TEST(UsageFormatAlert, NamesTheAgentWindowAndReset) {
    // The title rounds 92.4 to 92, and the detail is the reset text with its first letter
    // capitalised.
    const auto claude = UsageFormat::alert(
        UsageReading{Agent::claude, UsageWindowKind::fiveHour, LimitWindow{92.4, 1000.0 + 8100.0}}, 1000);
    EXPECT_EQ(claude.title.toStdString(), "Claude at 92% of its 5-hour limit");
    EXPECT_EQ(claude.detail.toStdString(), "Resets in 2h 15m");

    const auto codex =
        UsageFormat::alert(UsageReading{Agent::codex, UsageWindowKind::weekly, LimitWindow{100, std::nullopt}}, 0);
    EXPECT_EQ(codex.title.toStdString(), "Codex at 100% of its weekly limit");
    EXPECT_EQ(codex.detail.toStdString(), "Reset time unknown");
}

}  // namespace
}  // namespace quillmoor::usage_alerts_test
