#include "app/ui/continuous_corners.h"

#include <algorithm>

namespace quillmoor {

QPainterPath continuousRoundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    const double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    if (r <= 0) {
        path.addRect(rect);
        return path;
    }
    // Each corner starts 1.28 r from the corner and ends in a cubic whose handles reach
    // past a circle's, which spreads the bend over a longer run of the edge. Where the
    // sides are too short the run shrinks back to a circle's.
    const double run = std::min(r * 1.28, std::min(rect.width(), rect.height()) / 2);
    const double handle = run * 0.64;
    const double l = rect.left(), t = rect.top(), rt = rect.right(), b = rect.bottom();
    path.moveTo(l + run, t);
    path.lineTo(rt - run, t);
    path.cubicTo(rt - run + handle, t, rt, t + run - handle, rt, t + run);
    path.lineTo(rt, b - run);
    path.cubicTo(rt, b - run + handle, rt - run + handle, b, rt - run, b);
    path.lineTo(l + run, b);
    path.cubicTo(l + run - handle, b, l, b - run + handle, l, b - run);
    path.lineTo(l, t + run);
    path.cubicTo(l, t + run - handle, l + run - handle, t, l + run, t);
    path.closeSubpath();
    return path;
}

QPainterPath insideStroke(const QRectF& rect, double radius, double lineWidth) {
    const QRectF inner = rect.adjusted(lineWidth, lineWidth, -lineWidth, -lineWidth);
    return continuousRoundedRect(rect, radius).subtracted(continuousRoundedRect(inner, std::max(0.0, radius - lineWidth)));
}

}  // namespace quillmoor
