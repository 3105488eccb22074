#pragma once

// Watches the machine's battery while the module settings show the battery reading.

#include <functional>
#include <optional>

#include "core/media/mac_battery_policy.h"
#include "core/media/mac_battery_reading.h"

namespace quillmoor {

class MacBatteryMonitor {
public:
    MacBatteryMonitor() = default;
    MacBatteryMonitor(const MacBatteryMonitor&) = delete;
    MacBatteryMonitor& operator=(const MacBatteryMonitor&) = delete;

    void start() { m_running = true; }
    // Forgets the reading and the policy's memory.
    void stop() {
        m_running = false;
        m_reading.reset();
        m_policy = MacBatteryPolicy();
    }
    bool running() const { return m_running; }
    const std::optional<MacBatteryReading>& reading() const { return m_reading; }

    // A new reading while running: the policy's event, if any, goes to `onEvent`.
    void receive(std::optional<MacBatteryReading> reading) {
        if (!m_running)
            return;
        m_reading = std::move(reading);
        if (const auto event = m_policy.update(m_reading); event && onEvent)
            onEvent(*event);
    }

    std::function<void(const MacBatteryPolicy::Event&)> onEvent;

private:
    MacBatteryPolicy m_policy;
    std::optional<MacBatteryReading> m_reading;
    bool m_running = false;
};

}  // namespace quillmoor
