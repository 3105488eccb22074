#pragma once

// "Plan my day": owns the spoken or typed interview, opens the morning invitation by
// itself at the user's first activity in the morning window, and keeps the feature's
// settings and the day's invitation record. It knows nothing of the panel or the crown
// and asks through hooks: four that the store fills, three that the module center fills.
// Main thread only.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include "core/foundation/calendar.h"
#include "core/foundation/timer_source.h"
#include "core/today/day_plan_conversation.h"
#include "core/today/day_plan_draft.h"
#include "core/today/morning_plan_back_off.h"
#include "core/today/morning_plan_settings.h"
#include "core/today/morning_plan_trigger.h"
#include "core/today/today_plan.h"

namespace quillmoor {

class MorningPlanMonitor;
class Preferences;

class DayPlanVoiceController : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DayPlanVoiceController)

public:
    static constexpr char speakQuestionsKey[] = "dayPlanSpeakQuestions";
    static constexpr char voiceKey[] = "dayPlanVoice";
    static constexpr char morningSettingsKey[] = "morningPlanSettings";
    static constexpr char triggerKey[] = "morningPlanTrigger";
    // How long an unanswered lead-in stays up while the panel is closed, in seconds.
    static constexpr double leadInTimeout = 60;

    // Where the audio comes from; tests give fakes. A speaker for the voice (none: the
    // best installed one); a listener for on-device recognition, or none when it cannot
    // be made.
    struct Audio {
        std::function<std::unique_ptr<DayPlanSpeaker>(const std::optional<QString>& voice)> speaker;
        std::function<std::unique_ptr<DayPlanListener>()> listener;
        // Whether this computer can transcribe the user's language.
        std::function<bool()> recognitionAvailable;
        // None when both permissions are granted, else the sentence to show.
        std::function<std::optional<QString>()> requestPermission;
        // Whether the user is on a call; none while that is not known yet.
        std::function<std::optional<bool>()> inCall;
        // What tidies the answers into a plan.
        std::function<std::unique_ptr<DayPlanInterpreter>()> interpreter;
    };

    // `live` false: a self-check instance that never invites and starts every
    // conversation typed, without speaker or listener. `timers` drive the lead-in's wait
    // and the conversations' waits (boot-time timers when none), `wallTimers` the
    // monitor's next check (wall-clock timers when none).
    DayPlanVoiceController(Preferences& defaults, bool live, std::shared_ptr<TimerSource> timers = {},
                           std::shared_ptr<TimerSource> wallTimers = {}, QObject* parent = nullptr);
    ~DayPlanVoiceController() override;

    // ---- hooks
    // The plan to talk about, where a finished plan goes, and whether Today is on.
    std::function<TodayPlan()> plan;
    std::function<void(const DayPlanDraft&, DayPlanMode)> save = [](const DayPlanDraft&, DayPlanMode) {};
    // Raise the morning invitation.
    std::function<void()> invite = [] {};
    // Whether the panel is open.
    std::function<bool()> panelOpen = [] { return false; };
    // Keep the panel open while planning.
    std::function<void(bool)> setPinned = [](bool) {};
    // Whether the user is presenting or busy in a way the invitation must not interrupt.
    std::function<bool()> presenting = [] { return false; };
    std::function<bool()> todayEnabled = [] { return true; };
    // The time (seconds since 1970) and the user's calendar, both asked afresh each use.
    std::function<double()> now;
    std::function<Calendar()> calendar = [] { return Calendar::current(); };

    // Set before the first conversation; the live defaults use the desktop's speech.
    Audio audio;

    // ---- observed state (`changed` on every change)
    bool live() const { return m_live; }
    DayPlanConversation* conversation() const { return m_conversation.get(); }
    bool hasConversation() const { return bool(m_conversation); }
    bool inLeadIn() const { return m_leadIn; }
    bool voiceOffered() const { return m_voiceOffered; }
    // Recognition stays on this computer, so this is never set here.
    bool serverConsentNeeded() const { return m_serverConsentNeeded; }
    void setServerConsentNeeded(bool needed);
    const std::optional<QString>& notice() const { return m_notice; }
    bool automatic() const { return m_automatic; }
    const QList<MorningPlanBackOff>& backOffChoices() const { return m_backOffChoices; }

    bool speakQuestions() const { return m_speakQuestions; }
    void setSpeakQuestions(bool speak);
    const std::optional<QString>& voiceIdentifier() const { return m_voiceIdentifier; }
    void setVoiceIdentifier(std::optional<QString> voice);
    const MorningPlanSettings& morningSettings() const { return m_morningSettings; }
    void setMorningSettings(const MorningPlanSettings& settings);
    const MorningPlanTrigger& trigger() const { return m_trigger; }

    MorningPlanMonitor& monitor() { return *m_monitor; }
    bool monitorRunning() const;

    // ---- operations
    // Starts or stops the morning monitor and looks at the invitation.
    void resume();
    void stopMonitor();
    // The user's own start (Today's microphone, "Plan with voice", the palette).
    void start();
    int starts() const { return m_starts; }
    // Lead-in answers.
    void startNow();
    void remindLater();
    void backOff(MorningPlanBackOff choice);
    // "Not today", "Cancel" and Esc.
    void dismiss();
    void typeInstead();
    void turnOnVoice();
    void attachListener(bool onDevice);
    void panelClosed();
    int panelCloses() const { return m_panelCloses; }
    void end(bool cancelled);

    // The invitation test, also run by the monitor on each sign of activity.
    void evaluateMorning();

    // Fixture states for self-checks and pictures; they touch neither the trigger nor
    // the defaults.
    void setDiagnostic();
    void setDiagnosticLeadIn();
    void clearDiagnostic();
    // Test shorthands over the fixtures above.
    void setConversation(bool running) { running ? setDiagnostic() : clearDiagnostic(); }
    void setLeadIn(bool leadIn) { leadIn ? setDiagnosticLeadIn() : clearDiagnostic(); }

Q_SIGNALS:
    // Any observed value changed, including the conversation's own state.
    void changed();
    // `start` was accepted.
    void startRequested();

private:
    template <typename T>
    void assign(T& field, T value);
    double currentTime() const;
    void popUp();
    void begin(bool askPermission);
    void prepareListener(bool askPermission, DayPlanConversation* target);
    void finished(DayPlanConversation* which);
    void persistTrigger();
    void setConversationObject(std::unique_ptr<DayPlanConversation> conversation);
    std::unique_ptr<DayPlanConversation> makeConversation(const DayPlanInterview& interview,
                                                          std::unique_ptr<DayPlanSpeaker> speaker,
                                                          std::unique_ptr<DayPlanInterpreter> interpreter);

    Preferences& m_defaults;
    bool m_live = false;
    std::shared_ptr<TimerSource> m_timers;
    std::unique_ptr<DayPlanConversation> m_conversation;
    // The conversation that just finished, kept so its closing words can be cut off.
    std::unique_ptr<DayPlanConversation> m_closing;
    bool m_leadIn = false;
    bool m_voiceOffered = false;
    bool m_serverConsentNeeded = false;
    std::optional<QString> m_notice;
    bool m_automatic = false;
    QList<MorningPlanBackOff> m_backOffChoices;
    bool m_speakQuestions = true;
    std::optional<QString> m_voiceIdentifier;
    MorningPlanSettings m_morningSettings;
    MorningPlanTrigger m_trigger;
    std::unique_ptr<MorningPlanMonitor> m_monitor;
    std::unique_ptr<TimerSource::Pending> m_invitationWait;
    int m_starts = 0;
    int m_panelCloses = 0;
};

}  // namespace quillmoor
