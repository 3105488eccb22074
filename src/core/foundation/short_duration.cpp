#include "core/foundation/short_duration.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <QtCore/QCoreApplication>

namespace quillmoor {

QString ShortDuration::text(double seconds) {
    // A century of hours is far beyond any caller; it keeps the integer conversion safe.
    constexpr double cap = 100.0 * 366 * 86400;
    const double length = std::isfinite(seconds) ? std::clamp(seconds, 0.0, cap) : 0.0;
    const auto minutes = qint64(std::floor(length / 60 + 0.5));
    if (minutes < 60)
        //: A length of time in minutes, abbreviated, as in "40 min".
        return QCoreApplication::translate("QuillmoorCore", "%n min", nullptr, int(minutes));
    const auto hours = qint64(std::floor(length / 3600 + 0.5));
    //: A length of time in whole hours, abbreviated, as in "6 hr".
    return QCoreApplication::translate("QuillmoorCore", "%n hr", nullptr, int(std::min<qint64>(hours, INT_MAX)));
}

}  // namespace quillmoor
