#include "core/approvals/approval_queue.h"

#include <algorithm>

#include <QtCore/QSet>

namespace quillmoor {

QList<PendingApproval> ApprovalQueue::visible(const QList<PendingApproval>& remote, double remoteNow,
                                              const QList<PendingApproval>& local, double now) const {
    QList<PendingApproval> kept;
    QSet<QString> seen;
    const auto take = [&](const QList<PendingApproval>& requests, double clock) {
        for (const PendingApproval& request : requests) {
            if (!request.isValid() || !(clock < request.expiresAt) || m_resolved.contains(request.id) ||
                seen.contains(request.id))
                continue;
            seen.insert(request.id);
            kept.append(request);
        }
    };
    take(local, now);
    take(remote, remoteNow);
    std::stable_sort(kept.begin(), kept.end(), [](const PendingApproval& a, const PendingApproval& b) {
        if (a.createdAt != b.createdAt)
            return a.createdAt < b.createdAt;
        return a.id < b.id;
    });
    if (kept.size() > maximum)
        kept.resize(maximum);
    return kept;
}

void ApprovalQueue::resolve(const QString& id, double at) {
    m_resolved.insert(id, at);
    m_resolved.removeIf([at](const QHash<QString, double>::iterator it) { return at - it.value() > resolvedRetention; });
}

void ApprovalQueue::reopen(const QString& id) {
    m_resolved.remove(id);
}

}  // namespace quillmoor
