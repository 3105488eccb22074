#include "app/media/share_state_monitor.h"

namespace quillmoor {

ShareStateMonitor::ShareStateMonitor(Preferences& defaults, ScreenRecordingController& screenRecording,
                                     ModuleCenter& modules, QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_screenRecording(screenRecording),
      m_modules(modules),
      m_state(loadCurtainSetting(defaults)) {}

void ShareStateMonitor::update(const QSet<ShareTrigger>& active, double now) {
    ShareState next = m_state;
    next.update(active, now);
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT changed();
}

void ShareStateMonitor::reveal(CurtainPane pane) {
    ShareState next = m_state;
    next.reveal(pane);
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT changed();
}

}  // namespace quillmoor
