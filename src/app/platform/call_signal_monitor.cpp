#include "app/platform/call_signal_monitor.h"

namespace quillmoor {

CallSignalMonitor& CallSignalMonitor::shared() {
    static CallSignalMonitor monitor;
    return monitor;
}

void CallSignalMonitor::start() {
    m_running = true;
}

}  // namespace quillmoor
