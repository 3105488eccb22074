#include <gtest/gtest.h>

#include <limits>

#include <QtCore/QLocale>

#include "app/ui/percent_text.h"

namespace quillmoor {
namespace {

TEST(PercentText, WholePercentInTheLocaleAndSafeForAnyNumber) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const struct {
        double fraction;
        const char16_t* expected;
    } cases[] = {
        {0.42, u"42%"},
        {0.416, u"42%"},
        {0, u"0%"},
        {1, u"100%"},
        {std::numeric_limits<double>::quiet_NaN(), u"\u2013"},
        // Far out of range, still a number rather than undefined behaviour.
        {std::numeric_limits<double>::infinity(), u"1,000,000,000,000,000%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PercentText::format(c.fraction, english), QString::fromUtf16(c.expected)) << c.fraction;
}

}  // namespace
}  // namespace quillmoor
