#pragma once

// The sheet that shows an inspected hook script against the app's copy and offers to
// back it up and replace it (after a confirmation), keep it, or cancel. It only reports
// the choice; the host acts and closes it.

#include <functional>

#include <QtCore/QPointer>

#include "app/ui/hook_sheet_parts.h"
#include "core/hooks/hook_review.h"

#include <QtWidgets/QMessageBox>

namespace quillmoor {

class QuillmoorButton;

class HookReplacementSheet : public HookSheet {
    Q_OBJECT

public:
    HookReplacementSheet(const HookReviewSnapshot& review, CurtainWatch* curtain, std::function<void()> onCancel,
                         std::function<void()> onKeep, std::function<void()> onConfirm, QWidget* parent = nullptr);

    QuillmoorButton* replaceButton() const { return m_replace; }
    QuillmoorButton* keepButton() const { return m_keep; }
    QuillmoorButton* cancelButton() const { return m_cancelButton; }
    // The note under the review, empty when there is none.
    QString noteText() const;
    // The open confirmation, if any.
    QMessageBox* confirmation() const { return m_confirmation; }

private:
    void askToReplace();

    std::function<void()> m_onKeep;
    std::function<void()> m_onConfirm;
    QuillmoorButton* m_replace = nullptr;
    QuillmoorButton* m_keep = nullptr;
    QuillmoorButton* m_cancelButton = nullptr;
    QString m_note;
    QPointer<QMessageBox> m_confirmation;
};

}  // namespace quillmoor
