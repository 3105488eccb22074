/*
 * Prepares readings for a small line chart. readings filters and shortens the series, and
 * normalized maps it to points inside an inset rectangle, spaced evenly from left to right.
 */
#include "core/machines/sparkline_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillmoor::SparklineGeometry {

QList<double> readings(const QList<double>& values) {
    QList<double> finite;
    finite.reserve(std::min(values.size(), kMaxReadings));
    for (const double value : values)
        if (std::isfinite(value))
            finite.append(value);
    // Cutting from the front keeps the latest readings; as filtering came first, non-finite values
    // use up no places.
    if (finite.size() > kMaxReadings)
        finite.remove(0, finite.size() - kMaxReadings);
    return finite;
}

QList<QPointF> normalized(const QList<double>& readings, const QSizeF& size, std::optional<double> ceiling) {
    QList<QPointF> points;
    const qsizetype count = readings.size();
    if (count == 0)
        return points;
    double top = 0;
    if (ceiling) {
        top = *ceiling;
    } else {
        // NaN never wins std::max here: the largest of the comparable readings.
        double largest = -std::numeric_limits<double>::infinity();
        for (const double value : readings)
            if (value > largest)
                largest = value;
        // Leaves headroom above the peak: a largest reading of 50 gives a top of 55.
        top = 1.1 * largest;
    }
    // A NaN ceiling falls back to 1 like any top below it.
    top = std::isnan(top) ? 1.0 : std::max(top, 1.0);
    // A single reading would otherwise divide 0 by 0; it lands at the left inset.
    const double divisor = double(std::max<qsizetype>(count - 1, 1));
    const double usableWidth = std::max(size.width() - 2 * kInset, 0.0);
    const double usableHeight = std::max(size.height() - 2 * kInset, 0.0);
    points.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        double ratio = readings.at(i) / top;
        // NaN fails the comparison and so becomes 0, as negative ratios do.
        ratio = ratio >= 0 ? std::min(ratio, 1.0) : 0.0;
        // y grows downward, so ratio 0 lies on the bottom inset.
        points.append({kInset + usableWidth * double(i) / divisor, size.height() - kInset - usableHeight * ratio});
    }
    return points;
}

}  // namespace quillmoor::SparklineGeometry
