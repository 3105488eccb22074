#pragma once

// Dictation of replies to agent sessions.

#include <optional>

#include <QtCore/QObject>
#include <QtCore/QString>

namespace quillmoor {

class VoicePromptController : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    bool isListening() const { return m_listening; }
    const QString& transcript() const { return m_transcript; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    void setLastError(std::optional<QString> error) { m_lastError = std::move(error); }

    // Capture starts or ends; reported by the recogniser.
    void setListening(bool listening);
    // The text recognised so far; reported by the recogniser.
    void setTranscript(QString transcript) { m_transcript = std::move(transcript); }
    // Starts dictation on this machine. No on-device recogniser exists here yet, so it
    // fails at once with the controller's own sentence for that case.
    void start();
    // Stops listening, keeping the transcript.
    void stop();
    // Ends capture and recognition.
    void finishSession();

Q_SIGNALS:
    void listeningChanged();

private:
    bool m_listening = false;
    QString m_transcript;
    std::optional<QString> m_lastError;
};

}  // namespace quillmoor
