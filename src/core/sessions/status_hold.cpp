#include "core/sessions/status_hold.h"

namespace quillmoor {

StatusHold::Resolution StatusHold::resolve(const AgentStatus& status, double now) {
    if (!m_shown)
        return adopt(status);

    const AgentStatus::Rank rank = status.state().rank();
    const AgentStatus::Rank shownRank = m_shown->state().rank();
    // Needs-you gives way at once: the user has just dealt with it.
    if (rank <= shownRank || shownRank == AgentStatus::Rank::needsYou)
        return adopt(status);

    // Asking for another less urgent rank restarts the wait from now.
    if (!m_lowerSince || m_lowerSince->first != rank)
        m_lowerSince = std::pair{rank, now};
    const double deadline = m_lowerSince->second + seconds;
    if (now >= deadline)
        return adopt(status);
    return Resolution{*m_shown, deadline};
}

StatusHold::Resolution StatusHold::adopt(const AgentStatus& status) {
    m_shown = status;
    m_lowerSince.reset();
    return Resolution{status, std::nullopt};
}

}  // namespace quillmoor
