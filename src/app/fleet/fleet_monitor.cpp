#include "app/fleet/fleet_monitor.h"

namespace quillmoor {

void FleetMonitor::start() {
    m_running = true;
}

void FleetMonitor::stop() {
    m_running = false;
}

void FleetMonitor::refresh() {
    if (m_refreshing || !m_sampler)
        return;
    m_refreshing = true;
    m_sampler([this](QList<FleetMachine> machines) {
        m_refreshing = false;
        setMachines(std::move(machines));
    });
}

}  // namespace quillmoor
