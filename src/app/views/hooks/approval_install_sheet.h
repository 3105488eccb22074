#pragma once

// The review of one planned change of Claude Code's settings before anything is
// written: what it is for, the command that runs once, the files that change, the exact
// settings diff and the review of the shared hook script. The host acts and closes it.

#include <functional>

#include "app/controllers/hooks/approval_hook_plan.h"
#include "app/ui/hook_sheet_parts.h"

namespace quillmoor {

class QuillmoorButton;

class ApprovalInstallSheet : public HookSheet {
    Q_OBJECT

public:
    ApprovalInstallSheet(const ApprovalHookPlan& plan, CurtainWatch* curtain, std::function<void()> onCancel,
                         std::function<void()> onConfirm, QWidget* parent = nullptr);

    static QString title(const ApprovalHookPlan& plan);
    static QString explanation(const ApprovalHookPlan& plan);
    static QString confirmTitle(const ApprovalHookPlan& plan);

    QuillmoorButton* confirmButton() const { return m_confirm; }
    QuillmoorButton* cancelButton() const { return m_cancelButton; }
    // Every text shown, for checks.
    QStringList texts() const;

private:
    QuillmoorButton* m_confirm = nullptr;
    QuillmoorButton* m_cancelButton = nullptr;
};

}  // namespace quillmoor
