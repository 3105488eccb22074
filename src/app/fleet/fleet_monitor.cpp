#include "app/fleet/fleet_monitor.h"

namespace quillmoor {

void FleetMonitor::start() {
    m_running = true;
}

void FleetMonitor::stop() {
    m_running = false;
}

}  // namespace quillmoor
