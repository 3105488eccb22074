#pragma once

// Decides, for each new battery reading, whether something worth telling happened: the
// computer was plugged in or unplugged, or its charge reached a low threshold not yet
// announced in this discharge.

#include <array>
#include <optional>

#include <QtCore/QSet>

#include "core/devices/mac_battery_reading.h"

namespace quillmoor {

class MacBatteryPolicy {
public:
    // The low thresholds, percent.
    static constexpr std::array<int, 2> thresholds{20, 10};

    struct Event {
        enum class Kind : quint8 { pluggedIn, unplugged, low };

        Kind kind;
        MacBatteryReading reading;
        // The threshold reached; 0 for the plug events.
        int threshold = 0;

        static Event pluggedIn(MacBatteryReading reading) { return {Kind::pluggedIn, std::move(reading)}; }
        static Event unplugged(MacBatteryReading reading) { return {Kind::unplugged, std::move(reading)}; }
        static Event low(int threshold, MacBatteryReading reading) { return {Kind::low, std::move(reading), threshold}; }

        bool operator==(const Event&) const = default;
    };

    // Takes the newest reading, none when no battery is seen, in the order the readings
    // were taken; at most one event per reading, a plug change before a low level.
    std::optional<Event> update(const std::optional<MacBatteryReading>& reading);

    // The reading given to the previous update.
    const std::optional<MacBatteryReading>& last() const { return m_last; }
    // The thresholds that count as announced in the current discharge.
    const QSet<int>& announced() const { return m_announced; }

    bool operator==(const MacBatteryPolicy&) const = default;

private:
    std::optional<MacBatteryReading> m_last;
    QSet<int> m_announced;
};

}  // namespace quillmoor
