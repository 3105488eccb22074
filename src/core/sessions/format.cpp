#include "core/sessions/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace quillmoor::Format {
namespace {

QString missing() {
    return QStringLiteral("\u2014");
}

// Beyond this many decimals every digit of any double is zero (its smallest step is
// 2^-1074); the remainder is padded instead of converted.
constexpr int kMaxExactDecimals = 1074;
// A longer request is refused as bad input rather than building a huge text.
constexpr int kMaxDecimals = 4096;

// "%.*f" in the C locale. std::to_chars never looks at the locale, unlike snprintf
// after the application has called setlocale().
QString fixed(double number, int decimals) {
    if (decimals < 0)
        decimals = 6;  // a negative precision counts as omitted, as in printf
    const int exact = std::min(decimals, kMaxExactDecimals);
    // Sign, up to 309 integer digits, the point and the decimals.
    std::string buffer(static_cast<size_t>(std::numeric_limits<double>::max_exponent10) + 4 + exact, '\0');
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number,
                                      std::chars_format::fixed, exact);
    if (result.ec != std::errc())
        return missing();
    buffer.resize(static_cast<size_t>(result.ptr - buffer.data()));
    buffer.append(static_cast<size_t>(decimals - exact), '0');
    return QString::fromLatin1(buffer.data(), static_cast<qsizetype>(buffer.size()));
}

}  // namespace

QString value(std::optional<double> value, const QString& suffix, int decimals) {
    if (!value || !std::isfinite(*value) || decimals > kMaxDecimals)
        return missing();
    return fixed(*value, decimals) + suffix;
}

QString gib(std::optional<double> bytes) {
    if (!bytes)
        return missing();
    return value(std::ldexp(*bytes, -30), QString(), 1);
}

QString tokens(std::optional<qint64> count) {
    if (!count)
        return missing();
    const qint64 n = *count;
    if (n < 1000)
        return QString::number(n);
    const double d = static_cast<double>(n);
    if (n < 9995)
        return fixed(d / 1000, 2) + u'k';
    if (n < 999950)
        return fixed(d / 1000, 1) + u'k';
    return fixed(d / 1000000, 2) + u'M';
}

}  // namespace quillmoor::Format
