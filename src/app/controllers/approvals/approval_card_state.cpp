#include "app/controllers/approvals/approval_card_state.h"

#include <cmath>

#include <QtCore/QTimer>

#include "core/approvals/approval_key_map.h"

namespace quillmoor {

ApprovalCardState::ApprovalCardState(QObject* parent) : QObject(parent) {}

void ApprovalCardState::showHint(const QString& text, const QString& id) {
    m_hint = Hint{id, text};
    Q_EMIT changed();
    delete m_hintTimer;
    m_hintTimer = new QTimer(this);
    m_hintTimer->setSingleShot(true);
    connect(m_hintTimer, &QTimer::timeout, this, &ApprovalCardState::clearHint);
    m_hintTimer->start(int(std::lround(ApprovalKeyMap::hintDuration * 1000)));
}

void ApprovalCardState::clearHint() {
    if (m_hintTimer) {
        m_hintTimer->deleteLater();
        m_hintTimer = nullptr;
    }
    if (!m_hint)
        return;
    m_hint.reset();
    Q_EMIT changed();
}

void ApprovalCardState::toggleDetails(const QString& id) {
    if (!m_detailsShown.remove(id))
        m_detailsShown.insert(id);
    Q_EMIT changed();
}

ApprovalQuestionProgress ApprovalCardState::update(const QString& id, const QList<PendingApproval>& waiting,
                                                   const std::function<void(ApprovalQuestionProgress&)>& change) {
    QSet<QString> ids;
    for (const PendingApproval& request : waiting)
        ids.insert(request.id);
    for (auto it = m_answering.begin(); it != m_answering.end();) {
        if (ids.contains(it.key()))
            ++it;
        else
            it = m_answering.erase(it);
    }
    m_detailsShown.intersect(ids);
    ApprovalQuestionProgress progress = m_answering.value(id);
    change(progress);
    m_answering.insert(id, progress);
    Q_EMIT changed();
    return progress;
}

}  // namespace quillmoor

#include "moc_approval_card_state.cpp"
