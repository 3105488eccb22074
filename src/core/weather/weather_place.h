#pragma once

// The place the Weather module forecasts for, as stored under "weatherPlace".

#include <optional>

#include <QtCore/QJsonValue>
#include <QtCore/QString>

#include "core/foundation/json_fwd.h"

namespace quillmoor {

struct WeatherPlace {
    double latitude = 0;   // degrees, rounded to 2 places when the app makes a place
    double longitude = 0;
    QString label;         // the pane's title; locationFixLabel() for a location fix; may be empty
    std::optional<QString> countryCode;  // left out of the JSON while unknown

    // The label a location fix is stored under, kept as earlier versions wrote it.
    static QString locationFixLabel();
    // How a stored label is shown: a location fix reads as this computer.
    static QString shownLabel(const QString& label);

    // A coordinate to 2 decimal places, halves away from zero (the town, not the house).
    static double rounded(double degrees);

    static json::Result<WeatherPlace> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const WeatherPlace&) const = default;
};

}  // namespace quillmoor
