/*
 * Converts a forecast place to and from JSON, cuts coordinates to two decimals and turns the
 * stored label of a location fix into display text. Neither JSON direction calls rounded(), so
 * whoever makes a place has to apply it first.
 */
#include "core/weather/weather_place.h"

#include <cmath>

#include <QtCore/QCoreApplication>

#include "core/foundation/json.h"

namespace quillmoor {

QString WeatherPlace::locationFixLabel() { return QStringLiteral("This Mac"); }

QString WeatherPlace::shownLabel(const QString& label) {
    // Translation happens only on display, so the stored label stays the same in every language.
    if (label == locationFixLabel())
        return QCoreApplication::translate("QuillmoorCore", "This computer");
    return label;
}

double WeatherPlace::rounded(double degrees) {
    // 59.91387 becomes 5991.387, then 5991, then 59.91.
    return std::round(degrees * 100) / 100;
}

json::Result<WeatherPlace> WeatherPlace::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    WeatherPlace place;
    place.latitude = r.required<double>(u"latitude");
    place.longitude = r.required<double>(u"longitude");
    place.label = r.required<QString>(u"label");
    place.countryCode = r.optional<QString>(u"countryCode");
    return r.finish(std::move(place));
}

QJsonValue WeatherPlace::toJson() const {
    QJsonObject o;
    json::put(o, QLatin1StringView("latitude"), latitude);
    json::put(o, QLatin1StringView("longitude"), longitude);
    json::put(o, QLatin1StringView("label"), label);
    json::putOptional(o, QLatin1StringView("countryCode"), countryCode);
    return o;
}

}  // namespace quillmoor
