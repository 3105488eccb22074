/*
 * Keeps approval widgets in step with the approval center, its card state and the surrounding view
 * context by sending all three signals to one refresh call. The reveal container sits between two
 * contexts: it reads its parent's environment, swaps in the request's card curtain and publishes
 * the result to its children.
 */
#include "app/views/approvals/approval_live_view.h"

#include <QtCore/QEvent>
#include <QtWidgets/QVBoxLayout>

#include "app/store/approvals/approval_center.h"
#include "app/views/approvals/approval_request_lines.h"
#include "app/ui/agent_mark.h"

namespace quillmoor {

ApprovalLiveView::ApprovalLiveView(ApprovalCenter& center, QuillmoorStore& store, QWidget* parent)
    : QWidget(parent), m_center(center), m_store(store) {
    // refresh is pure virtual here, so this constructor can't call it; a derived class does its
    // own first update.
    connect(&center, &ApprovalCenter::changed, this, [this] { refresh(); });
    connect(&center.cards(), &ApprovalCardState::changed, this, [this] { refresh(); });
}

ViewEnvironment ApprovalLiveView::environment() const { return ViewContext::of(contextAnchor()).environment(); }

bool ApprovalLiveView::event(QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)
        followContext();
    return QWidget::event(event);
}

void ApprovalLiveView::followContext() {
    // Dropping the old connection first leaves one context connection at a time, so a moved view
    // stops following its former place.
    disconnect(m_contextConnection);
    m_contextConnection = connect(&ViewContext::of(contextAnchor()), &ViewContext::changed, this, [this] { refresh(); });
    refresh();
}

ApprovalRevealContainer::ApprovalRevealContainer(const PendingApproval& approval, ApprovalCenter& center,
                                                 QuillmoorStore& store, QWidget* parent)
    : ApprovalLiveView(center, store, parent), m_approval(approval), m_context(new ViewContext(this)) {
    ViewContext::attach(this, m_context);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    refresh();
}

Curtain ApprovalRevealContainer::cardCurtain() const {
    return ApprovalRequestLines::cardCurtain(m_approval, center().reveal(), environment().curtain);
}

void ApprovalRevealContainer::refresh() {
    // This starts from the parent's environment, through contextAnchor. Reading its own context
    // would feed the replaced curtain back in as input.
    ViewEnvironment inside = environment();
    inside.curtain = cardCurtain();
    m_context->setEnvironment(inside);
}

QString approvalAgentName(const PendingApproval& approval) { return agentName(approval.agentKind()); }

QWidget* makeApprovalAgentMark(Agent agent, double size, QWidget* parent) {
    auto* mark = new AgentMark(agent, size, parent);
    mark->setObjectName(QStringLiteral("approvalAgentMark"));
    return mark;
}

}  // namespace quillmoor

#include "moc_approval_live_view.cpp"
