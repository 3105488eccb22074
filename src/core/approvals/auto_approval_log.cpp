#include "core/approvals/auto_approval_log.h"

#include <algorithm>

namespace quillmoor {

void AutoApprovalLog::record(const PendingApproval& request, double at) {
    if (std::any_of(m_entries.cbegin(), m_entries.cend(), [&](const Entry& e) { return e.id == request.id; }))
        return;
    m_entries.append(Entry{request.id, at, request.agentKind(), request.sessionId, request.project, request.toolName,
                           request.summary, request.kind == PendingApproval::Kind::question});
    if (m_entries.size() > maximum)
        m_entries.remove(0, m_entries.size() - maximum);
}

QList<AutoApprovalLog::Entry> AutoApprovalLog::entries(const QString& session, Agent agent) const {
    QList<Entry> result;
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it) {
        if (it->sessionId == session && it->agent == agent)
            result.append(*it);
    }
    return result;
}

}  // namespace quillmoor
