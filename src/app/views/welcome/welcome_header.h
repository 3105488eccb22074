#pragma once

// The heading row each welcome card places at its top: the brand mark on the first card,
// the title over a status of at most two lines, and "Skip setup" on every card but the
// last.

#include <QtWidgets/QWidget>

class QLabel;

namespace quillmoor {

class QuillmoorTextButton;
class WelcomeFlow;

class WelcomeHeader : public QWidget {
    Q_OBJECT

public:
    WelcomeHeader(const QString& title, const QString& status, WelcomeFlow& flow, bool showsBrand,
                  QWidget* parent = nullptr);

    QLabel* statusLabel() const { return m_status; }
    // None on the last card.
    QuillmoorTextButton* skipButton() const { return m_skip; }

private:
    QLabel* m_status;
    QuillmoorTextButton* m_skip = nullptr;
};

// The small note text of the welcome cards: callout size, wrapping, in `tone`.
QLabel* welcomeNote(const QString& text, const QColor& tone, QWidget* parent = nullptr);

}  // namespace quillmoor
