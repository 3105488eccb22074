#pragma once

// The welcome's second card: the optional approval hook for Claude Code on this
// computer, explained, then reviewed (settings path, diff, hook script) and turned on.

#include <QtWidgets/QWidget>

namespace quillmoor {

class QuillmoorButton;
class QuillmoorStore;
class WelcomeFlow;
class WelcomeHeader;

class WelcomeApprovalsCard : public QWidget {
    Q_OBJECT

public:
    WelcomeApprovalsCard(QuillmoorStore& store, WelcomeFlow& flow, QWidget* parent = nullptr);

    WelcomeHeader* header() const { return m_header; }
    // "Review the change…"; none once the hook is installed or while a review shows.
    QuillmoorButton* reviewButton() const { return m_review; }
    // "Turn on" or "Back up and replace hook"; only while a review shows.
    QuillmoorButton* confirmButton() const { return m_confirm; }
    QWidget* workingIndicator() const { return m_working; }

private:
    void rebuild();

    QuillmoorStore& m_store;
    WelcomeFlow& m_flow;
    WelcomeHeader* m_header = nullptr;
    QuillmoorButton* m_review = nullptr;
    QuillmoorButton* m_confirm = nullptr;
    QWidget* m_working = nullptr;
    bool m_curtained = false;
};

}  // namespace quillmoor
