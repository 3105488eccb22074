/*
 * Reduces one input to the most urgent state and the lip that goes with it. The constructor first
 * picks the state by trying conditions in order of urgency, then derives the lip from that state,
 * going back to the input only for the latest row times. Nothing is kept from one input to the
 * next.
 */
#include "core/sessions/agent_status.h"

namespace quillmoor {
namespace {

using State = AgentStatus::State;
using Lip = AgentStatus::Lip;
using LipTone = AgentStatus::Lip::Tone;

// The first element, replaced by every later one that compares greater; none for an
// empty list.
std::optional<double> largest(const QList<double>& times) {
    if (times.isEmpty())
        return std::nullopt;
    double result = times.first();
    for (const double time : times) {
        if (result < time)
            result = time;
    }
    return result;
}

// Candidates are tried in rank order, so the first one that holds wins.
State stateOf(const AgentStatus::Input& input) {
    // The order of these checks must agree with Rank, which rank() reports separately. With
    // nothing more urgent, usage at 90 beside a failed row gives usage; at 89.9 it gives failed.
    if (input.needsYou > 0)
        return State::needsYou(input.needsYou);
    if (input.notWatching)
        return State::notWatching();
    if (input.noOutput > 0)
        return State::noActivity();
    // A not-a-number percentage fails the comparison and never counts.
    if (input.usage && *input.usage >= AgentStatus::usageThreshold)
        return State::usage(*input.usage);
    if (!input.unseenFailed.isEmpty())
        return State::failed();
    if (!input.unseenStopped.isEmpty())
        return State::stopped();
    if (!input.unseenFinished.isEmpty())
        return State::finished();
    if (!input.working.isEmpty())
        return State::working();
    return State::calm();
}

std::optional<Lip> lipOf(const State& state, const AgentStatus::Input& input) {
    switch (state.kind()) {
    case State::Kind::calm:
        return std::nullopt;
    case State::Kind::needsYou:
        return Lip{LipTone::needsYou(), std::nullopt, std::nullopt};
    case State::Kind::notWatching:
        return Lip{LipTone::notWatching(), std::nullopt, std::nullopt};
    case State::Kind::noActivity:
        return Lip{LipTone::noOutput(), std::nullopt, std::nullopt};
    case State::Kind::usage:
        return Lip{LipTone::usage(*state.percent()), std::nullopt, std::nullopt};
    case State::Kind::failed:
        return Lip{LipTone::failed(), std::nullopt, std::nullopt};
    case State::Kind::stopped:
        return Lip{LipTone::stopped(), std::nullopt, std::nullopt};
    case State::Kind::finished:
        // Working rows may exist beside finished ones, since finished outranks working: working
        // times 100 and 160 with a finished time of 150 give output 160 and finishedAt 150. With
        // no working rows, output is none.
        return Lip{LipTone::finished(), largest(input.working), largest(input.unseenFinished)};
    case State::Kind::working:
        // There is no finished time to carry: an unseen finished row would have made the state
        // finished.
        return Lip{LipTone::working(), largest(input.working), std::nullopt};
    }
    return std::nullopt;
}

}  // namespace

std::optional<double> AgentStatus::State::percent() const {
    if (m_kind != Kind::usage)
        return std::nullopt;
    return m_percent;
}

std::optional<qint64> AgentStatus::State::count() const {
    if (m_kind != Kind::needsYou)
        return std::nullopt;
    return m_count;
}

AgentStatus::Rank AgentStatus::State::rank() const {
    // Matched by name because the two enumerations are ordered differently: usage is 0 as a Kind
    // but 3 as a Rank.
    switch (m_kind) {
    case Kind::usage:
        return Rank::usage;
    case Kind::needsYou:
        return Rank::needsYou;
    case Kind::calm:
        return Rank::calm;
    case Kind::working:
        return Rank::working;
    case Kind::finished:
        return Rank::finished;
    case Kind::notWatching:
        return Rank::notWatching;
    case Kind::noActivity:
        return Rank::noActivity;
    case Kind::failed:
        return Rank::failed;
    case Kind::stopped:
        return Rank::stopped;
    }
    return Rank::calm;
}

std::optional<double> AgentStatus::Lip::Tone::percent() const {
    if (m_kind != Kind::usage)
        return std::nullopt;
    return m_percent;
}

// m_state must stay declared before m_lip: members are initialised in declaration order, and lipOf
// reads the state already built.
AgentStatus::AgentStatus(const Input& input) : m_state(stateOf(input)), m_lip(lipOf(m_state, input)) {}

int toRaw(AgentStatus::Rank rank) {
    return static_cast<int>(rank);
}

std::optional<AgentStatus::Rank> agentStatusRankFromRaw(qint64 raw) {
    for (const AgentStatus::Rank rank : kAllAgentStatusRanks) {
        // Compared as 64-bit integers, so a large raw value is not cut down to a valid rank.
        if (toRaw(rank) == raw)
            return rank;
    }
    return std::nullopt;
}

}  // namespace quillmoor
