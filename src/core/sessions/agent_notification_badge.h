#pragma once

#include <optional>

#include <QtCore/QtGlobal>

#include "core/sessions/agent.h"

namespace quillmoor {

// One agent's badge on the crown: how many of its sessions want attention, in which
// tone, and whether they are all only watched. A badge list holds one badge per agent.
struct AgentNotificationBadge {
    // In rising priority; the raw values are integers.
    enum class Tone : quint8 { finished = 0, stopped = 1, failed = 2, needsYou = 3 };

    Agent agent = Agent::codex;
    qint64 count = 0;
    Tone tone = Tone::finished;
    // Every counted session is in the watch mode and the tone is not needsYou.
    bool watched = false;

    Agent id() const { return agent; }

    bool operator==(const AgentNotificationBadge&) const = default;
};

qint64 toRaw(AgentNotificationBadge::Tone tone);
// 0 to 3; any other integer is none.
std::optional<AgentNotificationBadge::Tone> agentNotificationBadgeToneFromRaw(qint64 raw);

}  // namespace quillmoor
