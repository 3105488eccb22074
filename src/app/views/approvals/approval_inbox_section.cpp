/*
 * Shows waiting requests in the inbox, either as cards in a section of their own or as a block
 * under an existing inbox row. The section filters out requests that a needs-you row already
 * covers, caps the rest and rebuilds its cards when the list of ids changes. It remembers the last
 * inbox, so a change in the approval center can repeat the same pass between renders.
 */
#include "app/views/approvals/approval_inbox_section.h"

#include <algorithm>

#include <QtWidgets/QVBoxLayout>

#include "app/store/approvals/approval_center.h"
#include "app/views/approvals/approval_live_view.h"
#include "app/views/approvals/approval_request_card.h"
#include "app/store/quillmoor_store.h"

namespace quillmoor {

ApprovalInboxSection::ApprovalInboxSection(ApprovalCenter& center, QuillmoorStore& store, QWidget* parent)
    : QWidget(parent), m_center(center), m_store(store) {
    setObjectName(QStringLiteral("approvalInboxSection"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    hide();
    // Requests arrive and go between the pane's renders too.
    connect(&center, &ApprovalCenter::changed, this, [this] {
        // Before the first setInbox call there is no inbox to match against. An environment
        // without a clock passes 0 as the date.
        if (m_inbox)
            setInbox(*m_inbox, m_store.environment().now ? m_store.environment().now() : 0);
    });
}

QList<PendingApproval> ApprovalInboxSection::unmatched(const ApprovalCenter& center, const QuillmoorStore& store,
                                                       const Inbox& inbox, double date) {
    QList<PendingApproval> kept;
    for (const PendingApproval& request : center.waiting(store, date)) {
        const bool matched = std::any_of(inbox.needsYou.cbegin(), inbox.needsYou.cend(), [&](const InboxItem& item) {
            return item.id == request.sessionId && item.agent == request.agentKind();
        });
        if (!matched)
            kept << request;
    }
    return kept;
}

void ApprovalInboxSection::setInbox(const Inbox& inbox, double date) {
    // On the center's signal `inbox` is m_inbox itself, so this line must stay harmless as a
    // self-assignment.
    m_inbox = inbox;
    // The cut comes after the matching, so covered requests use up none of the places: with five
    // unmatched requests, the first three get cards.
    const QList<PendingApproval> requests = unmatched(m_center, m_store, inbox, date).mid(0, shownCards);
    QStringList ids;
    for (const PendingApproval& request : requests)
        ids << request.id;
    // Cards are kept while their requests wait, so a note being typed survives a render.
    if (ids != m_ids) {
        for (ApprovalRequestCard* card : std::as_const(m_cards))
            retireWidget(card);
        m_cards.clear();
        for (const PendingApproval& request : requests) {
            auto* card = new ApprovalRequestCard(request, m_center, m_store, date, this);
            m_layout->addWidget(card);
            m_cards << card;
        }
        m_ids = ids;
    } else {
        // The ids and their order are unchanged, so the age is all that needs a new date.
        for (ApprovalRequestCard* card : std::as_const(m_cards))
            card->setNow(date);
    }
    setVisible(!m_cards.isEmpty());
}

QWidget* approvalActions(QWidget* row, const InboxItem& item, ApprovalCenter& center, QuillmoorStore& store,
                         double date, QWidget* parent) {
    auto* column = new QWidget(parent);
    column->setObjectName(QStringLiteral("approvalActions"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(row);
    // Without a waiting request the column holds just the row, so callers can place the result the
    // same way in both cases.
    if (const auto request = center.approval(item.id, item.agent, store, date))
        layout->addWidget(new ApprovalRequestBlock(*request, center, store, column));
    return column;
}

}  // namespace quillmoor

#include "moc_approval_inbox_section.cpp"
