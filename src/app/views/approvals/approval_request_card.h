#pragma once

// A waiting request in the inbox: the full request card (title, age, context, detail,
// the agent's reason and the inline actions) and the request block under a needs-you
// row. Both arm on a click: keys go to the armed card once 0.4 s have passed since it was
// first shown, and it carries a faint highlight.

#include <optional>

#include "app/views/approvals/approval_live_view.h"
#include "app/ui/spoken_control.h"

class QLabel;

namespace quillmoor {

class ApprovalDetailView;
class ApprovalInlineActions;
class DigitsLabel;
class ElidedLabel;

// Arms `card` on any click inside it, without taking the click from the buttons there,
// and draws the highlight over it while its request is armed.
class ApprovalCardArming : public QObject {
    Q_OBJECT

public:
    ApprovalCardArming(QWidget* card, const PendingApproval& approval, ApprovalCenter& center, QuillmoorStore& store,
                   double radius);

    bool armed() const;
    QWidget* highlight() const { return m_highlight; }
    // The card's spoken value: its keys while armed, else empty.
    QString spokenValue() const;
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_card;
    PendingApproval m_approval;
    ApprovalCenter& m_center;
    QuillmoorStore& m_store;
    QWidget* m_highlight;
};

class ApprovalRequestCard : public ApprovalLiveView, public SpokenControl {
    Q_OBJECT

public:
    ApprovalRequestCard(const PendingApproval& approval, ApprovalCenter& center, QuillmoorStore& store, double now,
                        QWidget* parent = nullptr);

    const PendingApproval& approval() const { return m_approval; }
    // Tells the age against a new time.
    void setNow(double now);
    // "Allow Bash?", "Review Claude’s plan", "Claude asks" or the curtain's title.
    static QString title(const PendingApproval& approval, bool curtained);
    QString titleText() const;
    QString contextText() const;
    QLabel* reasonLabel() const { return m_reason; }
    ApprovalDetailView* detailView() const { return m_detail; }
    ApprovalInlineActions* inlineActions() const { return m_actions; }
    ApprovalRevealContainer* inside() const { return m_inside; }
    ApprovalCardArming* arming() const { return m_arming; }

    QAccessible::Role spokenRole() const override { return QAccessible::Grouping; }
    QString spokenValue() const override;

protected:
    void refresh() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    PendingApproval m_approval;
    double m_now;
    ApprovalRevealContainer* m_inside = nullptr;
    ElidedLabel* m_title = nullptr;
    DigitsLabel* m_age = nullptr;
    ElidedLabel* m_context = nullptr;
    ApprovalDetailView* m_detail = nullptr;
    QLabel* m_reason = nullptr;
    ApprovalInlineActions* m_actions = nullptr;
    ApprovalCardArming* m_arming = nullptr;
};

// The request of a needs-you row's session, under the row: its detail (permissions
// only) and inline actions, armable and under the card curtain.
class ApprovalRequestBlock : public ApprovalLiveView {
    Q_OBJECT

public:
    ApprovalRequestBlock(const PendingApproval& approval, ApprovalCenter& center, QuillmoorStore& store,
                         QWidget* parent = nullptr);

    ApprovalDetailView* detailView() const { return m_detail; }
    ApprovalInlineActions* inlineActions() const { return m_actions; }
    ApprovalCardArming* arming() const { return m_arming; }

protected:
    void refresh() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    PendingApproval m_approval;
    ApprovalDetailView* m_detail = nullptr;
    ApprovalInlineActions* m_actions = nullptr;
    ApprovalCardArming* m_arming = nullptr;
};

}  // namespace quillmoor
