#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/foundation/iso_date.h"

namespace quillmoor {
namespace {

using isodate::Fraction;

TEST(IsoDate, ReadsOnlyZonedTimes) {
    const struct {
        const char* text;
        Fraction fraction;
        std::optional<double> seconds;
    } cases[] = {
        {"2025-03-07T09:05:02Z", Fraction::refused, 1741338302},
        {"2025-03-07T10:05:02+01:00", Fraction::refused, 1741338302},
        {"2025-03-07T04:35:02-04:30", Fraction::refused, 1741338302},
        {"1970-01-01T00:00:00Z", Fraction::refused, 0},
        {"1969-12-31T23:59:59Z", Fraction::refused, -1},
        {"2024-02-29T00:00:00Z", Fraction::refused, 1709164800},
        {"2025-03-07T09:05:02.250Z", Fraction::allowed, 1741338302.25},
        {"2025-03-07T09:05:02.250Z", Fraction::refused, std::nullopt},
        {"2025-03-07T09:05:02.Z", Fraction::allowed, std::nullopt},
        {"2025-03-07T09:05:02", Fraction::refused, std::nullopt},  // no zone: local time
        {"2025-03-07 09:05:02Z", Fraction::refused, std::nullopt},
        {"2025-03-07T09:05:02z", Fraction::refused, std::nullopt},
        {" 2025-03-07T09:05:02Z", Fraction::refused, std::nullopt},
        {"2025-03-07T09:05:02Z ", Fraction::refused, std::nullopt},
        {"2025-03-07T09:05:02+0100", Fraction::refused, std::nullopt},
        {"2025-03-07T09:05:02+24:00", Fraction::refused, std::nullopt},
        {"2025-02-30T09:05:02Z", Fraction::refused, std::nullopt},
        {"2023-02-29T09:05:02Z", Fraction::refused, std::nullopt},
        {"2025-03-07T24:00:00Z", Fraction::refused, std::nullopt},
        {"2025-03-07T23:59:60Z", Fraction::refused, std::nullopt},
        {"0000-01-01T00:00:00Z", Fraction::refused, std::nullopt},
        {"2025-3-07T09:05:02Z", Fraction::refused, std::nullopt},
        {"２０２５-03-07T09:05:02Z", Fraction::refused, std::nullopt},  // full-width digits
        {"", Fraction::refused, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isodate::parse(QString::fromUtf8(c.text), c.fraction), c.seconds);
    }
}

TEST(IsoDate, WritesUtcWithoutFraction) {
    EXPECT_EQ(isodate::formatUtc(1741338302.9), QStringLiteral("2025-03-07T09:05:02Z"));
    EXPECT_EQ(isodate::formatUtc(-0.5), QStringLiteral("1969-12-31T23:59:59Z"));
    EXPECT_EQ(isodate::formatUtc(std::nan("")), std::nullopt);
    EXPECT_EQ(isodate::formatUtc(std::numeric_limits<double>::infinity()), std::nullopt);
    EXPECT_EQ(isodate::formatUtc(1e15), std::nullopt);
    const double t = 1741338302;
    EXPECT_EQ(isodate::parse(*isodate::formatUtc(t)), t);
}

}  // namespace
}  // namespace quillmoor
