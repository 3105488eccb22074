#pragma once

// The day-plan interview held as a spoken conversation: it asks each question (aloud
// when it has a speaker), listens for the answer when a listener is attached or takes
// a typed one, ends a spoken answer after a short quiet, and lets an interpreter turn
// the answers into a plan within a time limit. No audio of its own: the speaker,
// listener and interpreter are handed in, and so are the timers.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "core/foundation/timer_source.h"
#include "core/today/day_plan_interpreter.h"
#include "core/today/day_plan_interview.h"
#include "core/today/day_plan_listener.h"
#include "core/today/day_plan_speaker.h"

namespace quillmoor {

class DayPlanConversation : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DayPlanConversation)

public:
    enum class Phase : quint8 {
        speaking,   // the question is being spoken; an attached listener already runs
        listening,  // a listener runs and a spoken answer is awaited
        waiting,    // a typed answer is awaited; also the state before `begin()`
        thinking,   // the interpreter runs
        finished,
    };

    // The times every creator passes, in seconds.
    static constexpr double defaultSilence = 1.2;
    static constexpr double defaultInterpreterTimeout = 8;
    static constexpr double defaultNoSpeech = 6;

    // Receives the saved draft (none unless saved) and the interview's mode, once.
    using OnFinish = std::function<void(std::optional<DayPlanDraft>, DayPlanMode)>;

    // Without `timers` the waits run on boot-time timers, which count sleep.
    DayPlanConversation(DayPlanInterview interview, std::unique_ptr<DayPlanSpeaker> speaker,
                        std::unique_ptr<DayPlanListener> listener, std::unique_ptr<DayPlanInterpreter> interpreter,
                        double silence = defaultSilence, double interpreterTimeout = defaultInterpreterTimeout,
                        double noSpeech = defaultNoSpeech, std::shared_ptr<TimerSource> timers = nullptr,
                        QObject* parent = nullptr);
    ~DayPlanConversation() override;

    const DayPlanInterview& interview() const { return m_interview; }
    Phase phase() const { return m_phase; }
    const QString& heard() const { return m_heard; }
    double level() const { return m_level; }
    const std::optional<QString>& notice() const { return m_notice; }
    // Answers by voice are on (a listener is attached).
    bool listening() const { return m_listening; }
    // The no-speech time passed in this turn without any words.
    bool nothingHeard() const { return m_nothingHeard; }
    QString question() const { return m_interview.question(); }

    void setOnFinish(OnFinish onFinish) { m_onFinish = std::move(onFinish); }

    void begin();
    void attach(std::unique_ptr<DayPlanListener> listener);
    void detachListener();
    void submit(const QString& text);
    void finishAnswer() { submit(m_heard); }
    void skip();
    void confirm();
    void apply(const DayPlanEdit& edit);
    void cancel();
    void stopAudio() { quiet(); }
    // For self-checks: a fixed state without audio, listener or timers.
    void setDiagnostic(const QStringList& answers, const QString& heard, double level);

Q_SIGNALS:
    // Some observed value really changed.
    void changed();

private:
    void stepRule();
    void ask();
    void listen();
    void spoke(quint64 turn);
    void onEvent(const DayPlanListenerEvent& event, quint64 turn);
    void scheduleSilence();
    void watchForSpeech();
    void quiet();
    void interpret();
    void interpreted(quint64 generation, std::optional<DayPlanDraft> draft);
    void interpreterTimedOut(quint64 generation);
    void resolveThinking(std::optional<DayPlanDraft> draft);
    void endThinking();
    void finish();
    void dropListener();

    template <typename T>
    void set(T& field, T value);
    template <typename Change>
    void changeInterview(Change change);
    void setPhase(Phase phase) { set(m_phase, phase); }

    DayPlanInterview m_interview;
    Phase m_phase = Phase::waiting;
    QString m_heard;
    double m_level = 0;
    std::optional<QString> m_notice;
    bool m_listening = false;
    bool m_nothingHeard = false;
    OnFinish m_onFinish;

    std::unique_ptr<DayPlanSpeaker> m_speaker;
    std::unique_ptr<DayPlanListener> m_listener;
    std::unique_ptr<DayPlanInterpreter> m_interpreter;
    double m_silence;
    double m_interpreterTimeout;
    double m_noSpeech;
    std::shared_ptr<TimerSource> m_timers;

    // Raised by every question and every stop; callbacks of an older turn do nothing.
    quint64 m_turn = 0;
    std::unique_ptr<TimerSource::Pending> m_silenceWait;
    std::unique_ptr<TimerSource::Pending> m_noSpeechWait;
    std::unique_ptr<TimerSource::Pending> m_thinkingWait;
    // Raised by every interpreter step, so a late or cancelled result is dropped.
    quint64 m_thinkingGeneration = 0;
    bool m_thinkingActive = false;
    bool m_interpreterRunning = false;
    bool m_startedDuringSpeech = false;
};

}  // namespace quillmoor
