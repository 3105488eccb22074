/*
 * Checks how AgentStatus turns one Input of counts, times and a usage percentage into a state and
 * an optional lip. The tests fill an Input, build a status from it and compare state() and lip()
 * with values made by the State and Tone factories. Together they fix which condition wins when
 * several hold, the threshold at which a condition counts at all, and the times a lip carries. The
 * later tests cover equality of the value types and the conversion between ranks and raw integers.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/sessions/agent_status.h"

namespace quillmoor::agent_status_test {
namespace {

using Input = AgentStatus::Input;
using State = AgentStatus::State;
using Rank = AgentStatus::Rank;
using Lip = AgentStatus::Lip;
using Tone = AgentStatus::Lip::Tone;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every condition holds at once.
Input everything() {
    Input input;
    input.needsYou = 3;
    input.notWatching = true;
    input.noOutput = 2;
    input.usage = 95;
    input.unseenFailed = {400};
    input.unseenStopped = {410};
    // The latest finish, 300, comes first in its list and the latest working time, 250, comes last
    // in the next one, so code that merely took the first or the last element would fail on one of
    // them.
    input.unseenFinished = {300, 200};
    input.working = {100, 250};
    return input;
}

TEST(AgentStatus, NothingToReportIsCalmWithoutLip) {
    const AgentStatus status{Input()};
    EXPECT_EQ(status.state(), State::calm());
    EXPECT_EQ(status.lip(), std::nullopt);
}

TEST(AgentStatus, EachConditionGivesWayToTheMoreUrgentOnes) {
    // Starting from every condition, the winner is cleared one by one.
    Input input = everything();
    // The rows must stay in precedence order: each clear function removes just the condition that
    // has won, and the next row expects whatever is then on top. The first six lips carry no times
    // although the input still holds output and finish times.
    const struct {
        State expected;
        Lip lip;
        void (*clear)(Input&);
    } steps[] = {
        {State::needsYou(3), Lip{Tone::needsYou(), {}, {}}, [](Input& in) { in.needsYou = 0; }},
        {State::notWatching(), Lip{Tone::notWatching(), {}, {}}, [](Input& in) { in.notWatching = false; }},
        {State::noActivity(), Lip{Tone::noOutput(), {}, {}}, [](Input& in) { in.noOutput = 0; }},
        {State::usage(95), Lip{Tone::usage(95), {}, {}}, [](Input& in) { in.usage.reset(); }},
        {State::failed(), Lip{Tone::failed(), {}, {}}, [](Input& in) { in.unseenFailed.clear(); }},
        {State::stopped(), Lip{Tone::stopped(), {}, {}}, [](Input& in) { in.unseenStopped.clear(); }},
        {State::finished(), Lip{Tone::finished(), 250, 300}, [](Input& in) { in.unseenFinished.clear(); }},
        {State::working(), Lip{Tone::working(), 250, {}}, [](Input& in) { in.working.clear(); }},
    };
    for (const auto& step : steps) {
        const AgentStatus status{input};
        EXPECT_EQ(status.state(), step.expected) << "rank " << toRaw(step.expected.rank());
        EXPECT_EQ(status.lip(), step.lip) << "rank " << toRaw(step.expected.rank());
        // Clearing comes after both checks and changes the shared input, so later rows build on
        // the earlier removals.
        step.clear(input);
    }
    EXPECT_EQ(AgentStatus{input}.state(), State::calm());
    EXPECT_EQ(AgentStatus{input}.lip(), std::nullopt);
}

TEST(AgentStatus, CountsAndPercentagesDecideWhetherACandidateExists) {
    // Counts must be above zero and usage at least 90: 89.999 yields no candidate, 90 does, and
    // 140 is kept without being capped.
    const struct {
        const char* name;
        void (*set)(Input&);
        State expected;
    } cases[] = {
        {"negative needs-you", [](Input& in) { in.needsYou = -1; }, State::working()},
        {"zero needs-you", [](Input& in) { in.needsYou = 0; }, State::working()},
        {"one needs-you", [](Input& in) { in.needsYou = 1; }, State::needsYou(1)},
        {"negative no-output", [](Input& in) { in.noOutput = -5; }, State::working()},
        {"one no-output", [](Input& in) { in.noOutput = 1; }, State::noActivity()},
        {"usage 90", [](Input& in) { in.usage = 90; }, State::usage(90)},
        {"usage 89.999", [](Input& in) { in.usage = 89.999; }, State::working()},
        {"usage 140", [](Input& in) { in.usage = 140; }, State::usage(140)},
        {"usage not a number", [](Input& in) { in.usage = kNaN; }, State::working()},
        {"usage absent", [](Input& in) { in.usage.reset(); }, State::working()},
    };
    for (const auto& c : cases) {
        Input input;
        // A working entry ranks below the conditions under test, so a rejected value shows as
        // State::working() and not as calm.
        input.working = {100};
        c.set(input);
        EXPECT_EQ(AgentStatus{input}.state(), c.expected) << c.name;
    }
}

TEST(AgentStatus, UsageKeepsItsPercentageInStateAndTone) {
    Input input;
    input.usage = 92.5;
    const AgentStatus status{input};
    EXPECT_EQ(status.state().percent(), 92.5);
    ASSERT_TRUE(status.lip());
    EXPECT_EQ(status.lip()->tone.percent(), 92.5);
    EXPECT_EQ(status.lip()->tone.kind(), Tone::Kind::usage);
}

TEST(AgentStatus, FailedOutranksStopped) {
    Input input;
    // The stopped entry has the later time, 10 against 5, so choosing by time instead of by rank
    // would give the wrong state.
    input.unseenStopped = {10};
    input.unseenFailed = {5};
    EXPECT_EQ(AgentStatus{input}.state(), State::failed());
}

TEST(AgentStatus, FinishedLipCarriesLatestTimes) {
    Input input;
    input.unseenFinished = {300, 200};
    input.working = {100, 250};
    // The outer parentheses keep the preprocessor from splitting the braced list at its commas
    // into extra macro arguments.
    EXPECT_EQ(AgentStatus{input}.lip(), (Lip{Tone::finished(), 250, 300}));

    input.working.clear();
    // Without working entries the output time is absent, not zero, and the finish time stays.
    EXPECT_EQ(AgentStatus{input}.lip(), (Lip{Tone::finished(), std::nullopt, 300}));

    Input working;
    working.working = {250, 100, 249.5};
    EXPECT_EQ(AgentStatus{working}.lip(), (Lip{Tone::working(), 250, std::nullopt}));
}

TEST(AgentStatus, EqualityComparesCarriedValues) {
    Input a;
    a.usage = 92;
    Input b = a;
    b.usage = 97;
    EXPECT_NE(AgentStatus{a}, AgentStatus{b});
    EXPECT_EQ(AgentStatus{a}.state().rank(), AgentStatus{b}.state().rank());
    EXPECT_EQ(AgentStatus{a}, AgentStatus{a});

    EXPECT_NE(State::needsYou(1), State::needsYou(2));
    // NaN is unequal to itself, so two states built alike from it differ.
    EXPECT_NE(State::usage(kNaN), State::usage(kNaN));
    EXPECT_NE(Tone::usage(kNaN), Tone::usage(kNaN));
    // A payload of zero still makes a different state from calm, which carries no payload.
    EXPECT_NE(State::usage(0), State::calm());
    EXPECT_NE(State::needsYou(0), State::calm());
    EXPECT_EQ(State::calm().percent(), std::nullopt);
    EXPECT_EQ(State::calm().count(), std::nullopt);
    EXPECT_EQ(State::needsYou(4).count(), 4);
}

TEST(AgentStatus, StatesMapToTheRankOfTheSameName) {
    // The factories apply no threshold: usage made from NaN still has the usage rank, while an
    // Input with NaN yields no usage state.
    const struct {
        State state;
        Rank rank;
    } cases[] = {
        {State::needsYou(7), Rank::needsYou},  {State::notWatching(), Rank::notWatching},
        {State::noActivity(), Rank::noActivity}, {State::usage(kNaN), Rank::usage},
        {State::failed(), Rank::failed},       {State::stopped(), Rank::stopped},
        {State::finished(), Rank::finished},   {State::working(), Rank::working},
        {State::calm(), Rank::calm},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.state.rank(), c.rank) << toRaw(c.rank);
}

TEST(AgentStatus, RanksRiseInPrecedenceOrderAndReadBackFromRawValues) {
    for (size_t i = 0; i < kAllAgentStatusRanks.size(); ++i) {
        const Rank rank = kAllAgentStatusRanks[i];
        EXPECT_EQ(agentStatusRankFromRaw(toRaw(rank)), rank);
        if (i > 0) {
            // Comparing neighbours is enough, since less-than carries over from one pair to the
            // next; the enum values and their raw numbers are checked separately.
            EXPECT_LT(kAllAgentStatusRanks[i - 1], rank);
            EXPECT_LT(toRaw(kAllAgentStatusRanks[i - 1]), toRaw(rank));
        }
    }
    EXPECT_EQ(kAllAgentStatusRanks.front(), Rank::needsYou);
    EXPECT_EQ(kAllAgentStatusRanks.back(), Rank::calm);
    EXPECT_EQ(agentStatusRankFromRaw(-1), std::nullopt);
    EXPECT_EQ(agentStatusRankFromRaw(9), std::nullopt);
    EXPECT_EQ(agentStatusRankFromRaw(std::numeric_limits<qint64>::max()), std::nullopt);
}

}  // namespace
}  // namespace quillmoor::agent_status_test
