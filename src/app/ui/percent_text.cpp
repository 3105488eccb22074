#include "app/ui/percent_text.h"

#include <algorithm>
#include <cmath>

namespace quillmoor::PercentText {

QString format(double fraction, const QLocale& locale) {
    if (std::isnan(fraction))
        return QStringLiteral("\u2013");
    // Far beyond any real percentage; keeps the conversion defined.
    constexpr double kLimit = 1e15;
    const double whole = std::round(std::clamp(fraction * 100, -kLimit, kLimit));
    return locale.toString(qint64(whole)) + locale.percent();
}

}  // namespace quillmoor::PercentText
