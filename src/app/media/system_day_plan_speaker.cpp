#include "app/media/system_day_plan_speaker.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>

#include "app/media/day_plan_voices.h"

namespace quillmoor {

Q_LOGGING_CATEGORY(lcDayPlanSpeech, "app.quillmoor.DayPlanSpeech")

SystemDayPlanSpeaker::SystemDayPlanSpeaker(const std::optional<QString>& voiceIdentifier, const QString& engine,
                                           QObject* parent)
    : QObject(parent) {
    const QString name = engine.isEmpty() ? DayPlanVoices::preferredEngine() : engine;
    m_engine = name.isEmpty() ? new QTextToSpeech(this) : new QTextToSpeech(name, this);
    if (m_engine->state() == QTextToSpeech::Error)
        qCWarning(lcDayPlanSpeech) << "speech engine" << name << "failed:" << m_engine->errorString();
    if (const auto voice = DayPlanVoices::resolve(*m_engine, voiceIdentifier)) {
        m_engine->setLocale(voice->locale());
        m_engine->setVoice(*voice);
    }
    connect(m_engine, &QTextToSpeech::stateChanged, this, &SystemDayPlanSpeaker::stateChanged);
}

SystemDayPlanSpeaker::~SystemDayPlanSpeaker() {
    m_finished = nullptr;
    m_engine->disconnect(this);
    m_engine->stop(QTextToSpeech::BoundaryHint::Immediate);
}

void SystemDayPlanSpeaker::speak(const QString& text, std::function<void()> finished) {
    stop();
    const quint64 generation = ++m_generation;
    m_finished = std::move(finished);
    m_active = true;
    m_spoke = false;
    if (m_engine->state() == QTextToSpeech::Error) {
        // Nothing will be heard: the text is done, on the next turn of the event loop.
        QPointer<SystemDayPlanSpeaker> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, generation] {
                if (self)
                    self->complete(generation);
            },
            Qt::QueuedConnection);
        return;
    }
    m_engine->say(text);
}

void SystemDayPlanSpeaker::stop() {
    const bool speaking = m_active;
    ++m_generation;
    m_active = false;
    m_spoke = false;
    if (speaking)
        m_engine->stop(QTextToSpeech::BoundaryHint::Immediate);
    if (auto finished = std::exchange(m_finished, nullptr))
        finished();
}

void SystemDayPlanSpeaker::stateChanged(QTextToSpeech::State state) {
    if (!m_active)
        return;
    if (state == QTextToSpeech::Speaking) {
        m_spoke = true;
        return;
    }
    if ((state == QTextToSpeech::Ready && m_spoke) || state == QTextToSpeech::Error)
        complete(m_generation);
}

void SystemDayPlanSpeaker::complete(quint64 generation) {
    if (generation != m_generation || !m_active)
        return;
    m_active = false;
    m_spoke = false;
    if (auto finished = std::exchange(m_finished, nullptr))
        finished();
}

}  // namespace quillmoor
