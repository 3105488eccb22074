#include "app/modules/audio/audio_device_controller.h"

namespace quillmoor {

void AudioDeviceController::setInputMuted(bool muted) {
    if (muted == m_inputMuted)
        return;
    m_inputMuted = muted;
    Q_EMIT changed();
}

}  // namespace quillmoor
