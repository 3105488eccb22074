/*
 * Checks keep-awake sessions, whose end is worked out from a start time in seconds and an optional
 * length, and the conversion of colour components to hex text. Times are passed in as plain
 * numbers, so no clock is involved.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/palette/keep_awake.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

constexpr double kTen = 36000;  // 10:00 on the first day, seconds

TEST(KeepAwake, DurationsTitlesAndLengths) {
    EXPECT_EQ(title(KeepAwakeDuration::oneHour), u"For 1 hour"_s);
    EXPECT_EQ(title(KeepAwakeDuration::twoHours), u"For 2 hours"_s);
    EXPECT_EQ(title(KeepAwakeDuration::untilOff), u"Until I turn it off"_s);
    EXPECT_EQ(seconds(KeepAwakeDuration::oneHour), 3600);
    EXPECT_EQ(seconds(KeepAwakeDuration::twoHours), 7200);
    EXPECT_EQ(seconds(KeepAwakeDuration::untilOff), std::nullopt);
}

TEST(KeepAwake, ATimedSessionEndsExactlyAtItsEnd) {
    const KeepAwake session(KeepAwakeDuration::twoHours, kTen);
    EXPECT_EQ(session.until, kTen + 7200);
    EXPECT_TRUE(session.isActive(kTen + 7199));
    // The end itself is already outside the session: 36000 + 7200 = 43200 is inactive, one second
    // earlier is active.
    EXPECT_FALSE(session.isActive(kTen + 7200));
    // The formatter receives the end time, not the time left: 43200 / 3600 gives 12.
    EXPECT_EQ(session.status([](double t) { return u"%1 o'clock"_s.arg(t / 3600); }), u"Awake until 12 o'clock"_s);
}

TEST(KeepAwake, AnOpenSessionLastsAndSaysSo) {
    const KeepAwake session(KeepAwakeDuration::untilOff, kTen);
    EXPECT_EQ(session.until, std::nullopt);
    EXPECT_TRUE(session.isActive(1e12));
    // With no end, even a time before the start counts as active.
    EXPECT_TRUE(session.isActive(0));
    EXPECT_EQ(session.status([](double) { return u"never"_s; }), u"Awake until you turn it off"_s);
}

TEST(ColorHex, ComponentsBecomeUpperCaseBytes) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double r, g, b;
        const char* hex;
    } cases[] = {
        {1, 0.5, 0, "#FF8000"},       {1.2, -0.1, 0.002, "#FF0001"}, {inf, -inf, nan, "#000000"},
        {0, 0, 0, "#000000"},         {1, 1, 1, "#FFFFFF"},          {0.1, 0.2, 0.3, "#1A334D"},
        {1e300, 0.998, 0.0019, "#FFFE00"},
    };
    // Finite components are clamped to 0 through 1, scaled by 255 and rounded: 0.5 gives 127.5,
    // then 128, or 80 in hex. Infinities and NaN become 0, so infinity gives 00 while 1e300 gives
    // FF.
    for (const auto& c : cases)
        EXPECT_EQ(ColorHex::string(c.r, c.g, c.b), QString::fromLatin1(c.hex)) << c.hex;
}

}  // namespace
}  // namespace quillmoor
