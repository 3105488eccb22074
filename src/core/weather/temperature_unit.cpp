/*
 * Converts the temperature-unit preference to and from its stored text and picker label, and
 * resolves it to Celsius or Fahrenheit. A stored value passes through fromRaw, with automatic as
 * the fallback, and resolve then turns the preference into a unit using the place, time zone and
 * locale.
 */
#include "core/weather/temperature_unit.h"

#include "core/foundation/raw_enum.h"

namespace quillmoor {
namespace {

// Listed in the order of the preference's enumerators; keep the two in step. These strings are
// stored, so changing one makes values already saved read as automatic.
constexpr std::array<const char*, 3> kTemperatureUnitRaw{"automatic", "celsius", "fahrenheit"};

// Upper-case codes, matched exactly: callers must convert to upper case first.
constexpr const char* kFahrenheitCountries[] = {"US", "PR", "GU", "VI", "AS", "MP", "UM",
                                                "LR", "BS", "BZ", "KY", "PW", "FM", "MH"};

TemperatureUnit byCountry(const QString& upperCode) {
    for (const char* country : kFahrenheitCountries) {
        if (upperCode == QLatin1StringView(country))
            return TemperatureUnit::fahrenheit;
    }
    return TemperatureUnit::celsius;
}

}  // namespace

QString toRaw(TemperatureUnitPreference preference) {
    return raw_enum::toRaw(kTemperatureUnitRaw, preference);
}

namespace TemperatureUnitPreferences {

QString title(TemperatureUnitPreference preference) {
    switch (preference) {
    case TemperatureUnitPreference::automatic:
        return QStringLiteral("Auto");
    case TemperatureUnitPreference::celsius:
        return QStringLiteral("°C");
    case TemperatureUnitPreference::fahrenheit:
        return QStringLiteral("°F");
    }
    return {};
}

std::optional<TemperatureUnitPreference> fromRaw(QStringView raw) {
    return raw_enum::fromRaw<TemperatureUnitPreference>(kTemperatureUnitRaw, raw);
}

TemperatureUnitPreference stored(const std::optional<QString>& raw) {
    if (!raw)
        return TemperatureUnitPreference::automatic;
    return fromRaw(*raw).value_or(TemperatureUnitPreference::automatic);
}

}  // namespace TemperatureUnitPreferences

namespace TemperatureUnits {

TemperatureUnit resolve(TemperatureUnitPreference preference, const std::optional<QString>& placeCountry,
                        const QString& timeZone, const std::optional<QString>& localeRegion) {
    switch (preference) {
    case TemperatureUnitPreference::celsius:
        return TemperatureUnit::celsius;
    case TemperatureUnitPreference::fahrenheit:
        return TemperatureUnit::fahrenheit;
    case TemperatureUnitPreference::automatic:
        break;
    }
    if (placeCountry) {
        const QString code = placeCountry->toUpper();
        // A known country settles the unit even when the answer is Celsius; only an absent or
        // empty code goes on to the time zone.
        if (!code.isEmpty())
            return byCountry(code);
    }
    // "America/New_York" with region "us" gives Fahrenheit, but "Europe/Paris" with region "US"
    // gives Celsius, because the region is not consulted there.
    if (timeZone.startsWith(u"America/") || timeZone.startsWith(u"Pacific/") || timeZone.startsWith(u"US/"))
        return localeRegion ? byCountry(localeRegion->toUpper()) : TemperatureUnit::celsius;
    return TemperatureUnit::celsius;
}

}  // namespace TemperatureUnits

}  // namespace quillmoor
