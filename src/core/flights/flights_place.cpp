/*
 * Builds, reads and writes the watched circle, with make() as the one check that both direct
 * callers and fromJson() go through.
 */
#include "core/flights/flights_place.h"

#include <cmath>

#include "core/foundation/json.h"
#include "core/foundation/text.h"

namespace quillmoor {
namespace {

constexpr qsizetype kLabelLimit = 80;
constexpr double kDefaultRadius = 5;

}  // namespace

std::optional<FlightsPlace> FlightsPlace::make(double latitude, double longitude, const QString& label,
                                               double radiusKm) {
    // The finite test comes first because a NaN compares false with any limit and would pass the
    // range test.
    if (!std::isfinite(latitude) || std::fabs(latitude) > 90)
        return std::nullopt;
    if (!std::isfinite(longitude) || std::fabs(longitude) > 180)
        return std::nullopt;
    // A radius of 0.5 or 12 refuses the place rather than being clamped; only the label is
    // shortened to fit.
    if (!std::isfinite(radiusKm) || radiusKm < 1 || radiusKm > 10)
        return std::nullopt;
    return FlightsPlace{latitude, longitude, firstGraphemes(label, kLabelLimit), radiusKm};
}

json::Result<FlightsPlace> FlightsPlace::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    const double latitude = r.required<double>(u"latitude");
    const double longitude = r.required<double>(u"longitude");
    const QString label = r.required<QString>(u"label");
    const double radiusKm = r.optional<double>(u"radiusKm").value_or(kDefaultRadius);
    // Checked once after all the fields, so make() only judges values that were really read.
    if (r.failed())
        return std::unexpected(*r.error());
    if (auto place = make(latitude, longitude, label, radiusKm))
        return *place;
    // The error names the whole object, since make() does not tell which value failed.
    return std::unexpected(value.error(json::DecodeError::Kind::dataCorrupted, QStringLiteral("Invalid Flights place")));
}

QJsonValue FlightsPlace::toJson() const {
    QJsonObject o;
    json::put(o, QLatin1StringView("latitude"), latitude);
    json::put(o, QLatin1StringView("longitude"), longitude);
    json::put(o, QLatin1StringView("label"), label);
    json::put(o, QLatin1StringView("radiusKm"), radiusKm);
    return o;
}

}  // namespace quillmoor
