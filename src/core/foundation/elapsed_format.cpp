#include "core/foundation/elapsed_format.h"

#include <cmath>

namespace quillmoor::ElapsedFormat {

QString text(double seconds, bool padsMinutes, const QLocale&) {
    constexpr double cap = 4'611'686'018'427'387'904.0;  // 2^62
    qint64 whole = 0;
    if (std::isfinite(seconds) && seconds > 0)
        whole = qint64(std::trunc(std::min(seconds, cap)));
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    const qint64 secs = whole % 60;
    if (whole < 3600) {
        const qint64 minutes = whole / 60;
        return (padsMinutes ? two(minutes) : QString::number(minutes)) + u':' + two(secs);
    }
    return QString::number(whole / 3600) + u':' + two(whole / 60 % 60) + u':' + two(secs);
}

}  // namespace quillmoor::ElapsedFormat
