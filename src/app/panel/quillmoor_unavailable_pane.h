#pragma once

// The centred placeholder a pane or detail page shows when what it should show is gone:
// a symbol, a title and a detail that wraps within 340 points.

#include <QtWidgets/QWidget>

class QLabel;

namespace quillmoor {

class QuillmoorUnavailablePane : public QWidget {
    Q_OBJECT

public:
    QuillmoorUnavailablePane(const QString& title, const QString& detail, QWidget* parent = nullptr);

    static constexpr int maximumTextWidth = 340;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_stack;
    QLabel* m_title;
    QLabel* m_detail;
};

}  // namespace quillmoor
