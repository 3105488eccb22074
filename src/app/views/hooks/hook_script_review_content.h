#pragma once

// The one view of a hook script review: where the shared script is, that both agents use
// it, and either why it cannot be read or the line diff and the full scripts.

#include <QtWidgets/QWidget>

#include "core/hooks/hook_review.h"

class QToolButton;

namespace quillmoor {

class HookScriptReviewContent : public QWidget {
    Q_OBJECT

public:
    // `removing`: the right-hand side is the state after removal, not the replacement.
    HookScriptReviewContent(const HookReviewSnapshot& review, bool removing, QWidget* parent = nullptr);

    // Every text shown, in order (for checks).
    QStringList texts() const;
    // The "Full scripts" disclosure; none for a blocked script.
    QToolButton* fullScriptsToggle() const { return m_toggle; }
    QWidget* fullScripts() const { return m_scripts; }

private:
    QToolButton* m_toggle = nullptr;
    QWidget* m_scripts = nullptr;
};

}  // namespace quillmoor
