/*
 * Converts flight readings to and from JSON and ages a stored reading to a given moment. The
 * status names come from one table shared by the three status conversions. After decoding, current
 * is the step that decides whether a reading still counts as live and which of its aircraft are
 * recent enough to show.
 */
#include "core/feeds/flights_reading.h"

#include "core/foundation/raw_enum.h"

namespace quillmoor {
namespace {

constexpr std::array<const char*, 5> kStatusRaw{"disabled", "unconfigured", "unavailable", "stale", "live"};

}  // namespace

QString toRaw(FlightsReading::Status status) {
    return raw_enum::toRaw(kStatusRaw, status);
}

std::optional<FlightsReading::Status> flightsStatusFromRaw(QStringView raw) {
    return raw_enum::fromRaw<FlightsReading::Status>(kStatusRaw, raw);
}

// The unused type_identity argument selects this overload by the type wanted, which a return type
// alone could not do.
json::Result<FlightsReading::Status> decodeJson(const json::Value& value, std::type_identity<FlightsReading::Status>) {
    return raw_enum::decode<FlightsReading::Status>(kStatusRaw, value, "flights status");
}

// Times are in seconds and both ends count: a report 45 s old is fresh, and so is one up to 2 s
// ahead of the clock. The flights board filters by the same two bounds, so change them together.
bool NearbyAircraft::isFresh(double at) const {
    const double age = at - observedAt;
    return age >= -2 && age <= 45;
}

// The keys here and in toJson must stay the same, or a saved aircraft cannot be read back.
json::Result<NearbyAircraft> NearbyAircraft::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    NearbyAircraft a;
    a.hex = r.required<QString>(u"hex");
    a.identity = r.required<QString>(u"identity");
    a.type = r.optional<QString>(u"type");
    a.registration = r.optional<QString>(u"registration");
    a.routeHint = r.optional<QString>(u"routeHint");
    a.distanceKm = r.required<double>(u"distanceKm");
    a.direction = r.required<QString>(u"direction");
    a.altitudeFeet = r.optional<double>(u"altitudeFeet");
    a.observedAt = r.required<double>(u"observedAt");
    return r.finish(std::move(a));
}

QJsonValue NearbyAircraft::toJson() const {
    QJsonObject o;
    json::put(o, QLatin1StringView("hex"), hex);
    json::put(o, QLatin1StringView("identity"), identity);
    json::putOptional(o, QLatin1StringView("type"), type);
    json::putOptional(o, QLatin1StringView("registration"), registration);
    json::putOptional(o, QLatin1StringView("routeHint"), routeHint);
    json::put(o, QLatin1StringView("distanceKm"), distanceKm);
    json::put(o, QLatin1StringView("direction"), direction);
    json::putOptional(o, QLatin1StringView("altitudeFeet"), altitudeFeet);
    json::put(o, QLatin1StringView("observedAt"), observedAt);
    return o;
}

// A live reading holds up to and including validUntil, but its aircraft age one by one. With
// validUntil 1045 and a report from 990, at 1040 the reading is still live while that aircraft, 50
// s old, is dropped.
FlightsReading FlightsReading::current(double at) const {
    FlightsReading result;
    if (status == Status::live && validUntil && !(at > *validUntil)) {
        result.status = Status::live;
        result.validUntil = validUntil;
        result.partial = partial;
        for (const NearbyAircraft& a : aircraft) {
            if (a.isFresh(at))
                result.aircraft.append(a);
        }
        return result;
    }
    // A live reading that has expired, or has no validUntil, becomes stale; other statuses pass
    // through. Aircraft, validUntil and partial are not carried over.
    result.status = status == Status::live ? Status::stale : status;
    return result;
}

json::Result<FlightsReading> FlightsReading::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    FlightsReading reading;
    reading.status = r.required<Status>(u"status");
    reading.validUntil = r.optional<double>(u"validUntil");
    // A missing list reads as empty and a missing partial flag as false; the status has no such
    // default.
    reading.aircraft = r.optional<QList<NearbyAircraft>>(u"aircraft").value_or(QList<NearbyAircraft>{});
    reading.partial = r.optional<bool>(u"partial").value_or(false);
    return r.finish(std::move(reading));
}

QJsonValue FlightsReading::toJson() const {
    QJsonObject o;
    json::put(o, QLatin1StringView("status"), toRaw(status));
    json::putOptional(o, QLatin1StringView("validUntil"), validUntil);
    json::put(o, QLatin1StringView("aircraft"), json::toJsonValue(aircraft));
    json::put(o, QLatin1StringView("partial"), partial);
    return o;
}

}  // namespace quillmoor
