#include "app/modules/module_center.h"

#include "app/modules/flights/flights_controller.h"

namespace quillmoor {

ModuleCenter::ModuleCenter(Preferences& defaults, std::optional<QString> supportDirectory)
    : m_defaults(defaults),
      m_supportDirectory(std::move(supportDirectory)),
      m_flights(std::make_unique<FlightsController>(defaults)) {}

ModuleCenter::~ModuleCenter() = default;

void ModuleCenter::startWatchdog() {
    m_watchdog = true;
}

void ModuleCenter::applyEnabled() {}

void ModuleCenter::checkDay(double) {}

void ModuleCenter::stop() {
    m_flights->stop();
    m_watchdog = false;
    m_running = false;
}

}  // namespace quillmoor
