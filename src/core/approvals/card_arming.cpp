#include "core/approvals/card_arming.h"

#include <algorithm>

namespace quillmoor {

void ApprovalArming::show(const QList<PendingApproval>& approvals, double now) {
    QHash<QString, Shown> shown;
    for (const PendingApproval& approval : approvals) {
        if (!shown.contains(approval.id))
            shown.insert(approval.id, Shown{approval, now});
    }
    m_shown = std::move(shown);
    keepArming();
}

void ApprovalArming::observe(const QList<PendingApproval>& approvals, double now) {
    QHash<QString, Shown> shown;
    for (const PendingApproval& approval : approvals) {
        if (shown.contains(approval.id))
            continue;
        const auto old = m_shown.constFind(approval.id);
        // Any change at all, not only of the text, restarts the guard.
        if (old != m_shown.cend() && old->approval == approval)
            shown.insert(approval.id, *old);
        else
            shown.insert(approval.id, Shown{approval, now});
    }
    m_shown = std::move(shown);
    keepArming();
}

void ApprovalArming::keepArming() {
    if (!m_armed)
        return;
    const auto record = m_shown.constFind(m_armed->id);
    if (record == m_shown.cend()) {
        m_armed.reset();
        return;
    }
    m_armed->eligibleAt = std::max(m_armed->eligibleAt, record->since + guardInterval);
}

bool ApprovalArming::arm(const QString& id) {
    const auto record = m_shown.constFind(id);
    if (record == m_shown.cend())
        return false;
    m_armed = Armed{id, record->since + guardInterval};
    return true;
}

std::optional<QString> ApprovalArming::armedID(double now) const {
    if (m_armed && now >= m_armed->eligibleAt)
        return m_armed->id;
    return std::nullopt;
}

}  // namespace quillmoor
