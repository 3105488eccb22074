#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/foundation/checked_math.h"

namespace quillmoor {
namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

TEST(CheckedMath, ConvertsOnlyFiniteValuesInRange) {
    const struct {
        double value;
        std::optional<qint64> rounded;
        std::optional<qint64> truncated;
    } cases[] = {
        {2.5, 3, 2},
        {-2.5, -3, -2},
        {-0.4, 0, 0},
        {9.2233720368547748e18, 9223372036854774784, 9223372036854774784},
        {9223372036854775808.0, std::nullopt, std::nullopt},  // 2^63
        {-9223372036854775808.0, kMin, kMin},
        {1e300, std::nullopt, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt, std::nullopt},
        {std::nan(""), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checked::roundedToInt64(c.value), c.rounded) << c.value;
        EXPECT_EQ(checked::truncatedToInt64(c.value), c.truncated) << c.value;
    }
}

TEST(CheckedMath, SumsSaturate) {
    EXPECT_EQ(checked::saturatingAdd(kMax - 1, 5), kMax);
    EXPECT_EQ(checked::saturatingAdd(kMin + 1, -5), kMin);
    EXPECT_EQ(checked::saturatingAdd(kMax, kMin), -1);
    EXPECT_EQ(checked::saturatingAdd(40, 2), 42);
}

}  // namespace
}  // namespace quillmoor
