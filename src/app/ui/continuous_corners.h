#pragma once

// The rounded rectangle with continuous corners that painting and hit tests share: the
// curvature ramps into each corner instead of jumping from a straight edge to a circle.

#include <QtCore/QRectF>
#include <QtGui/QPainterPath>

namespace quillmoor {

// `radius` is clamped to half the shorter side; a radius of 0 gives a plain rectangle.
QPainterPath continuousRoundedRect(const QRectF& rect, double radius);

// The area a stroke of `lineWidth` covers when drawn inside the shape's edge.
QPainterPath insideStroke(const QRectF& rect, double radius, double lineWidth);

}  // namespace quillmoor
