/*
 * Paints a fixed text in one font and colour, wrapped to a limited number of lines. lines() does
 * the wrapping for both measuring and painting, so the height a layout reserves through
 * heightForWidth() matches the lines drawn at that width.
 */
#include "app/views/music/music_line.h"

#include <cmath>

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include "app/ui/wrapped_lines.h"
#include "core/approvals/hidden_characters.h"

namespace quillmoor {

// A line limit of zero or less is raised to 1.
MusicLine::MusicLine(const QString& text, const QFont& font, const QColor& color, Qt::Alignment alignment,
                     int maximumLines, QWidget* parent)
    : QWidget(parent), m_text(HiddenCharacters::revealLine(text)), m_font(font), m_color(color), m_alignment(alignment),
      m_maximumLines(std::max(1, maximumLines)) {
    setFont(font);
    setToolTip(text);
    setAccessibleName(m_text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QStringList MusicLine::lines(int width) const {
    if (width <= 0)
        return {};
    return wrappedLines(m_text, m_font, width, m_maximumLines);
}

QStringList MusicLine::shownLines() const {
    return lines(width());
}

// Counts at least one line, so an empty text or a zero width still reserves a row. Two lines at a
// spacing of 17.6 give 35.2, rounded up to 36 so the last line is not cut.
int MusicLine::heightForWidth(int width) const {
    const qsizetype count = std::max<qsizetype>(1, lines(width).size());
    return int(std::ceil(QFontMetricsF(m_font).lineSpacing() * double(count)));
}

// The preferred width is that of the whole text on one line; wrapping starts when the layout gives
// less.
QSize MusicLine::sizeHint() const {
    const QFontMetricsF metrics(m_font);
    return {int(std::ceil(metrics.horizontalAdvance(m_text))), int(std::ceil(metrics.lineSpacing()))};
}

// A zero minimum width lets a long title shrink instead of forcing its parent wider.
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

#include "moc_music_line.cpp"
