/*
 * Turns a run of battery readings into plug and low-charge events by comparing each with the one
 * before. A set of announced thresholds, reset at a plug change or a gap in the readings, keeps a
 * low level from being reported twice.
 */
#include "core/devices/mac_battery_policy.h"

#include <utility>

namespace quillmoor {
namespace {

// The thresholds at or above a level: those already reached.
QSet<int> reached(int percent) {
    QSet<int> result;
    for (int threshold : MacBatteryPolicy::thresholds) {
        if (threshold >= percent)
            result.insert(threshold);
    }
    return result;
}

}  // namespace

std::optional<MacBatteryPolicy::Event> MacBatteryPolicy::update(const std::optional<MacBatteryReading>& reading) {
    const std::optional<MacBatteryReading> previous = std::exchange(m_last, reading);
    // After a gap the next reading counts as a first one, so it sets the baseline without an
    // event.
    if (!reading) {
        m_announced.clear();
        return std::nullopt;
    }
    if (!previous) {
        // Levels already passed are not announced later in this discharge.
        m_announced = reading->pluggedIn() ? QSet<int>() : reached(reading->percent());
        return std::nullopt;
    }
    if (reading->pluggedIn() != previous->pluggedIn()) {
        if (reading->pluggedIn()) {
            m_announced.clear();
            return Event::pluggedIn(*reading);
        }
        // Unplugging at 15 marks 20 as announced, so the next low event comes at 10.
        m_announced = reached(reading->percent());
        return Event::unplugged(*reading);
    }
    if (reading->pluggedIn())
        return std::nullopt;
    const QSet<int> now = reached(reading->percent());
    std::optional<int> lowest;
    for (int threshold : now) {
        if (!m_announced.contains(threshold) && (!lowest || threshold < *lowest))
            lowest = threshold;
    }
    if (!lowest)
        return std::nullopt;
    // A drop from 25 to 9 reports only 10 but marks both thresholds, so 20 does not follow later.
    m_announced.unite(now);
    return Event::low(*lowest, *reading);
}

}  // namespace quillmoor
