#pragma once

// Small building blocks the approval views share: the read-only text box, a caption
// line and a line led by a symbol.

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QLabel>

#include <QtWidgets/QTextEdit>

namespace quillmoor {

// A read-only text box that, unless it scrolls, grows to its document's full height.
class ApprovalTextBox : public QTextEdit {
    Q_OBJECT

public:
    explicit ApprovalTextBox(QWidget* parent = nullptr);

    // A fixed height with a visible scroll bar, or none (0) to fit the document.
    void setScrollHeight(int height);
    void fitHeight();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int m_scrollHeight = 0;
};

// Read-only, frameless and transparent; selectable by mouse and keyboard; always laid
// out left to right, since commands and code read the same in any interface.
ApprovalTextBox* makeReadOnlyText(QWidget* parent, const QFont& font, const QColor& color, bool leftToRight = true);
// A wrapping caption in `color`.
QLabel* makeCaption(const QString& text, const QColor& color, QWidget* parent, QFont::Weight weight = QFont::Normal);
// A symbol (left out of the accessibility tree) and a wrapping text beside it.
QWidget* makeSymbolLine(const QString& symbol, const QString& text, const QColor& symbolColor, const QFont& font,
                        const QColor& textColor, QWidget* parent);

}  // namespace quillmoor
