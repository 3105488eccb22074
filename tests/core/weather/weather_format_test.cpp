/*
 * Checks how a Celsius reading becomes display text and how a place is rounded and stored.
 * Temperatures go in as Celsius and are compared as finished strings under a fixed US English
 * locale, while places go through rounding, then out to JSON and back.
 */
#include <gtest/gtest.h>

#include "core/foundation/json.h"
#include "core/weather/weather_format.h"
#include "core/weather/weather_place.h"

namespace quillmoor {
namespace {

TEST(WeatherFormat, RoundsHalvesAwayFromZeroWithoutANegativeZero) {
    struct Case {
        double celsius;
        TemperatureUnit unit;
        const char* text;
    };
    // Conversion comes before rounding: 12.2 °C is 53.96 °F and prints 54, while -17.9 °C is -0.22
    // °F and prints 0 without a minus sign.
    const Case cases[] = {
        {12.0, TemperatureUnit::celsius, "12°C"},   {12.2, TemperatureUnit::fahrenheit, "54°F"},
        {-0.4, TemperatureUnit::celsius, "0°C"},    {-0.5, TemperatureUnit::celsius, "-1°C"},
        {0.5, TemperatureUnit::celsius, "1°C"},     {-17.9, TemperatureUnit::fahrenheit, "0°F"},
        {-18.1, TemperatureUnit::fahrenheit, "-1°F"}, {10.4, TemperatureUnit::celsius, "10°C"},
    };
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.celsius);
        EXPECT_EQ(WeatherFormat::temperature(c.celsius, c.unit, english), QString::fromUtf8(c.text));
    }
}

TEST(WeatherPlace, RoundsCoordinatesToTwoPlacesAndLeavesAnUnknownCountryOut) {
    EXPECT_DOUBLE_EQ(WeatherPlace::rounded(48.8566), 48.86);
    EXPECT_DOUBLE_EQ(WeatherPlace::rounded(2.3522), 2.35);
    EXPECT_DOUBLE_EQ(WeatherPlace::rounded(59.91449), 59.91);
    EXPECT_DOUBLE_EQ(WeatherPlace::rounded(10.75624), 10.76);
    // -0.125 times 100 is exactly -12.5, a true tie, so this case pins halves going away from zero
    // for negative coordinates too.
    EXPECT_DOUBLE_EQ(WeatherPlace::rounded(-0.125), -0.13);

    const WeatherPlace place{59.91, 10.76, QStringLiteral("This Mac"), std::nullopt};
    const QByteArray bytes = json::toBytes(place.toJson());
    EXPECT_FALSE(bytes.contains("countryCode"));
    EXPECT_EQ(json::decode<WeatherPlace>(bytes, json::KeyStyle::Exact).value(), place);
    EXPECT_FALSE(json::decode<WeatherPlace>(R"({"latitude":1,"longitude":2})", json::KeyStyle::Exact).has_value());
}

}  // namespace
}  // namespace quillmoor
