#pragma once

// The welcome's second card: the optional approval hook for Claude Code on this
// computer, explained, then reviewed (settings path, diff, hook script) and turned on.

#include <QtWidgets/QWidget>

#include "app/ui/curtain_views.h"

namespace quillmoor {

class QuillmoorButton;
class WelcomeFlow;
class WelcomeHeader;

class WelcomeApprovalsCard : public QWidget {
    Q_OBJECT

public:
    explicit WelcomeApprovalsCard(WelcomeFlow& flow, QWidget* parent = nullptr);

    WelcomeHeader* header() const { return m_header; }
    // "Review the change…"; none once the hook is installed or while a review shows.
    QuillmoorButton* reviewButton() const { return m_review; }
    // "Turn on" or "Back up and replace hook"; only while a review shows.
    QuillmoorButton* confirmButton() const { return m_confirm; }
    QWidget* workingIndicator() const { return m_working; }

private:
    void rebuild();

    WelcomeFlow& m_flow;
    WelcomeHeader* m_header = nullptr;
    QuillmoorButton* m_review = nullptr;
    QuillmoorButton* m_confirm = nullptr;
    QWidget* m_working = nullptr;
    bool m_curtained = false;
    PaneCurtain m_curtain{this, CurtainPane::approvals};
};

}  // namespace quillmoor
