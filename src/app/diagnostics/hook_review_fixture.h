#pragma once

// One hook-review sample as a person can click through it: the sheet or controls of the
// fixture, and a row that shows the last action the view reported, brings the warning
// controls back and closes or opens the approvals curtain.

#include <QtWidgets/QWidget>

#include "core/hooks/hook_review.h"

class QLabel;
class QVBoxLayout;

namespace quillmoor {

class CurtainWatch;
class QuillmoorButton;

class HookReviewFixture : public QWidget {
    Q_OBJECT

public:
    HookReviewFixture(QString kind, HookReviewSnapshot review, QWidget* parent = nullptr);

    const QString& kind() const { return m_kind; }
    const QString& lastAction() const { return m_lastAction; }
    bool kept() const { return m_kept; }
    bool curtainClosed() const { return m_hidden; }
    QWidget* content() const { return m_content; }
    QuillmoorButton* reopenButton() const { return m_reopen; }
    QuillmoorButton* curtainButton() const { return m_curtainButton; }
    CurtainWatch* curtain() const { return m_curtain; }

private:
    void report(const QString& label);
    void rebuild();
    void followCurtain();
    QWidget* makeContent();

    QString m_kind;
    HookReviewSnapshot m_review;
    QString m_lastAction;
    bool m_kept = false;
    bool m_hidden = false;
    CurtainWatch* m_curtain = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_content = nullptr;
    QLabel* m_action = nullptr;
    QuillmoorButton* m_reopen = nullptr;
    QuillmoorButton* m_curtainButton = nullptr;
};

}  // namespace quillmoor
