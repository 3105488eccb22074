#include "app/inbox/voice_prompt_controller.h"

namespace quillmoor {

void VoicePromptController::stop() {
    m_listening = false;
}

void VoicePromptController::finishSession() {
    m_listening = false;
}

}  // namespace quillmoor
