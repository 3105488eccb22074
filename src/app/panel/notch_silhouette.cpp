#include "app/panel/notch_silhouette.h"

#include <algorithm>

#include "app/ui/continuous_corners.h"

namespace quillmoor {

QPainterPath notchSilhouette(const QRectF& rect, double radius) {
    if (rect.isEmpty())
        return {};
    const double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    if (r <= 0) {
        QPainterPath plain;
        plain.addRect(rect);
        return plain;
    }
    // Round all four corners of a rectangle reaching r above the top, then cut it at the
    // top edge: the upper corners fall outside and the top stays straight.
    QPainterPath rounded = continuousRoundedRect(rect.adjusted(0, -r, 0, 0), r);
    QPainterPath clip;
    clip.addRect(rect);
    QPainterPath shape = rounded.intersected(clip);
    shape.setFillRule(Qt::WindingFill);
    return shape;
}

bool containsSilhouette(const QPointF& point, const QRectF& rect, double radius) {
    if (point.x() < rect.left() || point.x() > rect.right() || point.y() < rect.top() || point.y() > rect.bottom())
        return false;
    const double w = rect.width();
    const double h = rect.height();
    const double x = std::clamp(point.x() - rect.left(), std::min(0.5, w / 2), std::max(w - 0.5, w / 2));
    const double y = std::clamp(point.y() - rect.top(), std::min(0.5, h / 2), std::max(h - 0.5, h / 2));
    return notchSilhouette(QRectF(0, 0, w, h), radius).contains(QPointF(x, y));
}

}  // namespace quillmoor
