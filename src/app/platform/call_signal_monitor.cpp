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
    if (m_running)
        return;
    m_running = true;
    // Nothing is listened to yet, so a running monitor knows of no call.
    setState(false);
}

void CallSignalMonitor::setState(std::optional<bool> state) {
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

}  // namespace quillmoor
