/*
 * Checks two lookups that decide what the weather display shows: forecast codes to wording and
 * icon names, and a unit preference to Celsius or Fahrenheit. Codes are run through both the
 * condition and the symbol function, so the two are held in step. The unit tests cover first how a
 * stored string becomes a preference, then how that preference is resolved against the place, the
 * time zone and the region. In both lookups, unknown input falls back to a neutral answer instead
 * of failing.
 */
#include <gtest/gtest.h>

#include "core/weather/temperature_unit.h"
#include "core/weather/weather_symbols.h"

namespace quillmoor {
namespace {

TEST(WeatherSymbols, ConditionAndSymbolOfEveryKindOfCode) {
    const struct {
        std::optional<const char*> code;
        const char* condition;
        const char* symbol;
    } cases[] = {
        {std::nullopt, "Conditions unavailable", "cloud"},
        {"clearsky_day", "Clear", "sun.max"},
        {"clearsky_night", "Clear", "moon.stars"},
        {"clearsky_polartwilight", "Clear", "sun.max"},
        {"partlycloudy_night", "Partly cloudy", "cloud.moon"},
        {"fair_day", "Fair", "cloud.sun"},
        {"cloudy", "Cloudy", "cloud"},
        {"fog", "Fog", "cloud.fog"},
        {"heavyrainshowers_day", "Heavy showers", "cloud.heavyrain"},
        {"heavysleetshowersandthunder_day", "Thunder", "cloud.bolt.rain"},
        {"lightsleetshowers_night", "Sleet", "cloud.sleet"},
        {"snowshowersandthunder_day", "Thunder", "cloud.bolt.rain"},
        {"hail", "Mixed conditions", "cloud"},
        {"", "Mixed conditions", "cloud"},
        {"CLEARSKY", "Mixed conditions", "cloud"},
        {"lightrainshowers_night", "Light showers", "cloud.moon.rain"},
        {"rainshowers_day", "Showers", "cloud.sun.rain"},
        {"lightrain", "Light rain", "cloud.rain"},
    };
    for (const auto& c : cases) {
        // Keeps a missing code as nullopt; turning it into an empty string would test a different
        // case.
        const std::optional<QString> code =
            c.code ? std::optional<QString>(QString::fromLatin1(*c.code)) : std::nullopt;
        EXPECT_EQ(WeatherSymbols::condition(code), QString::fromLatin1(c.condition)) << c.code.value_or("none");
        EXPECT_EQ(WeatherSymbols::sfSymbol(code), QString::fromLatin1(c.symbol)) << c.code.value_or("none");
    }
}

TEST(TemperatureUnit, StoredPreferenceIsExact) {
    using P = TemperatureUnitPreference;
    EXPECT_EQ(TemperatureUnitPreferences::stored(std::nullopt), P::automatic);
    EXPECT_EQ(TemperatureUnitPreferences::stored(QString()), P::automatic);
    EXPECT_EQ(TemperatureUnitPreferences::stored(QStringLiteral("automatic")), P::automatic);
    // Any spelling other than the exact raw value falls back to automatic, so a near miss such as
    // FAHRENHEIT never selects a unit.
    EXPECT_EQ(TemperatureUnitPreferences::stored(QStringLiteral("Automatic")), P::automatic);
    EXPECT_EQ(TemperatureUnitPreferences::stored(QStringLiteral("FAHRENHEIT")), P::automatic);
    EXPECT_EQ(TemperatureUnitPreferences::stored(QStringLiteral("fahrenheit")), P::fahrenheit);
    EXPECT_EQ(TemperatureUnitPreferences::stored(QStringLiteral("celsius")), P::celsius);
    EXPECT_EQ(toRaw(P::fahrenheit), QStringLiteral("fahrenheit"));
    QStringList titles;
    for (P p : TemperatureUnitPreferences::allCases)
        titles.append(TemperatureUnitPreferences::title(p));
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Auto"), QStringLiteral("°C"), QStringLiteral("°F")}));
}

TEST(TemperatureUnit, ResolvesFromPlaceThenAmericanZoneAndRegion) {
    using P = TemperatureUnitPreference;
    using U = TemperatureUnit;
    const auto text = [](const char* s) { return std::optional<QString>(QString::fromLatin1(s)); };
    // An explicit preference wins over everything. On automatic, a known country decides alone and
    // in any letter case: CA gives Celsius even with a US region. Without a country, Fahrenheit
    // needs both an American zone and a Fahrenheit region, so New York with region CA, or London
    // with region US, stays Celsius. Zone names are compared case-sensitively, hence Celsius for
    // america/new_york.
    const struct {
        P preference;
        std::optional<QString> country;
        const char* zone;
        std::optional<QString> region;
        U unit;
    } cases[] = {
        {P::celsius, text("US"), "America/New_York", text("US"), U::celsius},
        {P::fahrenheit, text("DE"), "Europe/Berlin", text("DE"), U::fahrenheit},
        {P::automatic, text("us"), "Europe/London", std::nullopt, U::fahrenheit},
        {P::automatic, text("ky"), "Europe/London", std::nullopt, U::fahrenheit},
        {P::automatic, text("CA"), "America/Toronto", text("US"), U::celsius},
        {P::automatic, std::nullopt, "America/New_York", text("US"), U::fahrenheit},
        {P::automatic, std::nullopt, "America/New_York", text("CA"), U::celsius},
        {P::automatic, std::nullopt, "America/New_York", std::nullopt, U::celsius},
        {P::automatic, text(""), "Pacific/Guam", text("gu"), U::fahrenheit},
        {P::automatic, std::nullopt, "Europe/London", text("US"), U::celsius},
        {P::automatic, std::nullopt, "US/Eastern", text("US"), U::fahrenheit},
        {P::automatic, std::nullopt, "america/new_york", text("US"), U::celsius},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TemperatureUnits::resolve(c.preference, c.country, QString::fromLatin1(c.zone), c.region), c.unit)
            << c.zone << " " << c.country.value_or(QStringLiteral("-")).toStdString();
    }
}

}  // namespace
}  // namespace quillmoor
