/*
 * Picks the aircraft to call out by comparing each live reading with the aircraft inside at the
 * one before. candidate() only proposes one; a new memory entry and the spacing begin when the
 * caller reports back through accepted(). A proposal that is not reported back is not offered
 * again while that aircraft stays inside.
 */
#include "core/flights/flights_callout_policy.h"

namespace quillmoor {
namespace {

constexpr double kSpacing = 30;
constexpr double kMemory = 600;
constexpr qsizetype kMaxDelivered = 512;

}  // namespace

void FlightsCalloutPolicy::reset() {
    m_seeded = false;
    m_inside.clear();
}

std::optional<NearbyAircraft> FlightsCalloutPolicy::candidate(const FlightsReading& reading, double now,
                                                              bool suppressed) {
    // An aircraft whose report is no longer fresh drops out here, so it counts as an arrival when
    // a fresh report returns.
    const FlightsReading present = reading.current(now);
    if (present.status != FlightsReading::Status::live) {
        reset();
        return std::nullopt;
    }
    for (auto it = m_delivered.begin(); it != m_delivered.end();) {
        if (now - it.value() >= kMemory)
            it = m_delivered.erase(it);
        else
            ++it;
    }

    QList<NearbyAircraft> arrivals;
    QSet<QString> nowInside;
    for (const NearbyAircraft& a : present.aircraft) {
        if (!m_inside.contains(a.hex))
            arrivals.append(a);
        nowInside.insert(a.hex);
    }
    m_inside = std::move(nowInside);

    if (!m_seeded) {
        m_seeded = true;
        return std::nullopt;
    }
    if (suppressed)
        return std::nullopt;
    // With a start at 100, a call at 129 gives nothing and one at 130 may propose.
    if (m_lastStart && now - *m_lastStart < kSpacing)
        return std::nullopt;
    for (const NearbyAircraft& a : arrivals) {
        if (!m_delivered.contains(a.hex))
            return a;
    }
    return std::nullopt;
}

void FlightsCalloutPolicy::accepted(const NearbyAircraft& aircraft, double at) {
    m_delivered.insert(aircraft.hex, at);
    m_lastStart = at;
    if (m_delivered.size() <= kMaxDelivered)
        return;
    // One insert adds at most one entry, so dropping the oldest restores the limit.
    auto earliest = m_delivered.begin();
    for (auto it = m_delivered.begin(); it != m_delivered.end(); ++it) {
        if (it.value() < earliest.value())
            earliest = it;
    }
    m_delivered.erase(earliest);
}

}  // namespace quillmoor
