#pragma once

// The review of adding or removing the presence-file entry in Claude Code's settings:
// what it does, the file that changes with its backup, and the line diff.

#include <functional>

#include "app/controllers/hooks/claude_settings_edit.h"
#include "app/ui/hook_sheet_parts.h"

namespace quillmoor {

class QuillmoorButton;

class AwayRelaySheet : public HookSheet {
    Q_OBJECT

public:
    AwayRelaySheet(const ClaudeSettingsEdit& edit, bool turningOn, std::function<void()> onCancel,
                   std::function<void()> onConfirm, QWidget* parent = nullptr);

    QuillmoorButton* confirmButton() const { return m_confirm; }
    QStringList texts() const;

private:
    QuillmoorButton* m_confirm = nullptr;
};

}  // namespace quillmoor
