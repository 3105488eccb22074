/*
 * Draws a rounded tile with a round badge at the left and a text block beside it, both centred on
 * the tile's middle line. setContent stores new content, updates the accessible texts and asks for
 * a repaint, and paintEvent hands the stored content to the static paint. That function needs no
 * widget, so it can draw on any painter. It settles the outline through tileRect first and
 * measures the rest from it.
 */
#include "app/panel/drop_target_tile.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"
#include "app/ui/wrapped_lines.h"

namespace quillmoor {

namespace {

namespace T = QuillmoorTheme;

}  // namespace

DropTargetTile::DropTargetTile(QWidget* parent) : QWidget(parent) {
    // Mouse events pass to whatever lies beneath, so the tile only displays. Whoever follows the
    // drag has to report it through setContent.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void DropTargetTile::setContent(Content content) {
    // Equal content stops here, so repeated calls during a drag cause no repaint.
    if (content == m_content)
        return;
    m_content = std::move(content);
    // One element for assistive technology: the title, then the detail.
    setAccessibleName(m_content.title);
    setAccessibleDescription(m_content.detail);
    update();
}

// Centres the capped tile vertically: expanded bounds 200 high from top 0 give a top of 100 - 60 =
// 40 and a height of 120.
QRectF DropTargetTile::tileRect(const QRectF& bounds, bool expanded) {
    if (!expanded || bounds.height() <= expandedMaximumHeight)
        return bounds;
    return QRectF(bounds.left(), bounds.center().y() - expandedMaximumHeight / 2, bounds.width(),
                  expandedMaximumHeight);
}

void DropTargetTile::paint(QPainter& painter, const QRectF& bounds, const Content& content, bool highContrast) {
    const QRectF tile = tileRect(bounds, content.expanded);
    const Metrics metrics = content.expanded ? expandedMetrics : collapsedMetrics;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath shape;
    shape.addRoundedRect(tile, cornerRadius, cornerRadius);
    painter.fillPath(shape, T::white(1.0, content.targeted ? 0.10 : 0.03));
    const double lineWidth = highContrast ? 2 : 1;
    // High contrast uses one opacity for both states, which leaves the dashes, fills and text
    // colours to show the target.
    const double borderOpacity = highContrast ? 0.85 : (content.targeted ? 0.50 : 0.20);
    QPen border(T::white(1.0, borderOpacity), lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    border.setMiterLimit(10);
    // At a width of 2 the pattern becomes 2.5 and 2 pen widths, which is still 5 and 4 pixels.
    if (!content.targeted) {
        // 5 on, 4 off, in the pen's own units of its width.
        border.setDashPattern({5 / lineWidth, 4 / lineWidth});
        border.setDashOffset(0);
    }
    // Stroked inside the tile's outline.
    const QRectF inner = tile.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
    // Follows the half-width inset so the curves stay parallel: a 2 wide line gives 14 - 1 = 13.
    const double innerRadius = std::max(0.0, cornerRadius - lineWidth / 2);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(inner, innerRadius, innerRadius);

    const QRectF badge(tile.left() + padding, tile.center().y() - metrics.badge / 2, metrics.badge, metrics.badge);
    painter.setPen(Qt::NoPen);
    painter.setBrush(content.targeted ? T::text() : T::white(1.0, 0.08));
    painter.drawEllipse(badge);
    QuillmoorSymbols::paint(painter, badge, content.symbol, content.targeted ? T::notch() : T::text(),
                            metrics.symbol);

    const double textLeft = badge.right() + spacing;
    // A collapsed tile 200 wide leaves 200 - 12 - 34 - 12 - 12 = 130 for text; a tile too narrow
    // for its badge gets 0.
    const double textWidth = std::max(0.0, tile.right() - padding - textLeft);
    const QFont titleFont = T::font(T::Font::headline);
    const QFont detailFont = T::font(T::Font::caption);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF detailMetrics(detailFont);
    const QStringList details = wrappedLines(content.detail, detailFont, textWidth, metrics.detailLines);
    // Counts the same wrapped lines that are drawn below, which keeps the block centred. Without
    // details the gap is left out and the title sits alone in the middle.
    const double height = titleMetrics.height() + (details.isEmpty() ? 0 : textSpacing) +
                          details.size() * detailMetrics.lineSpacing();
    double y = tile.center().y() - height / 2;
    painter.setFont(titleFont);
    painter.setPen(content.targeted ? T::text() : T::secondary());
    painter.drawText(QRectF(textLeft, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(content.title, Qt::ElideRight, textWidth));
    y += titleMetrics.height() + textSpacing;
    painter.setFont(detailFont);
    painter.setPen(T::secondary());
    for (const QString& line : details) {
        painter.drawText(QRectF(textLeft, y, textWidth, detailMetrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                         line);
        y += detailMetrics.lineSpacing();
    }
    // Pairs with the save above, so the caller's pen, brush, font and hints come back unchanged.
    painter.restore();
}

void DropTargetTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_content, ViewContext::of(this).environment().highContrast());
}

}  // namespace quillmoor

#include "moc_drop_target_tile.cpp"
