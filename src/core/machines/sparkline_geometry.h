#pragma once

// Where the points of a metric's trend chart lie: the readings it draws (finite ones, the
// most recent 180) and their positions in a drawing area, kept 2 clear of every edge.
// Origin top left, y growing downwards.

#include <optional>

#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QSizeF>

namespace quillmoor::SparklineGeometry {

inline constexpr qsizetype kMaxReadings = 180;
inline constexpr double kInset = 2;

// The finite members of `values` in their order, of which the last 180 remain.
QList<double> readings(const QList<double>& values);

// One point per reading. The top is `ceiling`, else 1.1 times the largest reading, and
// never below 1; readings above it lie on the top inset, readings at or below 0 (and NaN)
// on the bottom inset. The first point is at x = 2, the last at x = width − 2.
QList<QPointF> normalized(const QList<double>& readings, const QSizeF& size, std::optional<double> ceiling);

}  // namespace quillmoor::SparklineGeometry
