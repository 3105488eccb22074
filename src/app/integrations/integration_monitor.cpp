#include "app/integrations/integration_monitor.h"

namespace quillmoor {

void IntegrationMonitor::refresh(bool resetting) {
    if (resetting)
        m_cards.clear();
    ++m_refreshes;
}

void IntegrationMonitor::updateLoop() {
    m_looping = m_running;
}

void IntegrationMonitor::cancelWork() {
    m_looping = false;
}

}  // namespace quillmoor
