#include <gtest/gtest.h>

#include <limits>

#include "core/foundation/short_duration.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

TEST(ShortDuration, OneAbbreviatedUnitRoundedToTheNearest) {
    const struct {
        double seconds;
        QString text;
    } cases[] = {
        {0, u"0 min"_s},
        {29, u"0 min"_s},
        {30, u"1 min"_s},
        {25 * 60, u"25 min"_s},
        {59 * 60 + 29, u"59 min"_s},
        {59 * 60 + 30, u"1 hr"_s},  // rounds up into the next unit
        {3600, u"1 hr"_s},
        {89 * 60, u"1 hr"_s},
        {90 * 60, u"2 hr"_s},
        {360 * 60, u"6 hr"_s},
        {50 * 3600, u"50 hr"_s},  // no days
        {-5, u"0 min"_s},
        {std::numeric_limits<double>::quiet_NaN(), u"0 min"_s},
        {std::numeric_limits<double>::infinity(), u"0 min"_s},
        {1e300, u"878400 hr"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortDuration::text(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace quillmoor
