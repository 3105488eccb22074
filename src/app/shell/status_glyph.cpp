#include "app/shell/status_glyph.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>

namespace quillmoor::StatusGlyph {

void draw(QPainter& painter, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);

    // The base: a rounded bar.
    painter.translate(1, 1);
    QPainterPath bar;
    bar.addRoundedRect(QRectF(2.5, 11, 11, 3.4), 1.7, 1.7);
    painter.drawPath(bar);

    // The quill above it.
    painter.translate(0, -3.6);
    QPainterPath quill;
    quill.moveTo(4.6, 10.4);
    quill.cubicTo(4.6, 8.4, 6.2, 7, 8.1, 7);
    quill.cubicTo(8.7, 5.7, 9.7, 5, 10.9, 5);
    quill.cubicTo(12.2, 5, 13, 5.9, 13, 6.9);
    quill.lineTo(14.5, 7.4);
    quill.lineTo(13, 7.9);
    quill.cubicTo(12.8, 10.2, 11, 12, 8.7, 12);
    quill.lineTo(5.6, 12);
    quill.lineTo(4, 13);
    quill.lineTo(4.6, 11.5);
    quill.closeSubpath();
    painter.drawPath(quill);
    painter.restore();
}

QIcon icon(const QColor& colour) {
    QIcon result;
    for (const int scale : {1, 2}) {
        QPixmap pixmap(kSize * scale, kSize * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        draw(painter, colour);
        painter.end();
        result.addPixmap(pixmap);
    }
    result.setIsMask(true);
    return result;
}

}  // namespace quillmoor::StatusGlyph
