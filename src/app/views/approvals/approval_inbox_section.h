#pragma once

// Waiting requests in the inbox pane: the section of full request cards for requests
// whose session has no needs-you row, and the request block attached under a needs-you
// row of the session that waits.

#include <optional>

#include <QtWidgets/QWidget>

#include "core/approvals/pending_approval.h"
#include "core/inbox/inbox.h"

class QVBoxLayout;

namespace quillmoor {

class ApprovalCenter;
class ApprovalRequestCard;
class QuillmoorStore;

class ApprovalInboxSection : public QWidget {
    Q_OBJECT

public:
    static constexpr qsizetype shownCards = 3;

    ApprovalInboxSection(ApprovalCenter& center, QuillmoorStore& store, QWidget* parent = nullptr);

    // Shows the requests unmatched in `inbox` at `date`; the pane calls this as it renders.
    void setInbox(const Inbox& inbox, double date);
    // The waiting requests, in order, whose session and agent match no needs-you row.
    static QList<PendingApproval> unmatched(const ApprovalCenter& center, const QuillmoorStore& store,
                                            const Inbox& inbox, double date);
    QList<ApprovalRequestCard*> cards() const { return m_cards; }

private:
    ApprovalCenter& m_center;
    QuillmoorStore& m_store;
    QVBoxLayout* m_layout;
    QList<ApprovalRequestCard*> m_cards;
    QStringList m_ids;
    std::optional<Inbox> m_inbox;
};

// `row` followed by the request block of its session's waiting request, if any; the row
// is reparented into the returned column.
QWidget* approvalActions(QWidget* row, const InboxItem& item, ApprovalCenter& center, QuillmoorStore& store,
                         double date, QWidget* parent = nullptr);

}  // namespace quillmoor
