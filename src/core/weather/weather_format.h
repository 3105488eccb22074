#pragma once

// The one formatter of temperature texts, shared by the Weather pane and its chart.

#include <QtCore/QLocale>
#include <QtCore/QString>

#include "core/weather/temperature_unit.h"

namespace quillmoor::WeatherFormat {

// A Celsius value in `unit`, rounded to whole degrees with halves away from zero and no
// minus sign on zero: "12°C", "54°F", numbers in `locale`.
QString temperature(double celsius, TemperatureUnit unit, const QLocale& locale = QLocale());

// The value converted to `unit`, unrounded.
double converted(double celsius, TemperatureUnit unit);

}  // namespace quillmoor::WeatherFormat
