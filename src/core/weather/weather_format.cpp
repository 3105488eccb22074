#include "core/weather/weather_format.h"

#include <cmath>

namespace quillmoor::WeatherFormat {

double converted(double celsius, TemperatureUnit unit) {
    return unit == TemperatureUnit::fahrenheit ? celsius * 9.0 / 5.0 + 32.0 : celsius;
}

QString temperature(double celsius, TemperatureUnit unit, const QLocale& locale) {
    const double whole = std::round(converted(celsius, unit));  // halves away from zero
    // Whole numbers print without a sign on zero, so -0.4 reads "0".
    const QString number = std::isfinite(whole) && std::fabs(whole) < 1e15 ? locale.toString(qint64(whole))
                                                                            : locale.toString(whole, 'f', 0);
    return number + (unit == TemperatureUnit::fahrenheit ? QStringLiteral("°F") : QStringLiteral("°C"));
}

}  // namespace quillmoor::WeatherFormat
