#pragma once

#include <optional>

#include <QtCore/QHashFunctions>
#include <QtCore/QString>

#include "core/sessions/agent.h"
#include "core/sessions/codex_telemetry.h"

namespace quillmoor {

// One agent session across the app: a thread id together with its agent. The same
// thread id under two agents is two sessions.
struct AgentSession {
    QString id;
    Agent agent = Agent::codex;

    bool operator==(const AgentSession&) const = default;
};

// Combines the id and the agent's raw value, in that order.
size_t qHash(const AgentSession& session, size_t seed = 0) noexcept;

// When a working session has been silent too long: ten minutes without output while
// no tool is running.
namespace NoOutputRule {

inline constexpr double quiet = 600;

// The moment the thread counts as silent: its last output (else its last update) plus
// `quiet`. None unless the thread is working, runs no tool, and that reference time is
// a finite number above zero.
std::optional<double> flagsAt(const CodexThread& thread);

// The time since which the thread has been silent, once its flag time has been reached.
std::optional<double> since(const CodexThread& thread, double now);

// "No output for 10 min", localized.
QString detail();

}  // namespace NoOutputRule

}  // namespace quillmoor
