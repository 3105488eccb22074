#include "core/sessions/agent_notification_badge.h"

namespace quillmoor {

// Converts badge tones to and from integers.
qint64 toRaw(AgentNotificationBadge::Tone tone) {
    return static_cast<qint64>(tone);
}

std::optional<AgentNotificationBadge::Tone> agentNotificationBadgeToneFromRaw(qint64 raw) {
    // Checked before the cast: Tone is 8 bits wide, so 256 would otherwise become finished.
    if (raw < 0 || raw > toRaw(AgentNotificationBadge::Tone::needsYou))
        return std::nullopt;
    return static_cast<AgentNotificationBadge::Tone>(raw);
}

}  // namespace quillmoor
