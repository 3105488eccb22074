#pragma once

// One place's hourly forecast and the pure queries the weather pane and its 12-hour
// chart ask of it. Times are seconds since 1970; the cached JSON form writes seconds
// since 2001-01-01 00:00:00 UTC, the form earlier caches were written in.

#include <expected>
#include <optional>
#include <utility>

#include <QtCore/QByteArray>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>

#include "core/weather/weather_error.h"
#include "core/foundation/calendar.h"
#include "core/foundation/json_fwd.h"

namespace quillmoor {

// Seconds from 1970-01-01 to 2001-01-01, both UTC.
inline constexpr double kSecondsFrom1970To2001 = 978307200;

struct WeatherHour {
    double time = 0;  // start of the hour
    double temperatureCelsius = 0;
    std::optional<double> precipitationMillimetres;  // in the hour from `time`
    std::optional<double> windSpeedMetresPerSecond;
    std::optional<QString> symbolCode;

    double id() const { return time; }
    QString condition() const;   // condition text of the symbol code
    QString symbolName() const;  // symbol-image name of the symbol code

    static json::Result<WeatherHour> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const WeatherHour&) const = default;
};

// The span the 12-hour chart shows.
struct WeatherChartWindow {
    double start = 0;
    double end = 0;
    QList<WeatherHour> hours;  // ascending by time, each time once

    // Where the hour's one-hour precipitation bar ends; none when the bar would stick
    // out of either side of the window.
    std::optional<double> precipitationIntervalEnd(const WeatherHour& hour) const;

    // The stretches of the window that no hourly precipitation value covers.
    QList<DateInterval> precipitationGaps() const;

    bool operator==(const WeatherChartWindow&) const = default;
};

struct TemperatureRange {
    double low = 0;
    double high = 0;
    bool operator==(const TemperatureRange&) const = default;
};

struct WeatherForecast {
    double latitude = 0;   // as requested, not as the answer says
    double longitude = 0;
    double updatedAt = 0;  // the service's own update time
    QList<WeatherHour> hours;  // in the service's order, at most 96

    // The hour in effect at `at`: the last one started by then, else the first.
    std::optional<WeatherHour> current(double at) const;
    // Hours that began less than half an hour before `at` or later, at most `count`.
    QList<WeatherHour> upcoming(double at, qint64 count) const;
    // The plausible hours of the next twelve, one per time, sorted.
    WeatherChartWindow nextTwelveHours(double at) const;
    // Low and high from the hour in effect to the end of the day that contains `at`.
    std::optional<TemperatureRange> todayRange(double at, const Calendar& calendar) const;
    // When rain starts within the next `within` hours; none when it already rains.
    std::optional<double> rainStarts(double after, qint64 within) const;

    // Reads the forecast service's compact answer for the place the request was made for.
    static std::expected<WeatherForecast, WeatherFailure> decode(const QByteArray& body, double latitude,
                                                                 double longitude, double receivedAt);

    static json::Result<WeatherForecast> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const WeatherForecast&) const = default;
};

}  // namespace quillmoor
