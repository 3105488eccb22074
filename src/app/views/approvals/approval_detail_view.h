#pragma once

// What a waiting request asks, as its card shows it: the hidden-character warning, then
// the command, diff or plan (or a curtain bar while the curtain hides details), then
// the reasons a command was flagged. It follows the curtain of the context it sits in;
// inside a revealed card that curtain is already lifted.

#include <QtWidgets/QWidget>

#include "core/approvals/pending_approval.h"

class QLabel;
class QVBoxLayout;

namespace quillmoor {

class ApprovalCardState;
class CurtainBar;

class ApprovalDetailView : public QWidget {
    Q_OBJECT

public:
    ApprovalDetailView(const PendingApproval& approval, int maxHeight, QWidget* parent = nullptr);

    const PendingApproval& approval() const { return m_approval; }
    int maxHeight() const { return m_maxHeight; }

    // Whether the diff or plan of this request is expanded; the card state owns it and
    // sets it on every view of the request.
    bool detailsShown() const { return m_detailsShown; }
    void setDetailsShown(bool shown);
    // Keeps the expanded state in the card state, so every view of the request expands
    // and collapses together.
    void followCardState(ApprovalCardState& cards);

    // Each is absent when not shown now.
    QWidget* warning() const { return m_warning; }
    CurtainBar* curtainBar() const { return m_bar; }
    QWidget* content() const { return m_content; }
    QWidget* reasons() const { return m_reasons; }

Q_SIGNALS:
    // The diff or plan asks to expand or collapse.
    void toggleDetailsRequested(const QString& requestID);

protected:
    bool event(QEvent* event) override;

private:
    void rebuild();

    PendingApproval m_approval;
    int m_maxHeight;
    bool m_detailsShown = false;
    QVBoxLayout* m_layout;
    QMetaObject::Connection m_contextConnection;
    QWidget* m_warning = nullptr;
    CurtainBar* m_bar = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_reasons = nullptr;
};

}  // namespace quillmoor
