#include "app/integrations/revenue_cat_monitor.h"

namespace quillmoor {

void RevenueCatMonitor::start() {
    m_running = true;
}

void RevenueCatMonitor::stop() {
    m_running = false;
}

}  // namespace quillmoor
