#pragma once

// Conversions and sums that never overflow: a double becomes an integer only when it
// is finite and in range, and counters stop at the ends of the 64-bit range.

#include <cmath>
#include <limits>
#include <optional>

#include <QtCore/QtGlobal>

namespace quillmoor::checked {

// 2^63, exactly representable: every whole double in [-2^63, 2^63) fits a qint64.
inline constexpr double kInt64Bound = 9223372036854775808.0;

// A whole number as qint64; none when it is not finite or out of range.
inline std::optional<qint64> toInt64(double wholeNumber) {
    if (!(wholeNumber >= -kInt64Bound && wholeNumber < kInt64Bound))
        return std::nullopt;
    return static_cast<qint64>(wholeNumber);
}

// Rounded to the nearest whole number, halves away from zero.
inline std::optional<qint64> roundedToInt64(double value) {
    return toInt64(std::round(value));
}

// Cut toward zero.
inline std::optional<qint64> truncatedToInt64(double value) {
    return toInt64(std::trunc(value));
}

inline qint64 saturatingAdd(qint64 a, qint64 b) {
    qint64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

// Sort orders for times in which a value that is not a number comes after every real
// time, so that sorting stays a strict weak ordering whatever the input holds.
inline bool newestFirst(double a, double b) {
    return !std::isnan(a) && (std::isnan(b) || a > b);
}
inline bool oldestFirst(double a, double b) {
    return !std::isnan(a) && (std::isnan(b) || a < b);
}

}  // namespace quillmoor::checked
