// Reads any bytes as the forecast service's answer and as the cached forecast, then
// asks the weather pane's questions of what was read. An accepted answer keeps only
// plausible hours, at most 96, and survives the cache's round trip unchanged.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include <QtCore/QByteArray>
#include <QtCore/QTimeZone>

#include "core/foundation/json.h"
#include "core/weather/weather_forecast.h"
#include "core/foundation/calendar.h"
#include "fuzz_check.h"

namespace {

using namespace quillmoor;
using fuzz::require;

constexpr double kNow = 1743465600;  // 2025-04-01T00:00:00Z
constexpr double kLatitude = 59.9139;
constexpr double kLongitude = 10.7522;

void ask(const WeatherForecast& forecast, double at) {
    const Calendar calendar(QTimeZone::utc());
    if (const auto hour = forecast.current(at))
        require(forecast.hours.contains(*hour));
    require(forecast.upcoming(at, 24).size() <= 24);
    const WeatherChartWindow window = forecast.nextTwelveHours(at);
    for (qsizetype i = 1; i < window.hours.size(); ++i)
        require(window.hours.at(i - 1).time < window.hours.at(i).time);
    for (const WeatherHour& hour : window.hours)
        (void)window.precipitationIntervalEnd(hour);
    (void)window.precipitationGaps();
    if (const auto range = forecast.todayRange(at, calendar))
        require(range->low <= range->high);
    (void)forecast.rainStarts(at, 12);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    const auto answer = WeatherForecast::decode(bytes, kLatitude, kLongitude, kNow);
    if (answer) {
        require(!answer->hours.isEmpty() && answer->hours.size() <= 96);
        require(answer->latitude == kLatitude && answer->longitude == kLongitude);
        for (const WeatherHour& hour : answer->hours) {
            require(std::isfinite(hour.temperatureCelsius) && std::fabs(hour.temperatureCelsius) < 80);
            if (hour.precipitationMillimetres)
                require(std::isfinite(*hour.precipitationMillimetres) && *hour.precipitationMillimetres >= 0);
            if (hour.windSpeedMetresPerSecond)
                require(std::isfinite(*hour.windSpeedMetresPerSecond) && *hour.windSpeedMetresPerSecond >= 0);
            (void)hour.condition();
            (void)hour.symbolName();
        }
        ask(*answer, kNow);
        const auto cached = json::decode<WeatherForecast>(json::toBytes(answer->toJson()), json::KeyStyle::Exact);
        require(cached && *cached == *answer);
    }

    // The cache is read back from disk the same way.
    if (const auto cached = json::decode<WeatherForecast>(bytes, json::KeyStyle::Exact))
        ask(*cached, kNow);
    return 0;
}
