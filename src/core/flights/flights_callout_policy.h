#pragma once

// Which newly arrived aircraft to announce: only real arrivals, never a burst after
// start-up or an outage, at most one every 30 s, and each aircraft at most once in
// 10 minutes.

#include <optional>

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>

#include "core/flights/flights_reading.h"

namespace quillmoor {

class FlightsCalloutPolicy {
public:
    // Forgets who is inside, so the next live reading only seeds; the spacing and the
    // memory of announced aircraft stay.
    void reset();

    // The aircraft to announce for this reading at `now`, if any. Every arrival counts
    // as inside from now on, whether announced or not.
    std::optional<NearbyAircraft> candidate(const FlightsReading& reading, double now, bool suppressed);

    // The caller announced `aircraft` at `at`.
    void accepted(const NearbyAircraft& aircraft, double at);

    bool seeded() const { return m_seeded; }
    const QSet<QString>& inside() const { return m_inside; }
    const QHash<QString, double>& delivered() const { return m_delivered; }
    std::optional<double> lastStart() const { return m_lastStart; }

private:
    bool m_seeded = false;
    QSet<QString> m_inside;
    QHash<QString, double> m_delivered;  // hex to when its callout was accepted; at most 512
    std::optional<double> m_lastStart;
};

}  // namespace quillmoor
