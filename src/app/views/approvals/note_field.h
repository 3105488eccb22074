#pragma once

// The one-line note sent with Deny with Note, or with Keep Planning for a plan. It opens
// empty and focused while the center's noting id names the request; Return or the send
// button answers deny with the note, Cancel closes it without answering.

#include <QtWidgets/QLineEdit>

#include "app/views/approvals/approval_live_view.h"

namespace quillmoor {

class ApprovalButton;
class QuillmoorTextButton;

// Knows whether an input method is still composing, so Return then only ends the
// composition; keeps at most 2,000 Unicode scalars.
class ApprovalNoteEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit ApprovalNoteEdit(QWidget* parent = nullptr);

    bool composing() const { return m_composing; }

Q_SIGNALS:
    void submitted();

protected:
    void inputMethodEvent(QInputMethodEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_composing = false;
};

class ApprovalNoteField : public ApprovalLiveView {
    Q_OBJECT

public:
    ApprovalNoteField(const PendingApproval& approval, ApprovalCenter& center, QuillmoorStore& store,
                      QWidget* parent = nullptr);

    ApprovalNoteEdit* edit() const { return m_edit; }
    QuillmoorTextButton* cancelButton() const { return m_cancel; }
    ApprovalButton* sendButton() const { return m_send; }
    // The note, trimmed, is not empty.
    bool sendable() const;
    void send();

protected:
    void refresh() override;
    void showEvent(QShowEvent* event) override;

private:
    PendingApproval m_approval;
    ApprovalNoteEdit* m_edit;
    QuillmoorTextButton* m_cancel;
    ApprovalButton* m_send;
};

}  // namespace quillmoor
