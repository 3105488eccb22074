#pragma once

// The review of one planned change of Codex's hooks.json: what it is for, the command
// that runs once, the files that change, the hook script review, the diff and, when the
// hook goes in, the trust step left in Codex. The host acts and closes it.

#include <functional>

#include "app/controllers/hooks/codex_hook_plan.h"
#include "app/ui/hook_sheet_parts.h"

namespace quillmoor {

class QuillmoorButton;

class CodexHookSheet : public HookSheet {
    Q_OBJECT

public:
    CodexHookSheet(const CodexHookPlan& plan, CurtainWatch* curtain, std::function<void()> onCancel,
                   std::function<void()> onConfirm, QWidget* parent = nullptr);

    static QString title(const CodexHookPlan& plan);
    static QString explanation(const CodexHookPlan& plan);
    static QString confirmTitle(const CodexHookPlan& plan);

    QuillmoorButton* confirmButton() const { return m_confirm; }
    QStringList texts() const;

private:
    QuillmoorButton* m_confirm = nullptr;
};

}  // namespace quillmoor
