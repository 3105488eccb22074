#pragma once

// The flight service's board: one JSON document listing the aircraft its receivers see
// around one centre, read strictly and turned into a reading for the watched area.

#include <expected>
#include <optional>
#include <variant>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include "core/flights/flights_place.h"
#include "core/flights/flights_reading.h"
#include "core/foundation/json_fwd.h"

namespace quillmoor {

class FlightsBoard {
public:
    // Every document that breaks a rule; callers choose their own message.
    enum class Invalid : quint8 { response };
    // The board's own refusal, or the JSON parser's error for a body that is not JSON.
    using Failure = std::variant<Invalid, json::DecodeError>;

    static constexpr qsizetype maximumBytes = 2097152;

    // The body as it arrived at `receivedAt` (seconds since 1970).
    static std::expected<FlightsBoard, Failure> decode(const QByteArray& body, double receivedAt);

    // Whether the board's circle holds the whole circle of the place (touching counts).
    bool covers(const FlightsPlace& place) const;

    // What is near the place at `now`: unavailable, stale or live with the aircraft
    // inside it, nearest first, at most 32.
    FlightsReading reading(const FlightsPlace& place, double now) const;

    // Great-circle distance on a sphere of diameter 12742 km.
    static double distanceKm(double latitude1, double longitude1, double latitude2, double longitude2);
    // One of eight compass words for a bearing in degrees from north.
    static QString compassWord(double bearingDegrees);

    double receivedAt() const { return m_receivedAt; }
    double generatedAt() const { return m_generatedAt; }
    bool live() const { return m_live; }
    double radiusKm() const { return m_radiusKm; }
    bool partial() const { return m_partial; }
    qsizetype observationCount() const { return m_observations.size(); }

    struct Observation {
        QString hex;
        bool onGround = false;
        double latitude = 0;
        double longitude = 0;
        QString identity;
        std::optional<QString> type;
        std::optional<QString> registration;
        std::optional<QString> routeHint;
        std::optional<double> altitude;  // feet
        double observedAt = 0;
    };
    const QList<Observation>& observations() const { return m_observations; }

private:
    double m_receivedAt = 0;
    double m_generatedAt = 0;
    bool m_live = false;
    double m_age = 0;
    double m_relayAge = 0;
    double m_latitude = 0;
    double m_longitude = 0;
    double m_radiusKm = 0;
    QList<Observation> m_observations;
    bool m_partial = false;
};

}  // namespace quillmoor
