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

}  // namespace quillmoor
