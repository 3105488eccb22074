#pragma once

// Dictation of replies to agent sessions, on this computer only: one session at a time,
// at most 45 seconds of listening, the recognised words published as a draft the user
// reviews. VoiceCapture owns the microphone and the recognizer on a worker thread of
// its own ("qm-voice"); every answer it sends back carries the session it
// belongs to, so a late answer of an ended session never touches a newer one.

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QLocale>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtMultimedia/QAudioDevice>

#include "app/controllers/inbox/level_meter.h"
#include "app/platform/speech_decoder.h"
#include "core/foundation/timer_source.h"

class QAudioSource;
class QIODevice;
class QThread;

namespace quillmoor {

// Lives on the voice thread; driven through queued calls.
class VoiceCapture : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VoiceCapture)

public:
    using DecoderFactory =
        std::function<std::expected<std::unique_ptr<SpeechDecoder>, SpeechDecoder::Failure>(const QLocale&)>;
    // The input to listen on, asked at each start on the voice thread; empty: the
    // system's default input. Qt learns the sound server's inputs once per process, so
    // tests give their own.
    using InputSource = std::function<QAudioDevice()>;
    // Samples handed to the recognizer at a time.
    static constexpr qsizetype framesPerBuffer = 1024;

    explicit VoiceCapture(DecoderFactory factory, InputSource input = {});
    ~VoiceCapture() override;

    // Loads the recognizer for the session.
    void prepare(quint64 session, const QLocale& locale);
    // Starts the microphone feeding the recognizer.
    void start(quint64 session);
    // Stops the microphone and lets the recognizer deliver its final text.
    void endAudio(quint64 session);
    // Stops the microphone and drops the recognizer; nothing more is delivered.
    void stop();
    // Ends a capture living on `thread` and the thread itself, waiting a bounded time:
    // a thread still loading a model deletes itself when it finishes.
    static void endOnThread(VoiceCapture* capture, QThread* thread);

Q_SIGNALS:
    void prepared(quint64 session, std::optional<SpeechDecoder::Failure> failure);
    // An empty error: the microphone runs.
    void started(quint64 session, const QString& error);
    void recognized(quint64 session, const QString& text, bool final);
    // The microphone failed while it ran.
    void failed(quint64 session, const QString& error);
    // The start found no usable input; `started` with its sentence follows.
    void inputMissing(quint64 session);
    // The input level, 0...1, at most once per 80 ms.
    void inputLevel(quint64 session, double level);

private:
    void readAudio();
    void decode(bool all);
    void closeSource();

    DecoderFactory m_factory;
    InputSource m_inputSource;
    std::unique_ptr<SpeechDecoder> m_decoder;
    QAudioSource* m_source = nullptr;
    QIODevice* m_input = nullptr;
    QByteArray m_pending;
    quint64 m_session = 0;
    LevelMeter m_meter;
};

class VoicePromptController : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VoicePromptController)

public:
    static constexpr qsizetype maximumTranscript = 12000;

    // `timers` hold the listening cap and the grace after a stop; precise Qt timers when
    // empty, so a test moves them itself.
    explicit VoicePromptController(std::shared_ptr<TimerSource> timers = {}, QObject* parent = nullptr);
    // With another recognizer (tests).
    explicit VoicePromptController(VoiceCapture::DecoderFactory factory, std::shared_ptr<TimerSource> timers = {},
                                   QObject* parent = nullptr);
    ~VoicePromptController() override;

    const QString& transcript() const { return m_transcript; }
    void setTranscript(QString transcript);
    bool isListening() const { return m_listening; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    void setLastError(std::optional<QString> error);
    const QString& availabilityDescription() const { return m_availability; }
    // A session exists: from start() until it is finished or failed.
    bool hasSession() const { return m_session.has_value(); }
    // Shows the listening state without a microphone (self-check renders and tests).
    void setListening(bool listening);

    // Begins a session unless one exists; failures land in lastError().
    void start();
    // Ends listening and lets the recognizer finish for a short grace period.
    void stop();
    // Ends the session at once, keeping the transcript.
    void finishSession();

    // How long a session may listen, and how long a stopped one may still deliver its
    // final text.
    std::chrono::milliseconds listenLimit{45000};
    std::chrono::milliseconds finishGrace{2000};
    // Where the microphone comes from; set before the first start.
    VoiceCapture::InputSource inputSource;

Q_SIGNALS:
    void listeningChanged();
    // Any observed value changed.
    void changed();

private:
    void ensureCapture();
    void prepared(quint64 session, std::optional<SpeechDecoder::Failure> failure);
    void started(quint64 session, const QString& error);
    void recognized(quint64 session, const QString& text, bool final);
    void captureFailed(quint64 session, const QString& error);
    void fail(const QString& message, quint64 session);
    void setAvailability(const QString& text);
    bool current(quint64 session) const { return m_session == session; }
    void arm(std::chrono::milliseconds wait);
    void deadlinePassed();

    VoiceCapture::DecoderFactory m_factory;
    QString m_transcript;
    bool m_listening = false;
    std::optional<QString> m_lastError;
    QString m_availability;
    QThread* m_thread = nullptr;
    VoiceCapture* m_capture = nullptr;
    std::shared_ptr<TimerSource> m_timers;
    // The 45 s cap while listening, then the grace period after a stop.
    std::unique_ptr<TimerSource::Pending> m_deadline;
    std::optional<quint64> m_session;
    quint64 m_sessions = 0;
    bool m_recognizing = false;
};

}  // namespace quillmoor
