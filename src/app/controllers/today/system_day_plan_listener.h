#pragma once

// Hears the day plan's spoken answers on this computer: the dictation's microphone
// capture and recognizer, on a thread of its own ("qm-plan-capture"). One
// session at a time; each carries a session number, and whatever arrives for an older
// session is dropped, so a stopped or restarted listener never hears from it. Nothing
// leaves the computer.

#include <memory>

#include <QtCore/QLocale>
#include <QtCore/QObject>

#include "app/controllers/inbox/voice_prompt_controller.h"
#include "core/today/day_plan_listener.h"

class QThread;

namespace quillmoor {

class SystemDayPlanListener final : public QObject, public DayPlanListener {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemDayPlanListener)

public:
    // Transcripts are cut to this length before they are passed on.
    static constexpr qsizetype maximumTranscript = 2000;

    explicit SystemDayPlanListener(VoiceCapture::DecoderFactory factory = &SpeechDecoder::create,
                                   VoiceCapture::InputSource input = {}, QObject* parent = nullptr);
    ~SystemDayPlanListener() override;

    void start(Events events) override;
    void stop() override;

    // This desktop has no per-app permission for speech or the microphone: none.
    static std::optional<QString> requestPermission() { return std::nullopt; }
    // Whether an on-device model exists for the locale's language.
    static bool recognitionAvailable(const QLocale& locale);

    quint64 session() const { return m_session; }

private:
    void ensureCapture();
    void prepared(quint64 session, std::optional<SpeechDecoder::Failure> failure);
    void started(quint64 session, const QString& error);
    void recognized(quint64 session, const QString& text, bool final);
    void deliver(quint64 session, const DayPlanListenerEvent& event);

    VoiceCapture::DecoderFactory m_factory;
    VoiceCapture::InputSource m_input;
    QThread* m_thread = nullptr;
    VoiceCapture* m_capture = nullptr;
    Events m_events;
    quint64 m_session = 0;
    // The session whose start already reported a missing input.
    quint64 m_inputMissing = 0;
};

}  // namespace quillmoor
