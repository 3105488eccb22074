#pragma once

// The titled card every settings group is built from, and the one look of single-line
// text fields inside such cards.

#include <QtWidgets/QWidget>

class QVBoxLayout;

class QLabel;
class QLineEdit;

namespace quillmoor {

class QuillmoorSettingsGroup : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuillmoorSettingsGroup)

public:
    static constexpr int inset = 16;
    static constexpr int spacing = 13;
    static constexpr double radius = 14;

    // Takes `content` (may be null for an empty group); the heading reads `title`.
    QuillmoorSettingsGroup(const QString& title, QWidget* content, QWidget* parent = nullptr);

    QString title() const;
    QWidget* content() const { return m_content; }
    // A column laid on the content, edge to edge, its rows `gap` apart.
    QVBoxLayout* contentColumn(int gap);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_heading = nullptr;
    QWidget* m_content = nullptr;
};

// Body font and at least 34 points high.
void styleSettingsField(QLineEdit* field);

}  // namespace quillmoor
