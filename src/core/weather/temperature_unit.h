#pragma once

// The stored temperature-unit choice and the unit it resolves to.

#include <array>
#include <optional>

#include <QtCore/QString>
#include <QtCore/QStringView>

namespace quillmoor {

enum class TemperatureUnitPreference : quint8 { automatic, celsius, fahrenheit };

enum class TemperatureUnit : quint8 { celsius, fahrenheit };

namespace TemperatureUnitPreferences {

// In picker order.
inline constexpr std::array<TemperatureUnitPreference, 3> allCases{
    TemperatureUnitPreference::automatic, TemperatureUnitPreference::celsius, TemperatureUnitPreference::fahrenheit};

// The picker label: "Auto", "°C", "°F".
QString title(TemperatureUnitPreference preference);

// Exact, case-sensitive match of a raw value.
std::optional<TemperatureUnitPreference> fromRaw(QStringView raw);

// The stored value as a preference; anything unknown or absent is automatic.
TemperatureUnitPreference stored(const std::optional<QString>& raw);

}  // namespace TemperatureUnitPreferences

// The raw value, also the preference's id: "automatic", "celsius", "fahrenheit".
QString toRaw(TemperatureUnitPreference preference);

namespace TemperatureUnits {

// An explicit preference wins; automatic asks the place's country, else (for an
// American or Pacific time zone only) the locale region; Celsius otherwise.
TemperatureUnit resolve(TemperatureUnitPreference preference, const std::optional<QString>& placeCountry,
                        const QString& timeZone, const std::optional<QString>& localeRegion);

}  // namespace TemperatureUnits

}  // namespace quillmoor
