#pragma once

// The forecast service's weather symbol codes ("partlycloudy_night") as a short
// condition text and a symbol-image name. Both are total: every code gives an answer.

#include <optional>

#include <QtCore/QString>

namespace quillmoor::WeatherSymbols {

// English condition text, shown as it stands; "Conditions unavailable" without a code.
QString condition(const std::optional<QString>& code);

// Symbol-image name ("sun.max", "cloud.moon.rain", ...); "cloud" without a code.
QString sfSymbol(const std::optional<QString>& code);

}  // namespace quillmoor::WeatherSymbols
