#pragma once

// `--check-weather DIR`: the real Weather pane inside the panel's root view in nine data
// states (wet, dry, missing and sparse rain, stale, Fahrenheit, accessibility, no place,
// loading), one PNG each, their accessibility trees in "weather.json" and the fixture
// manifest. No network, location or real forecast.

#include <QtCore/QFuture>
#include <QtCore/QList>
#include <QtCore/QString>

#include "core/weather/weather_forecast.h"

namespace quillmoor::WeatherDiagnostics {

// The fixture's hours from `base` (seconds since 1970); see the fixture table.
QList<WeatherHour> fixtureHours(const QString& fixture, double base);

// Answers "Rendered 9 production weather fixtures with accessibility trees. Sample data
// only." or throws the first render, walk or write failure.
QString run(const QString& folder);

void install();

}  // namespace quillmoor::WeatherDiagnostics
