#pragma once

// The base of the approval views that follow the approval center: each one redraws when
// the center, its card state or the view context it sits in changes, and reads the
// curtain and the forced visual state from that context. The reveal container hands its
// children a context whose curtain is the request's card curtain.

#include <optional>

#include <QtCore/QMetaObject>
#include <QtWidgets/QWidget>

#include "app/ui/retired_widgets.h"
#include "app/ui/view_environment.h"
#include "core/approvals/pending_approval.h"

class QVBoxLayout;

namespace quillmoor {

class ApprovalCenter;
class QuillmoorStore;

class ApprovalLiveView : public QWidget {
    Q_OBJECT

public:
    ApprovalLiveView(ApprovalCenter& center, QuillmoorStore& store, QWidget* parent = nullptr);

    ApprovalCenter& center() const { return m_center; }
    QuillmoorStore& store() const { return m_store; }
    ViewEnvironment environment() const;
    const std::optional<ApprovalVisualState> visualState() const { return environment().approvalVisualState; }
    Curtain curtain() const { return environment().curtain; }

protected:
    bool event(QEvent* event) override;
    // Brings the view up to date; cheap when nothing it shows has changed.
    virtual void refresh() = 0;
    // The widget whose context this view reads; the reveal container reads its parent's.
    virtual const QWidget* contextAnchor() const { return this; }
    void followContext();

private:
    ApprovalCenter& m_center;
    QuillmoorStore& m_store;
    QMetaObject::Connection m_contextConnection;
};

// Holds a request's detail and actions; everything inside sees the card curtain, which
// is lifted once the user agreed to show this request.
class ApprovalRevealContainer : public ApprovalLiveView {
    Q_OBJECT

public:
    ApprovalRevealContainer(const PendingApproval& approval, ApprovalCenter& center, QuillmoorStore& store,
                            QWidget* parent = nullptr);

    QVBoxLayout* contentLayout() const { return m_layout; }
    // The curtain handed to the children now.
    Curtain cardCurtain() const;
    ViewContext* context() const { return m_context; }

protected:
    void refresh() override;
    const QWidget* contextAnchor() const override { return parentWidget(); }

private:
    PendingApproval m_approval;
    ViewContext* m_context;
    QVBoxLayout* m_layout;
};

// "Codex", "Claude" or "OpenCode".
QString approvalAgentName(const PendingApproval& approval);
// The agent's mark at `size`.
QWidget* makeApprovalAgentMark(Agent agent, double size, QWidget* parent);

}  // namespace quillmoor
