/*
 * Maps agents and session states to raw texts and back, and to the words shown to the user. Raw
 * texts go through one table for each enumeration, shared by writing and parsing, while the shown
 * words come from separate switches, so a label can change without touching the raw values.
 */
#include "core/sessions/agent.h"

#include "core/foundation/raw_enum.h"
#include "core/foundation/text.h"

namespace quillmoor {
namespace {

// In the order of Agent's enumerators; a new agent needs its text at the matching position.
constexpr std::array<const char*, 3> kAgentRaw{"codex", "claude", "opencode"};
constexpr std::array<const char*, 6> kThreadStateRaw{"working", "waiting", "completed", "stopped", "failed", "unknown"};

}  // namespace

QString toRaw(Agent agent) {
    return raw_enum::toRaw(kAgentRaw, agent);
}

std::optional<Agent> agentFromRaw(QStringView raw) {
    return raw_enum::fromRaw<Agent>(kAgentRaw, raw);
}

Agent agentFromReported(const std::optional<QString>& reported) {
    if (!reported)
        return Agent::codex;
    // Unlike decodeJson, which rejects an unlisted text, this falls back: "Claude" with a capital
    // matches no raw value and so counts as codex.
    return agentFromRaw(*reported).value_or(Agent::codex);
}

QString agentName(Agent agent) {
    switch (agent) {
    case Agent::codex:
        return QStringLiteral("Codex");
    case Agent::claude:
        return QStringLiteral("Claude");
    case Agent::opencode:
        return QStringLiteral("OpenCode");
    }
    // Reached only by a value outside the enumerators. Without a default case, a compiler can warn
    // about an agent that lacks a name.
    return {};
}

QString agentConversation(Agent agent) {
    switch (agent) {
    case Agent::codex:
        //: Noun for one Codex agent session.
        return QCoreApplication::translate("QuillmoorCore", "Codex session");
    case Agent::claude:
        //: Noun for one Claude Code agent session.
        return QCoreApplication::translate("QuillmoorCore", "Claude session");
    case Agent::opencode:
        //: Noun for one OpenCode agent session.
        return QCoreApplication::translate("QuillmoorCore", "OpenCode session");
    }
    return {};
}

json::Result<Agent> decodeJson(const json::Value& value, std::type_identity<Agent>) {
    return raw_enum::decode<Agent>(kAgentRaw, value, "agent");
}

QString toRaw(ThreadState state) {
    return raw_enum::toRaw(kThreadStateRaw, state);
}

std::optional<ThreadState> threadStateFromRaw(QStringView raw) {
    return raw_enum::fromRaw<ThreadState>(kThreadStateRaw, raw);
}

// These labels are not raw values: "Needs you" given to threadStateFromRaw yields none.
QString threadStateLabel(ThreadState state) {
    switch (state) {
    case ThreadState::working:
        return QStringLiteral("Working");
    case ThreadState::waiting:
        return QStringLiteral("Needs you");
    case ThreadState::completed:
        return QStringLiteral("Complete");
    case ThreadState::stopped:
        return QStringLiteral("Stopped");
    case ThreadState::failed:
        return QStringLiteral("Failed");
    case ThreadState::unknown:
        return QStringLiteral("Unconfirmed");
    }
    return {};
}

}  // namespace quillmoor
