#include "core/foundation/iso_date.h"

#include <cmath>

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QTime>
#include <QtCore/QTimeZone>

namespace quillmoor::isodate {

namespace {

// Reads exactly `count` ASCII digits at `pos`.
std::optional<int> digits(QStringView text, qsizetype pos, int count) {
    if (pos + count > text.size())
        return std::nullopt;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[pos + i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + int(c - u'0');
    }
    return value;
}

bool at(QStringView text, qsizetype pos, char16_t c) {
    return pos < text.size() && text[pos].unicode() == c;
}

}  // namespace

std::optional<double> parse(QStringView text, Fraction fraction) {
    // yyyy-MM-ddTHH:mm:ss is 19 characters.
    const auto year = digits(text, 0, 4);
    const auto month = digits(text, 5, 2);
    const auto day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2);
    const auto minute = digits(text, 14, 2);
    const auto second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second || !at(text, 4, u'-')
        || !at(text, 7, u'-') || !at(text, 10, u'T') || !at(text, 13, u':') || !at(text, 16, u':'))
        return std::nullopt;
    const QDate date(*year, *month, *day);
    if (*year < 1 || !date.isValid() || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;

    qsizetype pos = 19;
    double fractionSeconds = 0;
    if (at(text, pos, u'.')) {
        if (fraction != Fraction::allowed)
            return std::nullopt;
        ++pos;
        double scale = 0.1;
        const qsizetype first = pos;
        while (pos < text.size() && text[pos].unicode() >= u'0' && text[pos].unicode() <= u'9') {
            fractionSeconds += scale * double(text[pos].unicode() - u'0');
            scale /= 10;
            ++pos;
        }
        if (pos == first)
            return std::nullopt;
    }

    int offsetSeconds = 0;
    if (at(text, pos, u'Z')) {
        ++pos;
    } else if (at(text, pos, u'+') || at(text, pos, u'-')) {
        const int sign = at(text, pos, u'-') ? -1 : 1;
        const auto offsetHours = digits(text, pos + 1, 2);
        const auto offsetMinutes = digits(text, pos + 4, 2);
        if (!offsetHours || !offsetMinutes || !at(text, pos + 3, u':') || *offsetHours > 23
            || *offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = sign * (*offsetHours * 3600 + *offsetMinutes * 60);
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;

    const QDateTime utc(date, QTime(*hour, *minute, *second), Qt::UTC);
    return double(utc.toSecsSinceEpoch() - offsetSeconds) + fractionSeconds;
}

std::optional<QString> formatUtc(double secondsSince1970) {
    // Years 1–9999 in seconds since 1970.
    constexpr double kFirst = -62135596800.0;
    constexpr double kPastLast = 253402300800.0;
    if (!std::isfinite(secondsSince1970) || secondsSince1970 < kFirst
        || secondsSince1970 >= kPastLast)
        return std::nullopt;
    const auto whole = qint64(std::floor(secondsSince1970));
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(whole, Qt::UTC);
    return utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'Z';
}

}  // namespace quillmoor::isodate
