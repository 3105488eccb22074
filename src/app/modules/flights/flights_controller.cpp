#include "app/modules/flights/flights_controller.h"

namespace quillmoor {

void FlightsController::start() {
    m_enabled = true;
    updateDemand();
}

void FlightsController::stop() {
    m_enabled = false;
    m_speaking = false;
    m_reading = FlightsReading();
    updateDemand();
}

void FlightsController::audioPriorityChanged() {
    if (audioBusy && audioBusy(false))
        m_speaking = false;
}

void FlightsController::updateDemand() {
    m_fetching = m_enabled && (m_mcpDemand || m_visible);
}

}  // namespace quillmoor
