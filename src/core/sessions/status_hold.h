#pragma once

#include <optional>
#include <utility>

#include "core/sessions/agent_status.h"

namespace quillmoor {

// Keeps a more urgent agent status on the crown a moment longer, so that a state that
// flickers for one snapshot (a session that finishes and at once works again, a source
// that drops for a moment) does not make the crown blink. Times are seconds since 1970.
class StatusHold {
public:
    // How long a less urgent status must be asked for before it replaces the shown one.
    static constexpr double seconds = 1.5;

    struct Resolution {
        AgentStatus status;
        // When to resolve again because the held status may then give way; absent when
        // nothing is held.
        std::optional<double> recheckAt;

        bool operator==(const Resolution&) const = default;
    };

    // The status to show for a freshly computed one. A more or equally urgent status,
    // or any status while needs-you is shown, is shown at once; a less urgent one only
    // once its rank has been asked for without a break for `seconds`.
    Resolution resolve(const AgentStatus& status, double now);

    bool operator==(const StatusHold&) const = default;

private:
    Resolution adopt(const AgentStatus& status);

    std::optional<AgentStatus> m_shown;
    // The less urgent rank waiting to be shown and when it was first asked for.
    std::optional<std::pair<AgentStatus::Rank, double>> m_lowerSince;
};

}  // namespace quillmoor
