#pragma once

// "Show this command to everyone who might see your screen?" with Cancel and Show
// Details: the inline question that guards lifting the curtain for one request.

#include <functional>

#include <QtWidgets/QWidget>

#include "core/approvals/pending_approval.h"

class QLabel;

namespace quillmoor {

class ApprovalButton;

class ShowDetailsQuestion : public QWidget {
    Q_OBJECT

public:
    // `cancel` and `showDetails` are the approval center's; with `forcedState` (a
    // self-check render) both buttons do nothing.
    ShowDetailsQuestion(const PendingApproval& approval, bool showsShortcut, std::function<void()> cancel,
                        std::function<void(const PendingApproval&)> showDetails, bool forcedState = false,
                        QWidget* parent = nullptr);

    QLabel* question() const { return m_question; }
    ApprovalButton* cancelButton() const { return m_cancel; }
    ApprovalButton* showButton() const { return m_show; }

private:
    QLabel* m_question;
    ApprovalButton* m_cancel;
    ApprovalButton* m_show;
};

}  // namespace quillmoor
