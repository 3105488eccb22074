#include "app/recording/screen_recording_controller.h"

namespace quillmoor {

void ScreenRecordingController::setState(State state) {
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

}  // namespace quillmoor
