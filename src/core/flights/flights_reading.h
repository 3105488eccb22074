#pragma once

#include <optional>
#include <type_traits>

#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtCore/QUrl>

#include "core/network/service_endpoints.h"
#include "core/foundation/json_fwd.h"

namespace quillmoor {

// One airborne aircraft near the watched area.
struct NearbyAircraft {
    QString hex;  // six lower-case hexadecimal digits; also the identity
    QString identity;
    std::optional<QString> type;
    std::optional<QString> registration;
    std::optional<QString> routeHint;
    double distanceKm = 0;
    QString direction;
    std::optional<double> altitudeFeet;
    double observedAt = 0;  // seconds since 1970

    QString id() const { return hex; }
    // Reported no more than 45 s before `at` and no more than 2 s after it.
    bool isFresh(double at) const;

    // The aircraft's page on the flight service's web host ("/?f=<hex>&view=dub");
    // none without a usable host.
    std::optional<QUrl> link(const ServiceEndpoints& endpoints = ServiceEndpoints::defaults()) const;

    // One spoken sentence in the current locale, for example
    // "ABC123, A320, 4.3 kilometers northwest, reported altitude 900 feet."
    QString summary() const;

    static json::Result<NearbyAircraft> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const NearbyAircraft&) const = default;
};

// The Flights module's account of what is near the area at one moment. Its JSON form
// crosses from the app to the MCP server through the agent-state file.
struct FlightsReading {
    enum class Status : quint8 { disabled, unconfigured, unavailable, stale, live };

    Status status = Status::disabled;
    std::optional<double> validUntil;  // seconds since 1970; only on a live reading
    QList<NearbyAircraft> aircraft;
    bool partial = false;

    // The reading as it stands at `at`: a live reading past its validity turns stale,
    // and every other status keeps only its status.
    FlightsReading current(double at) const;

    // Whether current(at) is still live; with each aircraft's isFresh(at), all that
    // current(at) takes from the time.
    bool liveAt(double at) const { return status == Status::live && validUntil && !(at > *validUntil); }

    // What is overhead, as shown and spoken. Not re-timed: callers re-time first.
    QString answer() const;

    static json::Result<FlightsReading> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const FlightsReading&) const = default;
};

QString toRaw(FlightsReading::Status status);
std::optional<FlightsReading::Status> flightsStatusFromRaw(QStringView raw);
json::Result<FlightsReading::Status> decodeJson(const json::Value& value, std::type_identity<FlightsReading::Status>);

}  // namespace quillmoor
