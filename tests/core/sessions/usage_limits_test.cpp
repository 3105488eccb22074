/*
 * Checks the data model for usage limits from decoding to display. JSON becomes a UsageLimits
 * value with optional limits per agent, where a malformed agent is dropped without failing the
 * rest. newer() and merged() combine two sources by observation time, and rebased() shifts reset
 * times to a new current time. readings() lists the windows for which isOpen() holds, highest()
 * picks the largest of them, and level() grades a single reading.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "core/foundation/json.h"
#include "core/sessions/usage_limits.h"

namespace quillmoor::usage_limits_test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// 2^63 is exact as a double and is the first value beyond the signed 64-bit range.
constexpr double kTwo63 = 9223372036854775808.0;

json::Result<UsageLimits> decodeLine(const char* text) {
    return json::decode<UsageLimits>(QByteArray(text), json::KeyStyle::SnakeCase);
}

// The source text serves as a label that shows which of two inputs was chosen.
AgentLimits agentLimits(std::optional<double> observedAt, const char* source) {
    AgentLimits limits;
    limits.observedAt = observedAt;
    limits.source = QString::fromLatin1(source);
    return limits;
}

TEST(UsageLimitsDecoding, ReadsSnakeCaseAndCamelCaseKeys) {
    // With the SnakeCase style both spellings of a key are accepted. Unknown keys such as
    // extra_key are ignored, and missing optional fields stay absent.
    const auto limits = decodeLine(R"({
        "claude": {"five_hour": {"used_percent": 42.0, "resets_at": 1700003600},
                   "weekly": {"used_percent": 12.5},
                   "observed_at": 1700000000, "source": "oauth", "plan": "max",
                   "extra_key": [1, 2]},
        "codex": {"fiveHour": {"usedPercent": 7, "resetsAt": 99.5}, "observedAt": 12}
    })");
    ASSERT_TRUE(limits.has_value()) << limits.error().description().toStdString();

    AgentLimits claude;
    claude.fiveHour = LimitWindow{42.0, 1700003600.0};
    claude.weekly = LimitWindow{12.5, std::nullopt};
    claude.observedAt = 1700000000.0;
    claude.source = QStringLiteral("oauth");
    claude.plan = QStringLiteral("max");
    AgentLimits codex;
    codex.fiveHour = LimitWindow{7, 99.5};
    codex.observedAt = 12.0;
    EXPECT_EQ(*limits, (UsageLimits{claude, codex}));
}

TEST(UsageLimitsDecoding, ABrokenAgentLosesOnlyItself) {
    // Decoding as a whole succeeds in each row; an agent with an error inside comes out absent and
    // the other is kept. One bad window is enough: a five_hour without used_percent drops all of
    // Claude's limits. Null counts as missing, which is harmless for the optional fields but not
    // for used_percent. An empty object is a valid agent and differs from an absent one.
    const struct {
        const char* name;
        const char* json;
        bool claude;
        bool codex;
    } cases[] = {
        {"window without used percent", R"({"claude": {"five_hour": {"resets_at": 10}}, "codex": {"weekly": {"used_percent": 3}}})", false, true},
        {"null used percent", R"({"claude": {"weekly": {"used_percent": null}}, "codex": {}})", false, true},
        {"used percent as text", R"({"claude": {"weekly": {"used_percent": "42"}}, "codex": {}})", false, true},
        {"reset time as text", R"({"claude": {"weekly": {"used_percent": 1, "resets_at": "soon"}}, "codex": {}})", false, true},
        {"observed time as text", R"({"claude": {"observed_at": "now"}, "codex": {}})", false, true},
        {"plan as number", R"({"claude": {}, "codex": {"plan": 5}})", true, false},
        {"window as array", R"({"claude": {}, "codex": {"five_hour": [50]}})", true, false},
        {"agent as text", R"({"claude": "full", "codex": {}})", false, true},
        {"agent null", R"({"claude": null, "codex": {}})", false, true},
        {"agent missing", R"({"codex": {}})", false, true},
        {"every field null", R"({"claude": {"five_hour": null, "weekly": null, "observed_at": null, "source": null, "plan": null}})", true, false},
        {"null reset time", R"({"claude": {"weekly": {"used_percent": 1, "resets_at": null}}})", true, false},
        {"both broken", R"({"claude": 1, "codex": [true]})", false, false},
        {"limits as array", R"([{"claude": {}}])", false, false},
    };
    for (const auto& c : cases) {
        const auto limits = decodeLine(c.json);
        ASSERT_TRUE(limits.has_value()) << c.name;
        EXPECT_EQ(limits->claude.has_value(), c.claude) << c.name;
        EXPECT_EQ(limits->codex.has_value(), c.codex) << c.name;
    }
}

TEST(UsageLimitsDecoding, ANonObjectValueGivesBothAgentsAbsent) {
    for (const QJsonValue& raw : {QJsonValue(42), QJsonValue(QStringLiteral("limits")), QJsonValue(true),
                                  QJsonValue(QJsonValue::Null)}) {
        // Even a value that is no object is a success with both agents absent, so the result looks
        // the same as for limits that name no agent.
        const auto limits = UsageLimits::fromJson(json::Value(raw, json::KeyStyle::SnakeCase));
        ASSERT_TRUE(limits.has_value());
        EXPECT_EQ(*limits, UsageLimits{});
    }
}

TEST(UsageLimitsDecoding, AgentAndWindowFailuresNameTheKey) {
    // Decoded on its own, an agent reports the error that UsageLimits turns into an absent agent.
    // The path uses the camelCase field name although the input is in snake case.
    const auto agent = json::decode<AgentLimits>(R"({"weekly": {"resets_at": 10}})", json::KeyStyle::SnakeCase);
    ASSERT_FALSE(agent.has_value());
    EXPECT_EQ(agent.error().kind, json::DecodeError::Kind::keyNotFound);
    EXPECT_EQ(agent.error().path, QStringLiteral("weekly.usedPercent"));

    const auto notObject = json::decode<AgentLimits>("[]", json::KeyStyle::SnakeCase);
    ASSERT_FALSE(notObject.has_value());
    EXPECT_EQ(notObject.error().kind, json::DecodeError::Kind::typeMismatch);
}

TEST(UsageLimitsEncoding, LeavesOutAbsentFieldsAndAlwaysWritesUsedPercent) {
    EXPECT_EQ(json::toBytes(UsageLimits{}.toJson()), QByteArray("{}"));
    // Zero is written out rather than left out, because a window without usedPercent is refused on
    // reading.
    EXPECT_EQ(json::toBytes(LimitWindow{0, std::nullopt}.toJson()), QByteArray(R"({"usedPercent":0})"));

    AgentLimits claude;
    claude.fiveHour = LimitWindow{42.5, 1000.0};
    claude.observedAt = 10.0;
    claude.plan = QStringLiteral("pro");
    const UsageLimits limits{claude, AgentLimits{}};
    // Claude's missing weekly window and source leave no key behind, while the present but empty
    // codex is written as {} so that it reads back as present.
    EXPECT_EQ(json::toBytes(limits.toJson()),
              QByteArray(R"({"claude":{"fiveHour":{"resetsAt":1000,"usedPercent":42.5},"observedAt":10,"plan":"pro"},"codex":{}})"));

    // What is written reads back the same under either key style.
    for (const auto style : {json::KeyStyle::Exact, json::KeyStyle::SnakeCase}) {
        const auto decoded = json::decode<UsageLimits>(json::toBytes(limits.toJson()), style);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, limits);
    }
}

TEST(AgentLimitsNewer, TakesTheLaterObservationAndKeepsTheFirstOtherwise) {
    // The second value wins only when its time is strictly later. A missing time behaves like zero
    // in these rows: 5 beats it and -1 does not. Comparisons with NaN are false, so the first
    // value stays whichever side the NaN is on.
    const struct {
        const char* name;
        std::optional<double> first;
        std::optional<double> second;
        const char* winner;
    } cases[] = {
        {"second later", 1.0, 2.0, "second"},
        {"second earlier", 2.0, 1.0, "first"},
        {"equal times", 5.0, 5.0, "first"},
        {"first without time", std::nullopt, 5.0, "second"},
        {"both without time", std::nullopt, std::nullopt, "first"},
        {"second without time", 5.0, std::nullopt, "first"},
        {"negative second counts below missing first", std::nullopt, -1.0, "first"},
        {"second not a number", 1.0, kNaN, "first"},
        {"first not a number", kNaN, 5.0, "first"},
    };
    for (const auto& c : cases) {
        const auto result = AgentLimits::newer(agentLimits(c.first, "first"), agentLimits(c.second, "second"));
        ASSERT_TRUE(result.has_value()) << c.name;
        EXPECT_EQ(result->source, QString::fromLatin1(c.winner)) << c.name;
    }

    EXPECT_EQ(AgentLimits::newer(std::nullopt, agentLimits(1.0, "second"))->source, QStringLiteral("second"));
    EXPECT_EQ(AgentLimits::newer(agentLimits(1.0, "first"), std::nullopt)->source, QStringLiteral("first"));
    EXPECT_FALSE(AgentLimits::newer(std::nullopt, std::nullopt).has_value());
}

TEST(UsageLimitsMerged, DecidesEachAgentOnItsOwn) {
    AgentLimits firstClaude = agentLimits(100.0, "first");
    firstClaude.fiveHour = LimitWindow{10, std::nullopt};
    AgentLimits secondClaude = agentLimits(200.0, "second");  // no windows: whole values, never mixed
    // Claude's second observation is the later one (200 against 100) and codex's first one is (300
    // against 250), so the result must take one agent from each source.
    const UsageLimits first{firstClaude, agentLimits(300.0, "first")};
    const UsageLimits second{secondClaude, agentLimits(250.0, "second")};

    const auto merged = UsageLimits::merged(first, second);
    ASSERT_TRUE(merged.has_value());
    // Comparing the whole value shows that the five-hour window of the older firstClaude was not
    // carried over, even though secondClaude has none.
    EXPECT_EQ(merged->claude, secondClaude);
    EXPECT_EQ(merged->codex, first.codex);

    // An agent missing from one source comes from the other.
    const auto partial = UsageLimits::merged(UsageLimits{firstClaude, std::nullopt}, UsageLimits{std::nullopt, second.codex});
    EXPECT_EQ(partial, (UsageLimits{firstClaude, second.codex}));

    EXPECT_EQ(UsageLimits::merged(std::nullopt, second), second);
    EXPECT_EQ(UsageLimits::merged(first, std::nullopt), first);
    EXPECT_FALSE(UsageLimits::merged(std::nullopt, std::nullopt).has_value());
}

TEST(UsageLimits, OpenCodeNeverHasLimits) {
    const UsageLimits limits{agentLimits(1.0, "claude"), agentLimits(2.0, "codex")};
    EXPECT_EQ(limits.limits(Agent::claude), limits.claude);
    EXPECT_EQ(limits.limits(Agent::codex), limits.codex);
    // The answer is empty even though both other agents have limits here.
    EXPECT_FALSE(limits.limits(Agent::opencode).has_value());
}

TEST(LimitWindowIsOpen, RejectsBadNumbersAndDueWindows) {
    const double now = 1000;
    // A window is open when its percentage lies in 0 to 100, now is finite and the reset time, if
    // there is one, is finite and later than now. The time left and the reset bucket must also fit
    // in 64 bits. Doubles just below 2^63 are 1024 apart, so kTwo63 - 1024 is the largest time
    // left that passes. 6e21 / 600 is 1e19, beyond 2^63 (about 9.22e18), whereas 5e21 / 600 is
    // about 8.33e18 and fits.
    const struct {
        const char* name;
        double used;
        std::optional<double> resetsAt;
        double now;
        bool open;
    } cases[] = {
        {"full, one second left", 100, now + 1, now, true},
        {"reset equals now", 100, now, now, false},
        {"reset passed", 50, now - 1, now, false},
        {"a fraction of a second left", 50, now + 0.25, now, true},
        {"zero without reset", 0, std::nullopt, now, true},
        {"minus zero", -0.0, std::nullopt, now, true},
        {"above 100", 100.5, std::nullopt, now, false},
        {"below 0", -0.5, std::nullopt, now, false},
        {"percent not a number", kNaN, std::nullopt, now, false},
        {"percent infinite", kInf, now + 60, now, false},
        {"now not a number", 50, std::nullopt, kNaN, false},
        {"now infinite", 50, now + 60, kInf, false},
        {"reset not a number", 50, kNaN, now, false},
        {"reset infinite", 50, kInf, now, false},
        {"reset absurdly far", 50, 1e300, now, false},
        {"time left just below 2^63", 50, kTwo63 - 1024, 0, true},
        {"time left 2^63", 50, kTwo63, 0, false},
        // The time left is small, but the ten-minute bucket of the reset time leaves 64 bits.
        {"bucket above 2^63", 50, 6e21 + 4194304, 6e21, false},
        {"bucket below -2^63", 50, -6e21, -6e21 - 4194304, false},
        {"bucket just inside", 50, 5e21 + 4194304, 5e21, true},
    };
    // The bucket rows use a step of 4194304 because doubles of that size are 1048576 apart: a step
    // of 60 seconds would be rounded away and leave the reset time equal to now.
    for (const auto& c : cases)
        EXPECT_EQ((LimitWindow{c.used, c.resetsAt}.isOpen(c.now)), c.open) << c.name;
}

TEST(UsageReadingLevel, ReachesEachLevelAtItsThreshold) {
    using Level = UsageReading::Level;
    // Each threshold belongs to the level it starts. level() does not check the range, so 250 is
    // limitReached and -5 is normal. NaN is normal because it compares false with each threshold.
    const struct {
        double used;
        Level level;
    } cases[] = {
        {0, Level::normal},         {79.999, Level::normal},    {80, Level::high},
        {89.999, Level::high},      {90, Level::nearLimit},     {99.999, Level::nearLimit},
        {100, Level::limitReached}, {250, Level::limitReached}, {-5, Level::normal},
        {kNaN, Level::normal},
    };
    for (const auto& c : cases) {
        const UsageReading reading{Agent::claude, UsageWindowKind::fiveHour, LimitWindow{c.used, std::nullopt}};
        EXPECT_EQ(reading.level(), c.level) << c.used;
    }
    EXPECT_EQ(UsageReading::crownThreshold, 80);
    EXPECT_EQ(UsageReading::alertThreshold, 90);

    // The normal level has no label, so callers must handle an absent text.
    EXPECT_FALSE(usageLevelLabel(Level::normal).has_value());
    EXPECT_EQ(usageLevelLabel(Level::high), QStringLiteral("High"));
    EXPECT_EQ(usageLevelLabel(Level::nearLimit), QStringLiteral("Near limit"));
    EXPECT_EQ(usageLevelLabel(Level::limitReached), QStringLiteral("Limit reached"));
}

TEST(UsageWindowKind, HasFixedRawValuesAndTexts) {
    // The alert tracker's keys carry the same spelling in their middle part, as in
    // claude:fiveHour:10.
    EXPECT_EQ(toRaw(UsageWindowKind::fiveHour), QStringLiteral("fiveHour"));
    EXPECT_EQ(toRaw(UsageWindowKind::weekly), QStringLiteral("weekly"));
    EXPECT_EQ(usageWindowKindFromRaw(u"weekly"), UsageWindowKind::weekly);
    // Lookup is exact and case-sensitive. The snake-case spelling that JSON keys may use is not a
    // raw value.
    EXPECT_FALSE(usageWindowKindFromRaw(u"five_hour").has_value());
    EXPECT_FALSE(usageWindowKindFromRaw(u"Weekly").has_value());
    EXPECT_EQ(usageWindowLabel(UsageWindowKind::fiveHour), QStringLiteral("5h"));
    EXPECT_EQ(usageWindowLabel(UsageWindowKind::weekly), QStringLiteral("week"));
    EXPECT_EQ(usageWindowTitle(UsageWindowKind::fiveHour), QStringLiteral("5-hour limit"));
    EXPECT_EQ(usageWindowTitle(UsageWindowKind::weekly), QStringLiteral("weekly limit"));
}

class UsageReadingsTest : public ::testing::Test {
protected:
    static constexpr double now = 10000;

    // Sets the windows only; observedAt, source and plan stay absent, and the readings come out
    // all the same.
    static AgentLimits windows(std::optional<LimitWindow> fiveHour, std::optional<LimitWindow> weekly) {
        AgentLimits limits;
        limits.fiveHour = fiveHour;
        limits.weekly = weekly;
        return limits;
    }

    // Reduces each reading to agent and window kind, so a test can compare the sequence without
    // repeating percentages and reset times.
    static QList<std::pair<Agent, UsageWindowKind>> order(const QList<UsageReading>& readings) {
        QList<std::pair<Agent, UsageWindowKind>> result;
        for (const UsageReading& r : readings)
            result.append({r.agent, r.kind});
        return result;
    }
};

TEST_F(UsageReadingsTest, ListsOpenWindowsClaudeFirstThenFiveHourBeforeWeekly) {
    const UsageLimits all{windows(LimitWindow{10, now + 60}, LimitWindow{20, std::nullopt}),
                          windows(LimitWindow{30, std::nullopt}, LimitWindow{40, now + 600})};
    const QList<UsageReading> readings = all.readings(now);
    ASSERT_EQ(readings.size(), 4);
    EXPECT_EQ(order(readings), (QList<std::pair<Agent, UsageWindowKind>>{{Agent::claude, UsageWindowKind::fiveHour},
                                                                          {Agent::claude, UsageWindowKind::weekly},
                                                                          {Agent::codex, UsageWindowKind::fiveHour},
                                                                          {Agent::codex, UsageWindowKind::weekly}}));
    EXPECT_EQ(readings[3].window, (LimitWindow{40, now + 600}));

    // Closed windows drop out without disturbing the order of the rest.
    const UsageLimits mixed{windows(LimitWindow{10, now}, std::nullopt),
                            windows(LimitWindow{30, std::nullopt}, LimitWindow{101, std::nullopt})};
    // Claude's window resets exactly at now and codex's weekly one is at 101 percent, so both are
    // closed and one reading is left.
    EXPECT_EQ(order(mixed.readings(now)),
              (QList<std::pair<Agent, UsageWindowKind>>{{Agent::codex, UsageWindowKind::fiveHour}}));

    const UsageLimits codexOnly{std::nullopt, windows(LimitWindow{1, std::nullopt}, LimitWindow{2, now + 1})};
    EXPECT_EQ(order(codexOnly.readings(now)),
              (QList<std::pair<Agent, UsageWindowKind>>{{Agent::codex, UsageWindowKind::fiveHour},
                                                        {Agent::codex, UsageWindowKind::weekly}}));

    // A now that is not a number closes windows without a reset time as well.
    EXPECT_TRUE(all.readings(kNaN).isEmpty());
    EXPECT_TRUE(UsageLimits{}.readings(now).isEmpty());
}

TEST_F(UsageReadingsTest, HighestPrefersTheEarlierReadingOnTies) {
    // Claude's weekly window and codex's five-hour window both stand at 70. The earlier one in
    // readings order is kept, so a later reading must be strictly larger to replace it.
    const UsageLimits tie{windows(LimitWindow{50, std::nullopt}, LimitWindow{70, std::nullopt}),
                          windows(LimitWindow{70, std::nullopt}, LimitWindow{60, std::nullopt})};
    const auto best = tie.highest(now);
    ASSERT_TRUE(best.has_value());
    EXPECT_EQ(best->agent, Agent::claude);
    EXPECT_EQ(best->kind, UsageWindowKind::weekly);

    // A larger value later on wins; a closed window never does.
    const UsageLimits later{windows(LimitWindow{50, std::nullopt}, LimitWindow{100.5, std::nullopt}),
                            windows(std::nullopt, LimitWindow{50.5, now + 1})};
    // 100.5 is the largest number but lies outside the range, so 50.5 is compared with 50 and
    // wins.
    const auto laterBest = later.highest(now);
    ASSERT_TRUE(laterBest.has_value());
    EXPECT_EQ(laterBest->agent, Agent::codex);
    EXPECT_EQ(laterBest->kind, UsageWindowKind::weekly);

    EXPECT_FALSE(tie.highest(kNaN).has_value());
}

TEST(UsageLimitsRebased, KeepsTheTimeLeftOfEveryWindow) {
    AgentLimits claude;
    claude.fiveHour = LimitWindow{42, 4600.0};
    claude.weekly = LimitWindow{12.5, std::nullopt};
    claude.observedAt = 1000.0;
    claude.source = QStringLiteral("oauth");
    claude.plan = QStringLiteral("max");
    AgentLimits codex;  // no observation time: left alone
    codex.fiveHour = LimitWindow{5, 4600.0};

    // The shift is the new time minus observedAt: 2000 - 1000 moves the reset from 4600 to 5600,
    // and 3600 seconds remain before and after. Without observedAt there is nothing to compute a
    // shift from, so codex keeps its reset time.
    const UsageLimits rebased = UsageLimits{claude, codex}.rebased(2000);

    // Starting from a copy of claude checks that percentages, source, plan and the weekly window
    // without a reset time do not change.
    AgentLimits expected = claude;
    expected.fiveHour = LimitWindow{42, 5600.0};
    expected.observedAt = 2000.0;
    EXPECT_EQ(rebased.claude, expected);
    EXPECT_EQ(rebased.codex, codex);

    EXPECT_EQ(UsageLimits{}.rebased(2000), UsageLimits{});
}

}  // namespace
}  // namespace quillmoor::usage_limits_test
