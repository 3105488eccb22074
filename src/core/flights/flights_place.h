#pragma once

// The area the Flights module watches: a circle on the earth.

#include <optional>

#include <QtCore/QJsonValue>
#include <QtCore/QString>

#include "core/foundation/json_fwd.h"

namespace quillmoor {

struct FlightsPlace {
    double latitude = 0;   // -90 to 90
    double longitude = 0;  // -180 to 180
    QString label;         // at most 80 characters, not trimmed
    double radiusKm = 5;   // 1 to 10

    // A place, or none when a coordinate or the radius is out of range or not finite.
    // The label is cut to its first 80 characters.
    static std::optional<FlightsPlace> make(double latitude, double longitude, const QString& label,
                                            double radiusKm);

    // A missing "radiusKm" reads as 5; a value that fails make() is "Invalid Flights place".
    static json::Result<FlightsPlace> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const FlightsPlace&) const = default;
};

}  // namespace quillmoor
