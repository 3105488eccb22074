#pragma once

// Speaks the day plan's questions through the desktop's speech engine, one text at a
// time. The engine lives on a thread of its own ("qm-plan-speech"):
// connecting to speech-dispatcher may first start it, which takes seconds the main
// thread must not wait. Qt's engine names no utterance in its reports, so each text gets
// a generation number: its completion is the first Ready or Error after the Speaking
// that followed its `say`, and a report that reaches a stopped or replaced text does
// nothing. An engine in Error completes a text at once, as does a machine with no usable
// engine (see DayPlanVoices::preferredEngine), reported as Error with the reason. Called
// on the main thread.

#include <functional>
#include <optional>

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtTextToSpeech/QTextToSpeech>

#include "core/today/day_plan_speaker.h"

class QThread;

namespace quillmoor {

// The engine's side, on the speech thread.
class DayPlanSpeechEngine : public QObject {
    Q_OBJECT

public:
    void open(const QString& engine, const std::optional<QString>& voiceIdentifier);
    void say(const QString& text);
    void stop();

Q_SIGNALS:
    // The engine's state; the first report comes once it is open.
    void stateChanged(QTextToSpeech::State state, const QString& error);

private:
    QTextToSpeech* m_engine = nullptr;
};

class SystemDayPlanSpeaker final : public QObject, public DayPlanSpeaker {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemDayPlanSpeaker)

public:
    // The voice the identifier names when installed, else the best installed one.
    // `engine` empty: the app's preferred engine; flite is never opened.
    explicit SystemDayPlanSpeaker(const std::optional<QString>& voiceIdentifier, const QString& engine = {},
                                  QObject* parent = nullptr);
    ~SystemDayPlanSpeaker() override;

    void speak(const QString& text, std::function<void()> finished) override;
    void stop() override;

    // The engine's last reported state; none until it is open.
    std::optional<QTextToSpeech::State> state() const { return m_state; }
    const QString& error() const { return m_error; }
    // Whether the last text that ended was heard out: the engine spoke it and came back to
    // Ready. False for a text ended by stop(), a replacement or an engine in Error.
    bool lastTextSpoken() const { return m_lastSpoken; }

private:
    void engineState(QTextToSpeech::State state, const QString& error);
    void complete(quint64 generation);

    QThread* m_thread = nullptr;
    DayPlanSpeechEngine* m_engine = nullptr;
    std::optional<QTextToSpeech::State> m_state;
    QString m_error;
    std::function<void()> m_finished;
    quint64 m_generation = 0;
    // The current text's Speaking was seen, so the next Ready or Error ends it.
    bool m_spoke = false;
    bool m_active = false;
    bool m_lastSpoken = false;
};

}  // namespace quillmoor
