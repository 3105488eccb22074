#pragma once

// The Flights module's controller: whether it is on, its current nearby-aircraft
// reading, and the demand for board fetching (the MCP demand flag among it).

#include <functional>

#include "app/crown/module_notice.h"
#include "core/feeds/flights_reading.h"
#include "core/foundation/preferences.h"

namespace quillmoor {

class FlightsController {
public:
    explicit FlightsController(Preferences& defaults) : m_defaults(defaults) {}

    bool enabled() const { return m_enabled; }
    const FlightsReading& reading() const { return m_reading; }
    void setReading(FlightsReading reading) { m_reading = std::move(reading); }

    void start();
    void stop();

    // Known place and a live reading: only then may the module be turned on.
    bool canEnable() const { return m_place && m_reading.status == FlightsReading::Status::live; }
    bool hasPlace() const { return m_place; }
    void setHasPlace(bool known) { m_place = known; }
    // The Flights pane shows.
    bool visible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }

    std::function<void(const ModuleNotice&)> onNotice;

    bool mcpDemand() const { return m_mcpDemand; }
    void setMcpDemand(bool demand) { m_mcpDemand = demand; }
    // Re-evaluates whether board fetching is wanted.
    void updateDemand();
    bool fetching() const { return m_fetching; }

    // Answers whether speaking now would disturb; the argument tells whether the
    // call-out is automatic.
    std::function<bool(bool automatic)> audioBusy;
    // Another part of the app may have taken the audio: spoken call-outs stop while
    // it holds it.
    void audioPriorityChanged();
    bool speaking() const { return m_speaking; }
    void setSpeaking(bool speaking) { m_speaking = speaking; }

private:
    Preferences& m_defaults;
    FlightsReading m_reading;
    bool m_enabled = false;
    bool m_mcpDemand = false;
    bool m_fetching = false;
    bool m_speaking = false;
    bool m_place = false;
    bool m_visible = false;
};

}  // namespace quillmoor
