#pragma once

#include <array>
#include <optional>
#include <type_traits>

#include <QtCore/QString>
#include <QtCore/QStringView>

#include "core/foundation/json_fwd.h"

namespace quillmoor {

// The agents whose sessions the app watches, in display order.
enum class Agent : quint8 { codex, claude, opencode };

inline constexpr std::array<Agent, 3> kAllAgents{Agent::codex, Agent::claude, Agent::opencode};

QString toRaw(Agent agent);
// Exact raw value, case included; anything else is none.
std::optional<Agent> agentFromRaw(QStringView raw);
// The agent a collector reports: exact raw value, else codex (also for none).
Agent agentFromReported(const std::optional<QString>& reported);
// Fixed display name ("Codex", "Claude", "OpenCode").
QString agentName(Agent agent);
// Localized noun for one session of the agent ("Codex session").
QString agentConversation(Agent agent);

// Decoding as an Agent accepts only the three raw values.
json::Result<Agent> decodeJson(const json::Value& value, std::type_identity<Agent>);

// The state of a session.
enum class ThreadState : quint8 { working, waiting, completed, stopped, failed, unknown };

QString toRaw(ThreadState state);
std::optional<ThreadState> threadStateFromRaw(QStringView raw);
// Fixed English label ("Needs you" for waiting).
QString threadStateLabel(ThreadState state);

}  // namespace quillmoor
