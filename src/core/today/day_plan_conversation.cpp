/*
 * Runs the spoken or typed interview that plans a day. ask() speaks a question and starts the
 * listener; heard words wait for a silence, go through submit() into the interview, and stepRule()
 * picks the next move: another question, the interpreter or the end. Callbacks from the speaker,
 * listener and timers carry the turn number, and those of the interpreter a generation number, so
 * late ones are ignored. Each callback also holds a QPointer, because it may arrive after this
 * object is gone.
 */
#include "core/today/day_plan_conversation.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QPointer>

#include "core/foundation/boot_timer.h"
#include "core/today/day_plan_echo.h"
#include "core/today/day_plan_text.h"

namespace quillmoor {

// Speaker, listener and interpreter may each be null, and null timers are replaced by a
// BootTimerSource. m_listening tests the parameter that m_listener moves from, so it has to be
// declared before m_listener.
DayPlanConversation::DayPlanConversation(DayPlanInterview interview, std::unique_ptr<DayPlanSpeaker> speaker,
                                         std::unique_ptr<DayPlanListener> listener,
                                         std::unique_ptr<DayPlanInterpreter> interpreter, double silence,
                                         double interpreterTimeout, double noSpeech,
                                         std::shared_ptr<TimerSource> timers, QObject* parent)
    : QObject(parent),
      m_interview(std::move(interview)),
      m_listening(listener != nullptr),
      m_speaker(std::move(speaker)),
      m_listener(std::move(listener)),
      m_interpreter(std::move(interpreter)),
      m_silence(silence),
      m_interpreterTimeout(interpreterTimeout),
      m_noSpeech(noSpeech),
      m_timers(timers ? std::move(timers) : std::make_shared<BootTimerSource>()) {}

DayPlanConversation::~DayPlanConversation() = default;

// Stores a value and emits changed() only if it differs. The field is written first, so a slot
// reads the new value.
template <typename T>
void DayPlanConversation::set(T& field, T value) {
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT changed();
}

// Edits a copy of the interview, so several calls inside one change emit changed() at most once,
// and a change without effect emits nothing.
template <typename Change>
void DayPlanConversation::changeInterview(Change change) {
    DayPlanInterview next = m_interview;
    change(next);
    set(m_interview, std::move(next));
}

void DayPlanConversation::begin() {
    if (m_phase == Phase::finished)
        return;
    ask();
}

void DayPlanConversation::attach(std::unique_ptr<DayPlanListener> listener) {
    if (m_phase == Phase::finished || !listener)
        return;
    dropListener();
    m_listener = std::move(listener);
    set(m_listening, true);
    set(m_notice, std::optional<QString>());
    // A question that is still open gets the new listener at once. During thinking it stays idle
    // until the next ask() starts it.
    if (m_phase == Phase::waiting || m_phase == Phase::speaking)
        listen();
}

void DayPlanConversation::detachListener() {
    dropListener();
    set(m_listening, false);
    set(m_level, 0.0);
    m_noSpeechWait.reset();
    set(m_nothingHeard, false);
    // The question stays open for a typed answer. Leaving the listening phase also holds back a
    // pending silence wait, whose callback submits only in that phase.
    if (m_phase == Phase::listening)
        setPhase(Phase::waiting);
}

void DayPlanConversation::submit(const QString& text) {
    const QString answer = day_plan_text::trimmed(text, day_plan_text::isBlank);
    if (answer.isEmpty() || m_phase == Phase::finished || m_phase == Phase::thinking)
        return;
    // Ends the current turn before the interview changes, so no late word or timer of the old
    // question can answer the new one.
    quiet();
    changeInterview([&](DayPlanInterview& interview) { interview.answer(answer); });
    stepRule();
}

void DayPlanConversation::skip() {
    if (m_phase == Phase::finished || m_phase == Phase::thinking)
        return;
    quiet();
    changeInterview([](DayPlanInterview& interview) { interview.skip(); });
    stepRule();
}

// Unlike submit() and skip(), this is accepted during thinking: quiet() then cancels the
// interpreter first.
void DayPlanConversation::confirm() {
    if (m_phase == Phase::finished)
        return;
    quiet();
    changeInterview([](DayPlanInterview& interview) { interview.confirm(); });
    stepRule();
}

void DayPlanConversation::apply(const DayPlanEdit& edit) {
    if (m_phase == Phase::finished)
        return;
    changeInterview([&](DayPlanInterview& interview) { interview.apply(edit); });
    // Most edits leave the running turn alone. When the interview stands at the main thing after
    // the edit, its question is asked afresh.
    if (m_interview.step() == DayPlanInterview::Step::mainThing) {
        quiet();
        ask();
    }
}

void DayPlanConversation::cancel() {
    if (m_phase == Phase::finished)
        return;
    quiet();
    changeInterview([](DayPlanInterview& interview) { interview.cancel(); });
    finish();
}

// Puts the conversation straight into a listening state: no question is spoken, no listener
// started and no wait set.
void DayPlanConversation::setDiagnostic(const QStringList& answers, const QString& heard, double level) {
    changeInterview([&](DayPlanInterview& interview) {
        for (const QString& answer : answers)
            interview.answer(answer);
    });
    set(m_heard, heard);
    set(m_level, level);
    setPhase(Phase::listening);
    set(m_listening, true);
}

void DayPlanConversation::stepRule() {
    switch (m_interview.step()) {
    case DayPlanInterview::Step::saved:
    case DayPlanInterview::Step::cancelled:
        finish();
        return;
    case DayPlanInterview::Step::thinking:
        interpret();
        return;
    default:
        ask();
        return;
    }
}

void DayPlanConversation::ask() {
    // From here on, callbacks that captured an earlier turn are stale.
    ++m_turn;
    set(m_heard, QString());
    m_startedDuringSpeech = false;
    if (m_speaker) {
        // The phase has to be set before speak(), because spoke() ignores a report that arrives in
        // any other phase.
        setPhase(Phase::speaking);
        m_speaker->speak(question(), [self = QPointer(this), turn = m_turn] {
            if (self)
                self->spoke(turn);
        });
    } else {
        setPhase(Phase::waiting);
    }
    // Listening starts while the question is still being spoken, which lets the user talk over it.
    listen();
}

void DayPlanConversation::listen() {
    if (!m_listener)
        return;
    m_listener->start([self = QPointer(this), turn = m_turn](const DayPlanListenerEvent& event) {
        if (self)
            self->onEvent(event, turn);
    });
    // While the question is spoken, the no-speech wait starts only when the speech ends.
    if (m_phase == Phase::speaking)
        return;
    setPhase(Phase::listening);
    watchForSpeech();
}

void DayPlanConversation::spoke(quint64 turn) {
    // An interruption may have moved the phase to listening already; the end of speech then
    // changes nothing.
    if (turn != m_turn || m_phase != Phase::speaking)
        return;
    setPhase(m_listener ? Phase::listening : Phase::waiting);
    if (!m_heard.isEmpty())
        scheduleSilence();
    else
        watchForSpeech();
}

void DayPlanConversation::onEvent(const DayPlanListenerEvent& event, quint64 turn) {
    if (turn != m_turn || (m_phase != Phase::speaking && m_phase != Phase::listening))
        return;
    switch (event.kind) {
    // A level that is not a number becomes 1. Kept as it is, it would never equal itself, and
    // set() would emit changed() on every such event.
    case DayPlanListenerEvent::Kind::level:
        set(m_level, std::isnan(event.level) ? 1.0 : std::clamp(event.level, 0.0, 1.0));
        return;
    case DayPlanListenerEvent::Kind::failed:
        // The interview goes on without a voice. If the question is still being spoken, the phase
        // stays until spoke() finds no listener and moves to waiting.
        dropListener();
        set(m_listening, false);
        set(m_notice, std::optional(event.text));
        if (m_phase == Phase::listening)
            setPhase(Phase::waiting);
        return;
    case DayPlanListenerEvent::Kind::partial: {
        // Once words begin during the question, echo stripping stays on for the whole turn. Each
        // partial replaces the heard text, so a later one can still contain the question.
        if (m_heard.isEmpty() && m_phase == Phase::speaking)
            m_startedDuringSpeech = true;
        const QString text = m_startedDuringSpeech ? DayPlanEcho::strip(event.text, question()) : event.text;
        // An echo of the question alone neither interrupts the speaker nor counts.
        if (text.isEmpty() || text == m_heard)
            return;
        if (m_phase == Phase::speaking) {
            // The user talks over the question. A speaker may report the end from
            // inside stop(), which already moves the phase on.
            if (m_speaker)
                m_speaker->stop();
            if (m_phase != Phase::listening)
                setPhase(Phase::listening);
        }
        set(m_heard, text);
        // This has to follow stop(): a speaker that reports its end from inside that call makes
        // spoke() start a no-speech wait while m_heard is still empty.
        m_noSpeechWait.reset();
        set(m_nothingHeard, false);
        scheduleSilence();
        return;
    }
    }
}

// Each new wording replaces the wait, so the answer goes out one full silence after the last
// change. With m_silence at 2 and new words at 0 and 1, it is submitted at 3. A repeated partial
// returns earlier and does not extend the wait.
void DayPlanConversation::scheduleSilence() {
    m_silenceWait = m_timers->after(m_silence, [self = QPointer(this), turn = m_turn] {
        if (!self || turn != self->m_turn || self->m_phase != Phase::listening || self->m_heard.isEmpty())
            return;
        self->submit(self->m_heard);
    });
}

void DayPlanConversation::watchForSpeech() {
    m_noSpeechWait = m_timers->after(m_noSpeech, [self = QPointer(this), turn = m_turn] {
        if (!self || turn != self->m_turn || self->m_phase != Phase::listening || !self->m_heard.isEmpty())
            return;
        // Only raises a flag. The listener keeps running, and the next words clear it.
        self->set(self->m_nothingHeard, true);
    });
}

void DayPlanConversation::quiet() {
    // The turn moves on before anything is stopped, so a speaker or listener that reports from
    // inside stop() is already stale and cannot change the phase.
    ++m_turn;
    m_silenceWait.reset();
    m_noSpeechWait.reset();
    set(m_nothingHeard, false);
    endThinking();
    if (m_speaker)
        m_speaker->stop();
    if (m_listener)
        m_listener->stop();
    set(m_level, 0.0);
}

void DayPlanConversation::interpret() {
    // resolveThinking() drops the result in any other phase, so this comes before the interpreter
    // can answer.
    setPhase(Phase::thinking);
    endThinking();
    const quint64 generation = ++m_thinkingGeneration;
    m_thinkingActive = true;
    if (!m_interpreter) {
        // Without an interpreter the interview is resolved at once, with no draft, along the same
        // path as a timeout.
        interpreted(generation, std::nullopt);
        return;
    }
    m_thinkingWait = m_timers->after(m_interpreterTimeout, [self = QPointer(this), generation] {
        if (self)
            self->interpreterTimedOut(generation);
    });
    // Set before the call, since an interpreter may answer from inside interpret(). Set
    // afterwards, the flag would stay true for a run that had already ended.
    m_interpreterRunning = true;
    m_interpreter->interpret(m_interview.transcript(),
                             [self = QPointer(this), generation](std::optional<DayPlanDraft> draft) {
                                 if (self)
                                     self->interpreted(generation, std::move(draft));
                             });
}

void DayPlanConversation::interpreted(quint64 generation, std::optional<DayPlanDraft> draft) {
    if (generation != m_thinkingGeneration || !m_thinkingActive)
        return;
    // Cleared first, so that endThinking() does not cancel an interpreter that has just delivered
    // its answer.
    m_interpreterRunning = false;
    resolveThinking(std::move(draft));
}

void DayPlanConversation::interpreterTimedOut(quint64 generation) {
    if (generation != m_thinkingGeneration || !m_thinkingActive)
        return;
    // Cancels the interpreter; should its answer still come, the generation drops it.
    resolveThinking(std::nullopt);
}

void DayPlanConversation::resolveThinking(std::optional<DayPlanDraft> draft) {
    endThinking();
    if (m_phase != Phase::thinking)
        return;
    changeInterview([&](DayPlanInterview& interview) { interview.resolve(draft); });
    stepRule();
}

void DayPlanConversation::endThinking() {
    if (!m_thinkingActive)
        return;
    m_thinkingActive = false;
    // If a run holds generation 1, ending it moves the number to 2 and the next run takes 3, so a
    // late answer carrying 1 matches neither.
    ++m_thinkingGeneration;
    m_thinkingWait.reset();
    if (m_interpreterRunning) {
        m_interpreterRunning = false;
        m_interpreter->cancel();
    }
}

void DayPlanConversation::finish() {
    // Also stops the speaker, so it must come before the closing words below.
    quiet();
    setPhase(Phase::finished);
    std::optional<DayPlanDraft> draft;
    if (m_interview.step() == DayPlanInterview::Step::saved) {
        draft = m_interview.draft();
        // The closing words need no callback, because no turn follows them.
        if (m_speaker)
            m_speaker->speak(question(), [] {});
    }
    // The handler is taken out before it is called, so it runs at most once even if it calls back
    // into this object.
    if (auto onFinish = std::exchange(m_onFinish, nullptr))
        onFinish(std::move(draft), m_interview.mode());
}

// m_listener is null as soon as this returns, so attach() can install a new one while the old one
// still awaits deletion.
void DayPlanConversation::dropListener() {
    if (!m_listener)
        return;
    m_listener->stop();
    // It may be reporting its failure right now: delete it once that call has returned.
    std::shared_ptr<DayPlanListener> old(std::move(m_listener));
    QMetaObject::invokeMethod(this, [old] {}, Qt::QueuedConnection);
}

}  // namespace quillmoor

#include "moc_day_plan_conversation.cpp"
