#pragma once

// A line of the music views: the text in a font and colour, wrapped to at most
// `maximumLines` and cut with an ellipsis where it does not fit; its tooltip is the whole
// text.

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>

namespace quillmoor {

class MusicLine : public QWidget {
    Q_OBJECT

public:
    MusicLine(const QString& text, const QFont& font, const QColor& color, Qt::Alignment alignment,
              int maximumLines, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    // The lines as drawn at the current width.
    QStringList shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList lines(int width) const;

    QString m_text;
    QFont m_font;
    QColor m_color;
    Qt::Alignment m_alignment;
    int m_maximumLines;
};

}  // namespace quillmoor
