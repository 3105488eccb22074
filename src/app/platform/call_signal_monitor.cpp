#include "app/platform/call_signal_monitor.h"

#include <atomic>

namespace quillmoor {

namespace {

std::atomic<int> ownCaptureCount{0};

}  // namespace

void CallSignalMonitor::ownCapture(bool running) {
    ownCaptureCount.fetch_add(running ? 1 : -1);
}

int CallSignalMonitor::ownCaptures() {
    return ownCaptureCount.load();
}

CallSignalMonitor& CallSignalMonitor::shared() {
    static CallSignalMonitor monitor;
    return monitor;
}

void CallSignalMonitor::start() {
    m_running = true;
}

}  // namespace quillmoor
