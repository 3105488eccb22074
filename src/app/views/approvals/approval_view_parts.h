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

// One line of text shortened with "…" where `mode` says when it does not fit; the full
// text stays the accessible name.
class ElidedLabel : public QWidget {
    Q_OBJECT

public:
    ElidedLabel(const QString& text, const QFont& font, const QColor& color, Qt::TextElideMode mode,
                QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    void setColor(const QColor& color);
    // The text as drawn at the current width.
    QString shownText() const;
    // Lays the text out left to right whatever the interface direction.
    void setForcedLeftToRight(bool forced) { m_leftToRight = forced; update(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_color;
    Qt::TextElideMode m_mode;
    bool m_leftToRight = false;
};

// A one-line text whose digits keep one width (times, ages, positions).
class DigitsLabel : public QWidget {
    Q_OBJECT

public:
    DigitsLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_color;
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
