#include "app/inbox/voice_prompt_controller.h"

namespace quillmoor {

void VoicePromptController::setListening(bool listening) {
    if (listening == m_listening)
        return;
    m_listening = listening;
    Q_EMIT listeningChanged();
}

void VoicePromptController::stop() {
    setListening(false);
}

void VoicePromptController::finishSession() {
    setListening(false);
}

}  // namespace quillmoor
