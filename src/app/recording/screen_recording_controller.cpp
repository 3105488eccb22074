#include "app/recording/screen_recording_controller.h"

namespace quillmoor {

void ScreenRecordingController::setState(ScreenRecordingState state) {
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

void ScreenRecordingController::toggle() {
    Q_EMIT toggleRequested();
}

void ScreenRecordingController::setTimelapse(std::optional<TimelapseProgress> progress) {
    if (progress == m_timelapse)
        return;
    m_timelapse = std::move(progress);
    Q_EMIT stateChanged();
}

}  // namespace quillmoor
