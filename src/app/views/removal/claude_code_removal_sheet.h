#pragma once

// The "Remove from Claude Code" sheet: shows one phase at a time (reading the machines,
// the per-machine changes for review with an optional reason, progress, the outcome)
// and hands every decision back to its owner. Under the privacy curtain it shows only
// the curtain notice: paths, diffs and failures can carry secrets.

#include <functional>
#include <optional>

#include "app/store/removal/claude_code_removal.h"
#include "app/views/removal/removal_sheet_parts.h"
#include "core/removal/removal_reason.h"

namespace quillmoor {

class ClaudeCodeRemovalSheet : public RemovalSheetFrame {
    Q_OBJECT

public:
    using RemoveAction = std::function<void(const ClaudeCodeRemoval::Plan&, std::optional<RemovalReason>)>;

    ClaudeCodeRemovalSheet(ClaudeCodeRemovalPhase phase, bool canPutBack, std::function<void()> onCancel,
                           RemoveAction onRemove, std::function<void()> onPutBack, CurtainWatch* curtain,
                           QWidget* parent = nullptr);

    // Lays the sheet out again; the picked reason stays.
    void setPhase(ClaudeCodeRemovalPhase phase, bool canPutBack);
    const ClaudeCodeRemovalPhase& phase() const { return m_phase; }
    std::optional<RemovalReason> reason() const { return m_reason; }
    void pick(RemovalReason reason);

    static QString title(RemovalReason reason);

private:
    QWidget* phaseView() override;
    QWidget* review(const ClaudeCodeRemoval::Plan& plan);
    QWidget* reasonPicker(QWidget* parent);
    QWidget* outcome(const QString& title, const QStringList& failures, const std::optional<QString>& note);

    ClaudeCodeRemovalPhase m_phase;
    bool m_canPutBack = false;
    RemoveAction m_onRemove;
    std::function<void()> m_onPutBack;
    std::optional<RemovalReason> m_reason;
};

}  // namespace quillmoor
