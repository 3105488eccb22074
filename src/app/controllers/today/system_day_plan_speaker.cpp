/*
 * Turns the state reports of a speech engine on a worker thread into one completion callback per
 * text. A text goes out as a queued call to the worker; the engine's states come back through
 * stateChanged to engineState, which decides when the text is over. The generation number,
 * m_active and m_finished stay on the speaker's thread, and the worker touches only its own
 * engine. The constructor queues the opening first, so each later say or stop runs after it.
 */
#include "app/controllers/today/system_day_plan_speaker.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QThread>

#include "app/controllers/today/day_plan_voices.h"
#include "app/platform/thread_names.h"

namespace quillmoor {

Q_LOGGING_CATEGORY(lcDayPlanSpeech, "app.quillmoor.DayPlanSpeech")

// ---------------------------------------------------------------- speech thread

void DayPlanSpeechEngine::open(const QString& engine, const std::optional<QString>& voiceIdentifier) {
    const QStringList installed = QTextToSpeech::availableEngines();
    const QString name = engine.isEmpty() ? DayPlanVoices::preferredEngine(installed) : engine;
    // No usable engine (none, or flite only, which is never opened): every text ends at
    // once, with the reason the settings show.
    if (name.isEmpty() || name != DayPlanVoices::preferredEngine({name})) {
        // With no engine chosen the reason is judged from the whole installed list, with a named
        // one refused from that name alone.
        const QString reason = DayPlanVoices::unavailableReason(name.isEmpty() ? installed : QStringList{name});
        qCWarning(lcDayPlanSpeech).noquote() << reason;
        Q_EMIT stateChanged(QTextToSpeech::Error, reason);
        return;
    }
    // Created here, not in a constructor, so that the QTextToSpeech belongs to the speech thread.
    m_engine = new QTextToSpeech(name, this);
    if (m_engine->state() == QTextToSpeech::Error) {
        qCWarning(lcDayPlanSpeech) << "speech engine" << name << "failed:" << m_engine->errorString();
    } else if (const auto voice = DayPlanVoices::resolve(*m_engine, voiceIdentifier)) {
        m_engine->setLocale(voice->locale());
        m_engine->setVoice(*voice);
    }
    connect(m_engine, &QTextToSpeech::stateChanged, this,
            [this](QTextToSpeech::State state) { Q_EMIT stateChanged(state, m_engine->errorString()); });
    // States entered before the connection above were not relayed, so the current one is sent by
    // hand.
    Q_EMIT stateChanged(m_engine->state(), m_engine->errorString());
}

void DayPlanSpeechEngine::say(const QString& text) {
    // Null when open found no usable engine; the Error it reported ends the waiting text.
    if (m_engine)
        m_engine->say(text);
}

void DayPlanSpeechEngine::stop() {
    if (m_engine)
        m_engine->stop(QTextToSpeech::BoundaryHint::Immediate);
}

// ---------------------------------------------------------------- speaker

SystemDayPlanSpeaker::SystemDayPlanSpeaker(const std::optional<QString>& voiceIdentifier, const QString& engine,
                                           QObject* parent)
    : QObject(parent) {
    m_thread = new QThread(this);
    nameThread(m_thread, ThreadName::dayPlanSpeech);
    // Without a parent, because moveToThread refuses an object that has one.
    m_engine = new DayPlanSpeechEngine;
    m_engine->moveToThread(m_thread);
    connect(m_engine, &DayPlanSpeechEngine::stateChanged, this, &SystemDayPlanSpeaker::engineState);
    m_thread->start();
    QMetaObject::invokeMethod(
        m_engine, [worker = m_engine, engine, voiceIdentifier] { worker->open(engine, voiceIdentifier); },
        Qt::QueuedConnection);
}

SystemDayPlanSpeaker::~SystemDayPlanSpeaker() {
    // Dropped without being called: destroying the speaker reports no completion.
    m_finished = nullptr;
    m_engine->disconnect(this);
    QMetaObject::invokeMethod(m_engine, &DayPlanSpeechEngine::stop, Qt::QueuedConnection);
    m_engine->deleteLater();
    m_thread->quit();
    // Quitting waits a bounded time only; an engine still connecting cleans up after
    // itself when its thread ends.
    if (!m_thread->wait(3000)) {
        // Destroying a running QThread aborts the program, so it is taken out of this object's
        // children first.
        m_thread->setParent(nullptr);
        connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    }
}

void SystemDayPlanSpeaker::speak(const QString& text, std::function<void()> finished) {
    // The replaced text's callback runs in here, before the new one is stored.
    stop();
    const quint64 generation = ++m_generation;
    m_finished = std::move(finished);
    m_active = true;
    m_spoke = false;
    // Before the engine is open m_state is empty, which does not equal Error, so the text queues
    // up behind the opening.
    if (m_state == QTextToSpeech::Error) {
        // Nothing will be heard: the text is done, on the next turn of the event loop.
        QPointer<SystemDayPlanSpeaker> self(this);
        // Queued so that `finished` does not run inside speak. On a new speaker the first text
        // gets generation 2; a stop makes it 3, and complete(2) then does nothing.
        QMetaObject::invokeMethod(
            this,
            [self, generation] {
                if (self)
                    self->complete(generation);
            },
            Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(m_engine, [worker = m_engine, text] { worker->say(text); }, Qt::QueuedConnection);
}

void SystemDayPlanSpeaker::stop() {
    const bool speaking = m_active;
    ++m_generation;
    if (speaking)
        m_lastSpoken = false;
    m_active = false;
    m_spoke = false;
    if (speaking)
        QMetaObject::invokeMethod(m_engine, &DayPlanSpeechEngine::stop, Qt::QueuedConnection);
    // Emptied before the call, so a callback that calls speak or stop cannot be run twice.
    if (auto finished = std::exchange(m_finished, nullptr))
        finished();
}

void SystemDayPlanSpeaker::engineState(QTextToSpeech::State state, const QString& error) {
    m_state = state;
    if (state == QTextToSpeech::Error)
        m_error = error;
    if (!m_active)
        return;
    if (state == QTextToSpeech::Speaking) {
        m_spoke = true;
        return;
    }
    // A Ready without a Speaking may stem from stopping the previous text, so it is passed over.
    // Error needs no Speaking, or a text that failed to start would not finish.
    if ((state == QTextToSpeech::Ready && m_spoke) || state == QTextToSpeech::Error)
        complete(m_generation);
}

void SystemDayPlanSpeaker::complete(quint64 generation) {
    // Completing leaves the generation as it is, so m_active turns away a second completion of the
    // same text.
    if (generation != m_generation || !m_active)
        return;
    m_lastSpoken = m_spoke && m_state == QTextToSpeech::Ready;
    m_active = false;
    m_spoke = false;
    if (auto finished = std::exchange(m_finished, nullptr))
        finished();
}

}  // namespace quillmoor

#include "moc_system_day_plan_speaker.cpp"
