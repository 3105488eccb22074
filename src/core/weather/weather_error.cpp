/*
 * Gives each kind of weather failure its fixed English sentence; only the http kind uses the
 * stored status, so 503 yields "The weather service returned status 503."
 */
#include "core/weather/weather_error.h"

namespace quillmoor {

QString WeatherError::description() const {
    switch (m_kind) {
    case Kind::http:
        return QStringLiteral("The weather service returned status %1.").arg(m_status);
    case Kind::invalidResponse:
        return QStringLiteral("The weather service returned an unexpected response.");
    case Kind::emptyForecast:
        return QStringLiteral("No forecast is available for this place.");
    case Kind::noPlace:
        return QStringLiteral("Choose a place for weather.");
    }
    return {};
}

}  // namespace quillmoor
