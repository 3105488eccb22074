/*
 * Checks the Format functions that turn optional numbers into short text: fixed decimals with a
 * suffix, gibibytes, and token counts shortened with k or M. Missing and non-finite values become
 * an em dash. Expected results are written out or, for value(), taken from snprintf in the C
 * locale, because the output must follow C rounding yet ignore the locale in force.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <limits>
#include <string>

#include <QtCore/QLocale>

#include "core/sessions/format.h"

namespace quillmoor::format_test {
namespace {

const QString kDash = QStringLiteral("\u2014");
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// What C's "%.*f" writes in the C locale.
QString printfFixed(double value, int decimals) {
    // Copied into a string because a later setlocale call may overwrite the storage behind the
    // returned pointer.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "C");
    // The first call only measures. For 1e308 with 1100 decimals it returns 1410: 309 digits, the
    // point and the decimals. One more byte holds the terminator.
    const int length = std::snprintf(nullptr, 0, "%.*f", decimals, value);
    std::string buffer(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, value);
    std::setlocale(LC_NUMERIC, saved.c_str());
    return QString::fromLatin1(buffer.c_str(), length);
}

TEST(FormatValue, WritesFixedDecimalsAndTheSuffix) {
    // 71.25 is exact in binary and so a real tie, going to the even 71.2. The sign survives
    // rounding, so -0.4 gives "-0". An omitted precision means six decimals in C.
    const struct {
        std::optional<double> value;
        const char16_t* suffix;
        int decimals;
        const char16_t* expected;
    } cases[] = {
        {42.4, u"%", 0, u"42%"},
        {42.4, u"%", 1, u"42.4%"},
        {71.0, u"\u00B0C", 0, u"71\u00B0C"},
        {1234567.891, u"", 2, u"1234567.89"},  // no digit grouping
        {0.5, u"", 0, u"0"},                    // ties go to even on the exact value
        {1.5, u"", 0, u"2"},
        {2.5, u"", 0, u"2"},
        {71.25, u"", 1, u"71.2"},
        {1.005, u"", 2, u"1.00"},  // stored just below 1.005
        {-0.4, u"", 0, u"-0"},
        {1e21, u"", 0, u"1000000000000000000000"},  // never switches to an exponent
        {0.1, u"", -1, u"0.100000"},                // a negative precision counts as omitted
        {std::nullopt, u"%", 0, u"\u2014"},
        {kInf, u"%", 0, u"\u2014"},
        {-kInf, u"%", 0, u"\u2014"},
        {kNaN, u"%", 1, u"\u2014"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Format::value(c.value, QString::fromUtf16(c.suffix), c.decimals), QString::fromUtf16(c.expected))
            << (c.value ? *c.value : -1.0) << " decimals " << c.decimals;
    }
}

TEST(FormatValue, MatchesTheCConversionDigitForDigit) {
    // 5e-324 is the smallest positive double; its exact expansion ends at the 1074th decimal, so
    // 1100 decimals reach past its last digit.
    const double values[] = {0.0,    -0.0,    0.125, 0.375,  9.995,       1e-7,   123456.789,
                             5e-324, 1e308,   -2.675, 0.05,  1.0 / 3.0,   99.95,  4503599627370497.5};
    for (const double v : values) {
        for (const int decimals : {0, 1, 2, 3, 6, 17, 40, 1100})
            EXPECT_EQ(Format::value(v, QString(), decimals), printfFixed(v, decimals)) << v << " " << decimals;
    }
}

TEST(FormatValue, RefusesAnAbsurdPrecision) {
    EXPECT_EQ(Format::value(1.0, QStringLiteral("%"), 4097), kDash);
    EXPECT_EQ(Format::value(1.0, QString(), std::numeric_limits<int>::max()), kDash);
}

TEST(FormatValue, IgnoresTheLocale) {
    const QLocale savedQt;
    const std::string savedC = std::setlocale(LC_NUMERIC, nullptr);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Whichever of these is installed makes the C library write a decimal comma.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        // setlocale returns null and changes nothing for a locale that is not installed, so the
        // loop tries the next name.
        if (std::setlocale(LC_NUMERIC, name))
            break;
    }
    EXPECT_EQ(Format::value(1234.5, QString(), 1), QStringLiteral("1234.5"));
    EXPECT_EQ(Format::gib(1610612736.0), QStringLiteral("1.5"));
    EXPECT_EQ(Format::tokens(1500), QStringLiteral("1.50k"));
    // Both settings are process-wide and would leak into later tests. The checks above use EXPECT,
    // which carries on after a failure, so this point is still reached.
    std::setlocale(LC_NUMERIC, savedC.c_str());
    QLocale::setDefault(savedQt);
}

TEST(FormatGib, WritesGibibytesWithOneDecimal) {
    // One GiB is 1073741824 bytes, so 1000000000 bytes are about 0.93 and print as 0.9.
    const struct {
        std::optional<double> bytes;
        const char16_t* expected;
    } cases[] = {
        {17179869184.0, u"16.0"},
        {0.0, u"0.0"},
        {1610612736.0, u"1.5"},
        {1000000000.0, u"0.9"},  // a GiB, not a billion bytes
        {-1073741824.0, u"-1.0"},
        {std::nullopt, u"\u2014"},
        {kInf, u"\u2014"},
        {kNaN, u"\u2014"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format::gib(c.bytes), QString::fromUtf16(c.expected)) << (c.bytes ? *c.bytes : -1.0);
}

TEST(FormatTokens, ShortensByThresholds) {
    // Thresholds sit where rounding would spill over: 9994 is 9.99k, but 9995 moves to one decimal
    // as 10.0k, and 999950 becomes 1.00M instead of 1000.0k. Negative counts stay unshortened,
    // including the minimum, whose absolute value does not fit in qint64.
    const struct {
        std::optional<qint64> count;
        const char16_t* expected;
    } cases[] = {
        {std::nullopt, u"\u2014"},
        {0, u"0"},
        {-5, u"-5"},
        {999, u"999"},
        {1000, u"1.00k"},
        {9994, u"9.99k"},
        {9995, u"10.0k"},
        {999949, u"999.9k"},
        {999950, u"1.00M"},
        {1234567890, u"1234.57M"},
        {std::numeric_limits<qint64>::min(), u"-9223372036854775808"},
        {std::numeric_limits<qint64>::max(), u"9223372036854.78M"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format::tokens(c.count), QString::fromUtf16(c.expected)) << (c.count ? *c.count : -1);
}

}  // namespace
}  // namespace quillmoor::format_test
