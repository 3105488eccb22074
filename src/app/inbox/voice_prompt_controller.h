#pragma once

// Dictation of replies to agent sessions.

#include <optional>

#include <QtCore/QString>

namespace quillmoor {

class VoicePromptController {
public:
    bool isListening() const { return m_listening; }
    const QString& transcript() const { return m_transcript; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    void setLastError(std::optional<QString> error) { m_lastError = std::move(error); }

    // Stops listening, keeping the transcript.
    void stop();
    // Ends capture and recognition.
    void finishSession();

private:
    bool m_listening = false;
    QString m_transcript;
    std::optional<QString> m_lastError;
};

}  // namespace quillmoor
