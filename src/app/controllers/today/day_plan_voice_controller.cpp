/*
 * Runs the day-plan interview and the morning invitation that leads to it, and keeps their
 * settings and trigger state in the preferences. The monitor wakes evaluateMorning, which asks the
 * trigger and puts up the lead-in; the user's answer, or a timeout, is recorded in the trigger and
 * saved. Both ways into an interview meet in begin, which builds a conversation, makes it current
 * and adds a listener if voice is allowed. A finished conversation moves to m_closing, where its
 * audio can run on until the panel closes or something else ends it. With m_live off there is no
 * monitoring, speech or listening.
 */
#include "app/controllers/today/day_plan_voice_controller.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QPointer>

#include "app/controllers/today/day_plan_voices.h"
#include "app/controllers/today/system_day_plan_listener.h"
#include "app/controllers/today/system_day_plan_speaker.h"
#include "app/controllers/today/morning_plan_monitor.h"
#include "app/platform/call_signal_monitor.h"
#include "app/platform/speech_decoder.h"
#include "core/foundation/boot_timer.h"
#include "core/foundation/json.h"
#include "core/foundation/preferences.h"
#include "core/today/day_plan_interpreters.h"
#include "core/today/rule_interpreter.h"

namespace quillmoor {

namespace {

QString dayPlanKey(const char* name) {
    return QString::fromLatin1(name);
}

MorningPlanSettings storedMorningSettings(const Preferences& defaults) {
    // Data that is absent or does not decode gives default settings rather than an error.
    if (const auto data = defaults.data(dayPlanKey(DayPlanVoiceController::morningSettingsKey))) {
        if (auto settings = json::decode<MorningPlanSettings>(*data, json::KeyStyle::Exact))
            return *settings;
    }
    return {};
}

MorningPlanTrigger storedMorningTrigger(const Preferences& defaults) {
    if (const auto data = defaults.data(dayPlanKey(DayPlanVoiceController::triggerKey))) {
        if (auto trigger = json::decode<MorningPlanTrigger>(*data, json::KeyStyle::Exact))
            return std::move(*trigger);
    }
    return {};
}

// Drops a conversation after the current call has returned: it may be the one whose
// callback led here.
void discardConversation(std::unique_ptr<DayPlanConversation>& conversation) {
    if (!conversation)
        return;
    // The owner's pointer is emptied first, so code reached from here no longer finds the old
    // conversation. The object itself lives until the event loop deletes it, which is why its
    // signals and finish callback are cut off before that.
    DayPlanConversation* old = conversation.release();
    old->disconnect();
    old->setOnFinish(nullptr);
    old->deleteLater();
}

// Each entry is a function that is called only when needed, so constructing the controller opens
// no audio device.
DayPlanVoiceController::Audio desktopAudio() {
    DayPlanVoiceController::Audio audio;
    audio.speaker = [](const std::optional<QString>& voice) -> std::unique_ptr<DayPlanSpeaker> {
        return std::make_unique<SystemDayPlanSpeaker>(voice);
    };
    audio.listener = []() -> std::unique_ptr<DayPlanListener> { return std::make_unique<SystemDayPlanListener>(); };
    audio.recognitionAvailable = [] { return SystemDayPlanListener::recognitionAvailable(QLocale()); };
    audio.requestPermission = [] { return SystemDayPlanListener::requestPermission(); };
    audio.inCall = [] { return CallSignalMonitor::shared().inCall(); };
    audio.interpreter = [] { return DayPlanInterpreters::preferred(); };
    return audio;
}

}  // namespace

DayPlanVoiceController::DayPlanVoiceController(Preferences& defaults, bool live, std::shared_ptr<TimerSource> timers,
                                               std::shared_ptr<TimerSource> wallTimers, QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_live(live),
      m_timers(timers ? std::move(timers) : std::make_shared<BootTimerSource>()) {
    // Seconds since the epoch with milliseconds as the fraction: 1500 ms reads as 1.5. The trigger
    // and the monitor both get their time through this function.
    now = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
    plan = [this] { return TodayPlan(currentTime(), calendar()); };
    audio = desktopAudio();

    // The settings file keeps no types: a flag reads back as "true" or "false".
    m_speakQuestions = m_defaults.boolean(dayPlanKey(speakQuestionsKey)).value_or(true);
    m_voiceIdentifier = m_defaults.string(dayPlanKey(voiceKey));
    m_morningSettings = storedMorningSettings(m_defaults);
    m_trigger = storedMorningTrigger(m_defaults);

    // The callbacks hold a guarded pointer because timers are shared and may outlive the
    // controller.
    QPointer<DayPlanVoiceController> self(this);
    m_monitor = std::make_unique<MorningPlanMonitor>([self] { return self ? self->currentTime() : 0.0; },
                                                     std::move(wallTimers), m_timers);
    m_monitor->onActivity = [self] {
        if (self)
            self->evaluateMorning();
    };
    m_monitor->nextCheck = [self]() -> std::optional<double> {
        if (!self)
            return std::nullopt;
        // Settings and trigger are read at each call, so a changed setting or a new reminder moves
        // the next check without rebuilding the monitor.
        return self->m_trigger.nextCheck(self->currentTime(), self->m_morningSettings, self->calendar());
    };
    m_monitor->pending = [self] {
        // This asks with a default context, leaving out the tasks, call and presenting state that
        // evaluateMorning looks up before it shows anything.
        if (!self || self->m_conversation)
            return false;
        return self->m_trigger.shouldShow(self->currentTime(), self->m_morningSettings, MorningPlanContext{},
                                          self->calendar());
    };
}

DayPlanVoiceController::~DayPlanVoiceController() {
    // The guarded pointer is cleared only in QObject's destructor, after the members are gone. The
    // monitor, the wait and the finish callback are therefore cut off here, while the members they
    // would touch still exist.
    m_monitor->stop();
    m_invitationWait.reset();
    if (m_conversation)
        m_conversation->setOnFinish(nullptr);
}

// Signals only on a real change, and only once the field holds the new value, so a slot reads the
// new state. Slots connected directly run inside the call, in the middle of methods such as end
// that assign several fields in turn.
template <typename T>
void DayPlanVoiceController::assign(T& field, T value) {
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT changed();
}

double DayPlanVoiceController::currentTime() const {
    return now();
}

bool DayPlanVoiceController::monitorRunning() const {
    return m_monitor->running();
}

// ---------------------------------------------------------------- settings

void DayPlanVoiceController::setServerConsentNeeded(bool needed) {
    assign(m_serverConsentNeeded, needed);
}

void DayPlanVoiceController::setSpeakQuestions(bool speak) {
    m_defaults.setValue(speakQuestionsKey, speak);
    assign(m_speakQuestions, speak);
}

void DayPlanVoiceController::setVoiceIdentifier(std::optional<QString> voice) {
    // No voice removes the key instead of storing an empty one, so the next start reads back none
    // and the speaker is built without a choice.
    if (voice)
        m_defaults.setValue(voiceKey, *voice);
    else
        m_defaults.remove(dayPlanKey(voiceKey));
    assign(m_voiceIdentifier, std::move(voice));
}

// Saves, then lets resume start or stop the monitor to match. Since resume also evaluates the
// morning at once, the lead-in may come up before this returns.
void DayPlanVoiceController::setMorningSettings(const MorningPlanSettings& settings) {
    m_defaults.setData(morningSettingsKey, json::toBytes(settings.toJson()));
    assign(m_morningSettings, settings);
    resume();
}

// Called after each change to the trigger, so that a restart does not forget an invitation that
// was shown, postponed or declined.
void DayPlanVoiceController::persistTrigger() {
    m_defaults.setData(triggerKey, json::toBytes(m_trigger.toJson()));
}

// ---------------------------------------------------------------- morning invitation

void DayPlanVoiceController::resume() {
    if (!m_live)
        return;
    if (m_morningSettings.enabled && todayEnabled()) {
        m_monitor->start();
        // Evaluated right away, so a morning that is already due does not wait for the monitor's
        // next wake.
        evaluateMorning();
    } else {
        m_monitor->stop();
    }
}

void DayPlanVoiceController::stopMonitor() {
    m_monitor->stop();
}

void DayPlanVoiceController::evaluateMorning() {
    // A lead-in or interview that is already up blocks a second invitation.
    if (!m_live || m_conversation || m_leadIn || !todayEnabled())
        return;
    const double at = currentTime();
    const Calendar days = calendar();
    const TodayPlan today = plan();
    MorningPlanContext context;
    // Tasks count only when the plan is for today: yesterday's plan with three tasks still gives
    // false.
    context.hasTasksToday = today.day() == TodayPlan::key(at, days) && !today.tasks().isEmpty();
    // Until the call monitor has a reading, a call is assumed.
    context.inCall = audio.inCall ? audio.inCall().value_or(true) : true;
    context.presenting = presenting();
    if (!m_trigger.shouldShow(at, m_morningSettings, context, days))
        return;
    // Recorded and saved before the lead-in goes up, because popUp emits signals and the trigger
    // should already know of this showing if they lead back here.
    m_trigger.shown(at, days);
    persistTrigger();
    popUp();
}

void DayPlanVoiceController::popUp() {
    // Marks the invitation as the controller's own doing; dismiss records a refusal only in that
    // case.
    assign(m_automatic, true);
    assign(m_leadIn, true);
    // An empty list is assigned when nothing is offered, which clears choices left from an earlier
    // lead-in.
    const QList<MorningPlanBackOff> offers = m_trigger.offersBackOff(currentTime(), calendar())
                                                 ? morning_plan_back_off::choices(m_morningSettings)
                                                 : QList<MorningPlanBackOff>{};
    assign(m_backOffChoices, offers);
    invite();
    QPointer<DayPlanVoiceController> self(this);
    m_invitationWait = m_timers->after(leadInTimeout, [self] {
        if (!self)
            return;
        // With the panel open no further wait is armed here, so the lead-in then stays until the
        // user answers or panelClosed dismisses it.
        self->m_invitationWait.reset();
        // An open panel keeps the lead-in up for as long as the user looks at it.
        if (self->m_leadIn && !self->panelOpen())
            self->remindLater();
    });
}

void DayPlanVoiceController::startNow() {
    if (!m_leadIn)
        return;
    // The wait is dropped first, or it could postpone an invitation the user has just accepted.
    m_invitationWait.reset();
    assign(m_leadIn, false);
    m_trigger.engaged(currentTime(), calendar());
    persistTrigger();
    setPinned(true);
    // Without a permission prompt: if voice is refused, the interview runs typed and the card
    // offers voice instead. m_automatic stays on, so dismissing this interview still counts as
    // declining the morning.
    begin(false);
}

void DayPlanVoiceController::remindLater() {
    // Also reached when the lead-in times out. The reminder must be in the trigger before end
    // rearms the monitor, since nextCheck reads the trigger.
    m_trigger.remind(currentTime(), m_morningSettings, calendar());
    persistTrigger();
    end(true);
}

void DayPlanVoiceController::dismiss() {
    // Closing an interview the user started by hand says nothing about the morning invitation, so
    // no refusal is recorded for it.
    if (m_automatic) {
        m_trigger.declined(currentTime(), calendar());
        persistTrigger();
    }
    end(true);
}

void DayPlanVoiceController::backOff(MorningPlanBackOff choice) {
    if (!m_leadIn)
        return;
    // The order matters. Changing the settings evaluates the morning again, so by then the trigger
    // must know the user has responded and the lead-in must be closed.
    m_trigger.engaged(currentTime(), calendar());
    persistTrigger();
    end(true);
    setMorningSettings(morning_plan_back_off::apply(choice, m_morningSettings));
}

// ---------------------------------------------------------------- interview

void DayPlanVoiceController::start() {
    if (m_conversation || !todayEnabled())
        return;
    ++m_starts;
    // From here on a dismissal is not taken as declining a morning invitation.
    assign(m_automatic, false);
    m_trigger.engaged(currentTime(), calendar());
    persistTrigger();
    setPinned(true);
    // Sent before begin, so directly connected slots still find no conversation.
    Q_EMIT startRequested();
    begin(true);
}

std::unique_ptr<DayPlanConversation> DayPlanVoiceController::makeConversation(
    const DayPlanInterview& interview, std::unique_ptr<DayPlanSpeaker> speaker,
    std::unique_ptr<DayPlanInterpreter> interpreter) {
    // The listener is passed as null because it depends on permission and comes later through
    // attachListener. Sharing m_timers puts the conversation's timeouts on the same time source as
    // the lead-in wait.
    return std::make_unique<DayPlanConversation>(interview, std::move(speaker), nullptr, std::move(interpreter),
                                                 DayPlanConversation::defaultSilence,
                                                 DayPlanConversation::defaultInterpreterTimeout,
                                                 DayPlanConversation::defaultNoSpeech, m_timers);
}

// Replaces the current conversation, or closes it when given null. Changes inside the conversation
// are passed on as the controller's own signal, so a view needs to watch only the controller.
void DayPlanVoiceController::setConversationObject(std::unique_ptr<DayPlanConversation> conversation) {
    discardConversation(m_conversation);
    m_conversation = std::move(conversation);
    if (m_conversation)
        connect(m_conversation.get(), &DayPlanConversation::changed, this, &DayPlanVoiceController::changed);
    Q_EMIT changed();
}

void DayPlanVoiceController::begin(bool askPermission) {
    const double at = currentTime();
    const Calendar days = calendar();
    const TodayPlan today = plan();
    QStringList existing;
    // Titles are taken only from a plan for today; with an older one the interview starts with no
    // existing tasks. An hour the calendar cannot give counts as 0.
    if (today.day() == TodayPlan::key(at, days)) {
        for (const auto& task : today.tasks())
            existing.append(task.title);
    }
    DayPlanInterview interview(existing, days.hour(at).value_or(0));

    // This desktop asks for no per-app permission: without a prompt, voice is allowed
    // as soon as nothing refuses it.
    const bool voiceAllowed = askPermission || !audio.requestPermission || !audio.requestPermission();

    // The speaker stays null when not live, when spoken questions are off or when voice is
    // refused. Outside live mode the rule interpreter is used, so audio.interpreter is not called.
    std::unique_ptr<DayPlanSpeaker> speaker;
    std::unique_ptr<DayPlanInterpreter> interpreter;
    if (m_live) {
        if (m_speakQuestions && voiceAllowed && audio.speaker)
            speaker = audio.speaker(m_voiceIdentifier);
        interpreter = audio.interpreter ? audio.interpreter() : DayPlanInterpreters::preferred();
    } else {
        interpreter = std::make_unique<RuleInterpreter>();
    }
    auto conversation = makeConversation(interview, std::move(speaker), std::move(interpreter));
    QPointer<DayPlanVoiceController> self(this);
    // The raw pointer only identifies the conversation. finished compares it with the current one,
    // so a late finish from a replaced conversation changes no state there.
    DayPlanConversation* created = conversation.get();
    conversation->setOnFinish([self, created](std::optional<DayPlanDraft> draft, DayPlanMode mode) {
        if (!self)
            return;
        // Saved before finished, which unpins the panel and clears the interview's state. Without
        // a draft there is nothing to save, but the interview still closes.
        if (draft)
            self->save(*draft, mode);
        self->finished(created);
    });
    // Must come before the listener is prepared, because attachListener works on the current
    // conversation.
    setConversationObject(std::move(conversation));
    // Cleared before prepareListener, which may set a new notice that has to stay visible.
    assign(m_notice, std::optional<QString>());

    if (!m_live) {
        m_conversation->begin();
    } else if (voiceAllowed) {
        // The first question comes once the listener is ready or was refused.
        prepareListener(askPermission, created);
        // Asking for permission and setting a notice can run other code that ends or replaces the
        // conversation, so it is begun only if it is still the current one.
        if (m_conversation.get() == created)
            m_conversation->begin();
    } else {
        // Voice was refused without a prompt. The interview starts typed, and the offer lets the
        // user call turnOnVoice, which does ask.
        assign(m_voiceOffered, true);
        m_conversation->begin();
    }
}

void DayPlanVoiceController::prepareListener(bool askPermission, DayPlanConversation* target) {
    // begin has asked already when it was told not to prompt; otherwise this is the first request.
    // A returned text is the refusal: it becomes the notice and the interview goes on without a
    // listener.
    if (askPermission && audio.requestPermission) {
        if (auto refusal = audio.requestPermission()) {
            assign(m_notice, refusal);
            return;
        }
    }
    if (!audio.recognitionAvailable || !audio.recognitionAvailable()) {
        //: Day-plan card notice when this computer cannot transcribe the user's language.
        assign(m_notice, std::optional<QString>(QCoreApplication::translate(
                             "Quillmoor",
                             "Speech recognition isn’t available for your language right now. Type your answers instead.")));
        return;
    }
    // Recognition always runs on this computer; nothing is ever sent to a server.
    if (m_conversation.get() == target)
        attachListener(true);
}

void DayPlanVoiceController::attachListener(bool onDevice) {
    // Only on-device recognition exists here, so a request for a server one attaches
    // the same local listener.
    Q_UNUSED(onDevice)
    if (!m_live || !m_conversation || !audio.listener)
        return;
    auto listener = audio.listener();
    // Without a listener the conversation stays as it is and is answered by typing.
    if (!listener)
        return;
    m_conversation->attach(std::move(listener));
}

void DayPlanVoiceController::turnOnVoice() {
    assign(m_voiceOffered, false);
    // Adds the listener to the interview in progress without beginning it again, so answers
    // already given are kept. If the conversation has gone, attachListener does nothing.
    prepareListener(true, m_conversation.get());
}

void DayPlanVoiceController::typeInstead() {
    assign(m_serverConsentNeeded, false);
    assign(m_voiceOffered, false);
    // Only the listener is taken away; the interview goes on with typed answers.
    if (m_conversation)
        m_conversation->detachListener();
}

void DayPlanVoiceController::finished(DayPlanConversation* which) {
    if (m_conversation.get() != which)
        return;
    // This runs inside the conversation's own finish callback, so the object is moved rather than
    // destroyed. An earlier one still in m_closing is dropped first, as only one is kept.
    discardConversation(m_closing);
    m_closing = std::move(m_conversation);
    // Its later changes must no longer show up as changes of the controller.
    m_closing->disconnect(this);
    Q_EMIT changed();
    assign(m_leadIn, false);
    assign(m_voiceOffered, false);
    assign(m_serverConsentNeeded, false);
    // Unpinned last: if the panel closes because of it, panelClosed finds neither conversation nor
    // lead-in and does not treat the close as a dismissal.
    setPinned(false);
}

void DayPlanVoiceController::end(bool cancelled) {
    m_invitationWait.reset();
    // Taken before the state below is cleared; it decides whether there is a panel to unpin.
    const bool showing = m_conversation || m_leadIn;
    if (m_closing) {
        // Audio is stopped explicitly because the object outlives this call until the event loop
        // deletes it, and could go on speaking until then.
        m_closing->stopAudio();
        discardConversation(m_closing);
    }
    if (cancelled && m_conversation)
        m_conversation->cancel();
    // Tested again after cancel: if that runs the finish callback, finished has already moved the
    // conversation away and this pointer is null.
    if (m_conversation) {
        m_conversation->stopAudio();
        setConversationObject(nullptr);
    }
    assign(m_leadIn, false);
    assign(m_backOffChoices, QList<MorningPlanBackOff>{});
    assign(m_voiceOffered, false);
    assign(m_serverConsentNeeded, false);
    if (showing)
        setPinned(false);
    // The trigger or the conversation may have changed, so the next check is worked out anew. A
    // stopped monitor is left stopped.
    if (m_monitor->running())
        m_monitor->rearm();
}

void DayPlanVoiceController::panelClosed() {
    ++m_panelCloses;
    // With no interview or lead-in left, closing the panel only silences a finished conversation.
    // Otherwise it counts as a dismissal.
    if (!m_conversation && !m_leadIn) {
        if (m_closing) {
            m_closing->stopAudio();
            discardConversation(m_closing);
        }
        return;
    }
    dismiss();
}

// ---------------------------------------------------------------- self-checks

void DayPlanVoiceController::setDiagnostic() {
    // Shows a conversation in mid-answer without running one: it has no speaker, interpreter or
    // finish callback and is not begun, so it cannot save a plan. The interview is built with no
    // existing tasks at hour 8.
    auto conversation = makeConversation(DayPlanInterview({}, 8), nullptr, nullptr);
    conversation->setDiagnostic({QStringLiteral("I need to finish the pricing page"),
                                 QStringLiteral("open the doc and draft the three tiers")},
                                QStringLiteral("and reply to the accountant"), 0.62);
    setConversationObject(std::move(conversation));
}

void DayPlanVoiceController::setDiagnosticLeadIn() {
    // Sets only the flags. No timeout is armed and the trigger is not told, so the stored morning
    // state stays untouched.
    assign(m_automatic, true);
    assign(m_leadIn, true);
}

void DayPlanVoiceController::clearDiagnostic() {
    // Takes the sample state down directly rather than through end, so the trigger, the pin and
    // the monitor are not involved.
    if (m_conversation)
        setConversationObject(nullptr);
    assign(m_leadIn, false);
}

}  // namespace quillmoor

#include "moc_day_plan_voice_controller.cpp"
