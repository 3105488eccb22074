#pragma once

// Speaks the day plan's questions through the desktop's speech engine, one text at a
// time. Qt's engine names no utterance in its reports, so each text gets a generation
// number: its completion is the first Ready or Error after the Speaking that followed
// its `say`, and a report that reaches a stopped or replaced text does nothing. An
// engine in Error completes a text at once. Main thread only.

#include <functional>
#include <optional>

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtTextToSpeech/QTextToSpeech>

#include "core/productivity/day_plan_speaker.h"

namespace quillmoor {

class SystemDayPlanSpeaker final : public QObject, public DayPlanSpeaker {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemDayPlanSpeaker)

public:
    // The voice the identifier names when installed, else the best installed one.
    // `engine` empty: the app's preferred engine.
    explicit SystemDayPlanSpeaker(const std::optional<QString>& voiceIdentifier, const QString& engine = {},
                                  QObject* parent = nullptr);
    ~SystemDayPlanSpeaker() override;

    void speak(const QString& text, std::function<void()> finished) override;
    void stop() override;

    QTextToSpeech& engine() { return *m_engine; }

private:
    void stateChanged(QTextToSpeech::State state);
    void complete(quint64 generation);

    QTextToSpeech* m_engine = nullptr;
    std::function<void()> m_finished;
    quint64 m_generation = 0;
    // The current text's Speaking was seen, so the next Ready or Error ends it.
    bool m_spoke = false;
    bool m_active = false;
};

}  // namespace quillmoor
