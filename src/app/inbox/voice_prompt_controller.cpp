#include "app/inbox/voice_prompt_controller.h"

#include <QtCore/QCoreApplication>

namespace quillmoor {

void VoicePromptController::setListening(bool listening) {
    if (listening == m_listening)
        return;
    m_listening = listening;
    Q_EMIT listeningChanged();
}

void VoicePromptController::start() {
    finishSession();
    m_lastError = QCoreApplication::translate(
        "Quillmoor",
        "On-device dictation is unavailable for your current language. Voice prompts don’t use cloud recognition.");
}

void VoicePromptController::stop() {
    setListening(false);
}

void VoicePromptController::finishSession() {
    setListening(false);
}

}  // namespace quillmoor
