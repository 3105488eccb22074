#pragma once

// The island's outline: square top corners flush with the screen edge and continuous
// bottom corners. Painting, the input region and the pointer hit tests share it.

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtGui/QPainterPath>

namespace quillmoor {

QPainterPath notchSilhouette(const QRectF& rect, double radius);

// Whether `point` lies in the silhouette of `rect` (its edges included). Points on the
// rectangle's edge are pulled half a point inwards, so the straight edges count as inside
// while a point in a rounded corner outside the curve does not.
bool containsSilhouette(const QPointF& point, const QRectF& rect, double radius);

}  // namespace quillmoor
