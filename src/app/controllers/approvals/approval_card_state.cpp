#include "app/controllers/approvals/approval_card_state.h"

#include "app/platform/qt_timer_source.h"
#include "core/approvals/approval_key_map.h"

namespace quillmoor {

ApprovalCardState::ApprovalCardState(std::function<std::shared_ptr<TimerSource>()> timers, QObject* parent)
    : QObject(parent), m_timers(std::move(timers)) {}

void ApprovalCardState::showHint(const QString& text, const QString& id) {
    m_hint = Hint{id, text};
    Q_EMIT changed();
    m_hintWait.reset();
    m_hintTimers = m_timers ? m_timers() : nullptr;
    if (!m_hintTimers)
        m_hintTimers = std::make_shared<QtTimerSource>(Qt::CoarseTimer);
    m_hintWait = m_hintTimers->after(ApprovalKeyMap::hintDuration, [this] { clearHint(); });
}

void ApprovalCardState::clearHint() {
    // This may run inside the wait's own callback, which may drop it.
    m_hintWait.reset();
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
