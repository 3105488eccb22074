#include "app/music/music_line.h"

#include <cmath>

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>

namespace quillmoor {

MusicLine::MusicLine(const QString& text, const QFont& font, const QColor& color, Qt::Alignment alignment,
                     int maximumLines, QWidget* parent)
    : QWidget(parent), m_text(text), m_font(font), m_color(color), m_alignment(alignment),
      m_maximumLines(std::max(1, maximumLines)) {
    setFont(font);
    setToolTip(text);
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QStringList MusicLine::lines(int width) const {
    QStringList result;
    if (m_text.isEmpty() || width <= 0)
        return result;
    QTextLayout layout(m_text, m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (result.size() + 1 == m_maximumLines) {
            // The last line takes the rest of the text, cut to fit.
            const QString rest = m_text.mid(line.textStart());
            result << QFontMetricsF(m_font).elidedText(rest.simplified(), Qt::ElideRight, width);
            break;
        }
        result << m_text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return result;
}

QStringList MusicLine::shownLines() const {
    return lines(width());
}

int MusicLine::heightForWidth(int width) const {
    const qsizetype count = std::max<qsizetype>(1, lines(width).size());
    return int(std::ceil(QFontMetricsF(m_font).lineSpacing() * double(count)));
}

QSize MusicLine::sizeHint() const {
    const QFontMetricsF metrics(m_font);
    return {int(std::ceil(metrics.horizontalAdvance(m_text))), int(std::ceil(metrics.lineSpacing()))};
}

QSize MusicLine::minimumSizeHint() const {
    return {0, int(std::ceil(QFontMetricsF(m_font).lineSpacing()))};
}

void MusicLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(m_font);
    painter.setPen(m_color);
    const double spacing = QFontMetricsF(m_font).lineSpacing();
    double y = 0;
    for (const QString& line : shownLines()) {
        painter.drawText(QRectF(0, y, width(), spacing), int(m_alignment | Qt::AlignVCenter), line);
        y += spacing;
    }
}

}  // namespace quillmoor
