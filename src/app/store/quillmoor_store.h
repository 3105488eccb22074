#pragma once

// The app's central store: one instance on the GUI thread that receives the agent
// snapshots, keeps the activity history on disk, writes the agent-state file for the
// MCP server, consumes its status cards, watches the sources' status boundaries, and
// holds the user's inbox decisions and settings. It owns the controllers that are not
// panel modules, and the module center.

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtGui/QImage>

#include "core/signals/signal_card.h"
#include "app/store/quillmoor_detail.h"
#include "app/store/quillmoor_settings_page.h"
#include "app/controllers/sources/live_sources.h"
#include "app/controllers/crown/alert_sound_theme.h"
#include "app/ui/reveal_curtain_pane.h"
#include "core/foundation/preferences.h"
#include "core/music/now_playing_track.h"
#include "core/crown/crown_presentation.h"
#include "core/crown/crown_wings.h"
#include "core/curtain/curtain.h"
#include "core/crown/notice_arbiter.h"
#include "core/panel/panel_fit.h"
#include "core/modules/quillmoor_modules.h"
#include "core/sessions/session_alert_modes.h"
#include "core/inbox/activity_history.h"
#include "core/sessions/agent_fwd.h"
#include "core/sessions/codex_thread_link.h"
#include "core/inbox/inbox.h"
#include "core/inbox/inbox_clearances.h"
#include "core/inbox/inbox_queries.h"
#include "core/notices/quillmoor_event.h"
#include "core/sources/snapshot.h"
#include "core/sources/source_freshness.h"
#include "core/sessions/status_hold.h"
#include "core/sessions/terminal_jump.h"
#include "core/inbox/weekly_recap.h"
#include "core/machines/listed_machine.h"
#include "core/foundation/timer_source.h"

namespace quillmoor {

class AlertSoundGate;
class MachinesMonitor;
class LiveSources;
class ModuleCenter;
class NowPlayingController;
class PersistenceQueue;
class RevenueCatMonitor;
class ScreenRecordingController;
class SecretStore;
class SignalsMonitor;
class ShareStateMonitor;
class VoicePromptController;
class Workspace;

// The store's view of time and of where its resources are; tests replace the parts
// they need so that nothing sleeps or reads the real clock.
struct StoreEnvironment {
    // Seconds since 1970.
    std::function<double()> now;
    // System uptime in seconds (the notice side's clock).
    std::function<double()> uptime;
    // The collector script's path; none when it cannot be found.
    std::function<std::optional<QString>()> collectorPath;
    // Called with the name of each step of construction, start, stop and intake.
    std::function<void(const char* step)> trace;
    // Posts a screen-reader announcement with a priority (90 high, 50 medium).
    std::function<void(const QString& text, int priority)> announce;
    // Called with every input sent to the notice arbiter, before its effects run.
    std::function<void(const NoticeArbiter::Input& input)> arbitrated;
    // Plays an alert cue; the app's plays through AlertChime, empty plays nothing.
    std::function<void(QuillmoorEventKind kind, AlertSoundTheme theme, double volume)> playSound;
    // The live sources' interpreter search and back-off waits; their clock is `now`
    // unless set.
    LiveSourcesEnvironment sources;
    // Where the integrations keep their secrets: the desktop's Secret Service in the app;
    // empty (every call unavailable) unless a test passes its own.
    std::shared_ptr<SecretStore> secrets;
    // The store's own waits (its one-second pulse, the status boundaries, the hold
    // recheck, a notice's dwell); Qt timers when empty, so a test moves them itself.
    std::shared_ptr<TimerSource> timers;
    // The screen recording's waits (its elapsed-time clock among them); Qt timers when
    // empty. The recording reads the time from `now`.
    std::shared_ptr<TimerSource> recordingTimers;
    // Makes the now-playing controller; empty: one on the desktop's session bus.
    std::function<std::unique_ptr<NowPlayingController>()> music;

    static StoreEnvironment system();
};

// Where the recap image is saved: asks the user for a file (none when cancelled) and
// tells them when it could not be written. Tests replace both.
struct RecapSaveDialog {
    std::function<std::optional<QString>(const QString& suggestedName)> chooseFile;
    std::function<void(const QString& title, const QString& message)> warn;

    static RecapSaveDialog system();
};

class QuillmoorStore : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuillmoorStore)

public:
    static constexpr double kOnlineWindow = 6;
    static constexpr qsizetype kBufferedSamples = 16;
    static constexpr double kAgentStateSpacing = 5;
    static constexpr double kActivitySaveSpacing = 60;   // readings alone
    static constexpr double kActivityEventSpacing = 1;   // a change that brought events
    static constexpr qsizetype kMaxClaudeLinks = 256;

    explicit QuillmoorStore(bool diagnosticsOnly, StoreEnvironment environment = StoreEnvironment::system(),
                            QObject* parent = nullptr);
    // Saves and removes nothing: the owner calls stop() first. File work still running
    // is waited for at most `PersistenceQueue::kShutdownBound`.
    ~QuillmoorStore() override;

    // --- lifecycle ---
    void start();
    void stop();
    // Writes now what is only in memory or waits for a delayed save (the activity, the
    // modules' drafts and copies); stop() does it too. For every way the app ends.
    void saveKept();
    // `arrivedAt`: when a line that waited on the reader thread arrived (else now).
    // `followed`: a later line of the source comes right after this one.
    void receive(const Snapshot& snapshot, const std::optional<QString>& source,
                 std::optional<double> arrivedAt = std::nullopt, bool followed = false);
    // One tick of the one-second pulse.
    void pulse();
    bool running() const { return m_running; }
    bool pulseActive() const { return m_pulseWait != nullptr; }
    bool diagnosticsOnly() const { return m_diagnosticsOnly; }
    // Blocks until the background file work queued so far has finished.
    void waitForPersistence();
    // The quit order's flush: waits at most `bound`; false when work is still running.
    bool waitForPersistence(std::chrono::milliseconds bound);

    // The store's clocks and resources.
    const StoreEnvironment& environment() const { return m_environment; }

    // --- derived answers ---
    bool online(double at) const;
    QList<double> onlineExpiry() const;
    QString sourceKey() const;
    std::optional<QString> remoteName() const;
    QString sourceName() const;
    QList<ListedMachine> machines() const;
    QList<SignalCard> signalCards() const;

    void selectMachine(const ListedMachine& machine);
    void updateMachinesSampling();
    // Turns demo mode off and restarts on a usable source, else asks for the settings.
    void leaveDemo();
    // The sample data is offered: demo off, no sessions found on this machine and no
    // valid SSH destination.
    bool offersDemo() const;
    // The first run's watching state at `at`: the demo is offered, This computer is on and
    // nothing is wrong or in the inbox yet.
    bool watchingFirstRun(double at) const;
    // The This computer switch of the settings: stores it and, on a change, restarts a
    // running store so the choice takes effect.
    void setThisMac(bool on);
    // Feeds a measured pane height (points) into the panel fit.
    void fitPanel(double height);

    // --- agent-state file ---
    void writeAgentState(bool force);
    void removeAgentState();
    QString agentStatePath() const;

    // --- activity file and cards ---
    void saveActivity(bool force);
    void saveActivityAgainIfUnsaved();
    void consumeCards();
    QString activityPath() const;
    QString cardFolder() const;
    bool historyLoading() const { return m_samplesBeforeHistory.has_value(); }
    bool consumingCards() const { return m_consumingCards; }

    // --- status boundaries ---
    // `quiet`: a line that changed nothing shown, so only a crossed boundary or a new
    // notice is announced.
    void passStatusBoundary(double at, bool quiet = false);
    struct LostLink {
        QString name;
        SourceFreshness::Link link;
        bool operator==(const LostLink&) const = default;
    };
    QList<LostLink> lostLinks(double at) const;
    double statusClock() const { return m_statusClock; }
    // The planned time of the next boundary pass, if one is scheduled.
    std::optional<double> pendingStatusBoundary() const { return m_statusBoundaryAt; }

    // --- inbox, clearances, alert modes ---
    Inbox inbox(double at) const;
    void clearThread(const QString& id);
    void clearFinished();
    void markInboxSeen();
    void setAlertMode(SessionAlertMode mode, const QString& id);
    void resetNavigation();

    // --- notice side ---
    // New lifecycle events in the order they happened, sorted by each session's alert
    // mode; a self-check store takes only diagnostic ones.
    void enqueue(const QList<QuillmoorEvent>& events, bool diagnostic);
    // The one door to the notice arbiter; carries out the effects it returns.
    void arbitrate(const NoticeArbiter::Input& input, double uptime);
    // The notice side's clock (system uptime in seconds), for views' arbiter inputs.
    double noticeUptime() const { return m_environment.uptime(); }
    // Lets the arbiter drop notices of sessions that no longer wait.
    void dismissHandledNotice(double at);
    // Keeps the arbiter's conditions (quiet, power, length, away, focus) current.
    void observeNoticeConditions();
    const NoticeArbiter& notices() const { return m_notices; }
    bool dwellPending() const { return m_eventTask != nullptr; }
    // When the crown's notification badges change (seconds since 1970).
    QList<double> crownNotificationExpiries() const;
    // What the privacy curtain hides now.
    Curtain curtainPolicy() const;
    // Lifts the curtain for one pane until the call or share ends.
    RevealCurtainPane revealCurtainPane();

    // --- crown ---
    // What the crown shows at `at` (seconds since 1970), evaluated at the later of `at`
    // and statusClock. May start or replace the status hold's recheck.
    CrownPresentation crownPresentation(double at);
    struct CrownWings {
        CrownWingLayout leading;
        CrownWingLayout trailing;
        bool operator==(const CrownWings&) const = default;
    };
    // How wide the crown's wings are for a presentation at `at`.
    CrownWings crownWings(const CrownPresentation& presentation, double at) const;
    CrownBadgeLayout crownBadgeLayout(const CrownPresentation& presentation) const;
    // Only ever moves the clock; an equal value tells nobody.
    void setStatusClock(double value);
    // The time the status hold's recheck is armed for, if one is pending.
    std::optional<double> statusHoldRecheckAt() const;

    // --- observed state ---
    const std::optional<Snapshot>& snapshot() const { return m_snapshot; }
    bool hasRemoteApprovals() const { return m_hasRemoteApprovals; }
    void setHasRemoteApprovals(bool value);
    const QString& connection() const { return m_connection; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    const std::optional<double>& lastReceived() const { return m_lastReceived; }
    bool expanded() const { return m_expanded; }
    void setExpanded(bool value);
    const std::optional<QuillmoorEvent>& currentEvent() const { return m_currentEvent; }
    void setCurrentEvent(std::optional<QuillmoorEvent> event);
    bool away() const { return m_away; }
    void setAway(bool value);
    const ActivityHistory& activityHistory() const { return m_activityHistory; }
    void setActivityHistory(ActivityHistory history);
    const WeeklyRecap& recap() const { return m_recap; }
    const QHash<QString, QUrl>& claudeLinks() const { return m_claudeLinks; }
    const QUuid& navigationIntent() const { return m_navigationIntent; }
    const std::optional<QuillmoorDetail>& detail() const { return m_detail; }
    void setDetail(std::optional<QuillmoorDetail> detail);
    const QList<QuillmoorDetail>& detailHistory() const { return m_detailHistory; }
    void setDetailHistory(QList<QuillmoorDetail> history);
    bool peeking() const { return m_peeking; }
    void setPeeking(bool value);
    bool pinned() const { return m_pinned; }
    void setPinned(bool value);
    bool pointerOpenedPanel = false;
    double notchWidth() const { return m_notchWidth; }
    void setNotchWidth(double value);
    double notchHeight() const { return m_notchHeight; }
    void setNotchHeight(double value);
    bool settingsVisible() const { return m_settingsVisible; }
    void setSettingsVisible(bool value);
    bool signalsSettingsRequested() const { return m_signalsSettingsRequested; }
    void setSignalsSettingsRequested(bool value);
    const std::optional<QString>& diskCleanupError() const { return m_diskCleanupError; }
    void setDiskCleanupError(std::optional<QString> value);
    bool catalogueVisible() const { return m_catalogueVisible; }
    void setCatalogueVisible(bool value);
    bool paletteVisible() const { return m_paletteVisible; }
    void setPaletteVisible(bool value);
    const QString& searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString& value);
    const QString& promptDraft() const { return m_promptDraft; }
    void setPromptDraft(const QString& value);
    const QString& promptThreadID() const { return m_promptThreadID; }
    void setPromptThreadID(const QString& value);
    bool sendingPrompt() const { return m_sendingPrompt; }
    void setSendingPrompt(bool value);
    const std::optional<QString>& promptStatus() const { return m_promptStatus; }
    void setPromptStatus(std::optional<QString> value);
    const std::optional<QuillmoorSettingsPage>& settingsPageRequest() const { return m_settingsPageRequest; }
    void setSettingsPageRequest(std::optional<QuillmoorSettingsPage> value);
    const PanelFit& panelFit() const { return m_panelFit; }
    void setPanelFit(PanelFit value);
    // The running terminal hand-off; cancelled by every navigation step.
    void setTerminalHandoff(QObject* task);
    bool terminalHandoffRunning() const { return !m_terminalHandoff.isNull(); }
    // The running hand-off's task; it is deleted once the hand-off is overtaken.
    QObject* terminalHandoff() const { return m_terminalHandoff; }

    const QString& destination() const { return m_destination; }
    void setDestination(const QString& value);
    bool demoMode() const { return m_demoMode; }
    void setDemoMode(bool value);
    bool soundEnabled() const { return m_soundEnabled; }
    void setSoundEnabled(bool value);
    AlertSoundTheme soundTheme() const { return m_soundTheme; }
    void setSoundTheme(AlertSoundTheme value);
    double soundVolume() const { return m_soundVolume; }
    void setSoundVolume(double value);
    bool musicEnabled() const { return m_musicEnabled; }
    void setMusicEnabled(bool value);
    bool mcpEnabled() const { return m_mcpEnabled; }
    void setMcpEnabled(bool value);
    const InboxClearances& clearances() const { return m_clearances; }
    void setClearances(InboxClearances value);
    const SessionAlertModes& alertModes() const { return m_alertModes; }
    void setAlertModes(SessionAlertModes value);
    double inboxSeenAt() const { return m_inboxSeenAt; }
    void setInboxSeenAt(double value);

    // --- self-check fixtures (act only on a self-check instance) ---
    void setDiagnosticEvents(std::optional<QList<QuillmoorEvent>> events);
    void setDiagnosticMusic(std::optional<NowPlayingTrack> track);
    void setDiagnosticVoiceError(std::optional<QString> text);
    const std::optional<NowPlayingTrack>& diagnosticMusicTrack() const { return m_diagnosticMusicTrack; }
    const std::optional<QString>& diagnosticVoiceError() const { return m_diagnosticVoiceError; }
    void setDiagnosticMachines(std::optional<QList<ListedMachine>> machines);
    void setDiagnosticSignals(std::optional<QList<SignalCard>> cards);
    const std::optional<QList<QuillmoorEvent>>& diagnosticEvents() const { return m_diagnosticEvents; }
    // The source has gone away: no snapshot, nothing received, `error` shown.
    void setDiagnosticOffline(const QString& error);

    // --- owned controllers ---
    VoicePromptController& voice() { return *m_voice; }
    NowPlayingController& music() { return *m_music; }
    MachinesMonitor& machinesMonitor() { return *m_machinesMonitor; }
    SignalsMonitor& signalsMonitor() { return *m_signalsMonitor; }
    RevenueCatMonitor& revenue() { return *m_revenue; }
    LiveSources& live() { return *m_live; }
    const LiveSources& live() const { return *m_live; }
    ScreenRecordingController& screenRecording() { return *m_screenRecording; }
    ModuleCenter& modules() { return *m_modules; }
    ShareStateMonitor& curtain() { return *m_curtain; }
    AlertSoundGate& alertSoundGate() { return *m_alertSoundGate; }
    const QString& support() const { return m_support; }
    // What the app cannot keep now (its preferences, its data folder), for the panel's
    // footer and the settings window; none while everything is kept.
    std::optional<QString> storageLine() const;
    // Looks at the data folder again, when the user may have mended it.
    void recheckStorage();
    // The defaults the owned controllers use: the standard ones, or the emptied
    // self-check suite.
    Preferences& controllerDefaults();

    std::function<void()> onSettings;
    std::function<void(bool wasCollapsed)> onPanelOpen;

    // --- panel navigation ---
    // Opens the panel, on `module` when given; nothing while the curtain hides everything.
    void openPanel(std::optional<QuillmoorModuleID> module, bool armsOldestRequest, bool preservingNavigation);
    // Closes the panel and supersedes any navigation still under way.
    void collapse();
    // The module the open panel shows, as the module center keeps it.
    QuillmoorModuleID selectedModule() const;
    void showDetail(const QuillmoorDetail& page, const std::optional<QuillmoorDetail>& parent = std::nullopt);
    // One step back: the catalogue, else the palette, else the detail page; false when
    // there was nothing to leave.
    bool goBack();
    // The session of the shown thread page.
    std::optional<CodexThread> selectedThread() const;
    // Height in points of the closed crown.
    double collapsedHeight();
    // Width in points of the closed crown.
    double collapsedWidth();
    // Opens the panel from a click on the crown; the panel controller learns it was the
    // pointer through `pointerOpenedPanel`.
    void openFromCrown();
    // Shows the hover peek when the closed panel has rows to show.
    void beginPeek();
    void selectModule(QuillmoorModuleID module);
    void showPalette();
    // Lays the function catalogue over the panel; does not open it.
    void showCatalogue();
    // Asks for a settings page; the app opens the window.
    void requestSettings(QuillmoorSettingsPage page);
    // The request that the peek's approval keys answer: the first waiting one of a
    // shown peek row; none when no shown row has one.
    std::optional<PendingApproval> peekApproval() const;
    // The Back button's title: the page it returns to, else the inbox.
    QString backTitle() const;
    // Hands freeing disk space to Codex; failures leave the panel open on a message.
    void openMacDiskCleanup();
    void toggleScreenRecording();
    bool showsCrownRecordingControl() const;
    // Whether `module`'s own pane is what the open panel shows: open, no detail page,
    // palette or catalogue over it, and selected.
    bool sectionOnScreen(QuillmoorModuleID module) const;
    // The crown's wing shows a live chip (a recording under way, music, or a module's
    // ring flash), so the open pane's heading does not go beside the housing.
    bool showsLiveChip(double at);
    // Approval requests waiting for an answer, as the approval center counts them.
    qint64 waitingApprovals() const { return m_waitingApprovals; }
    void setWaitingApprovals(qint64 count);
    // Where links and other applications are opened; the desktop unless a test replaces it.
    Workspace& workspace() const { return *m_workspace; }
    void setWorkspace(Workspace& workspace) { m_workspace = &workspace; }

    // --- session actions ---
    using TerminalSteps = std::optional<QList<TerminalStep>>;
    // Finds the steps that bring a session's terminal forward; runs off the main thread.
    std::function<TerminalSteps(const QString& sessionID, const std::optional<QString>& cwd)> terminalPreparation;
    // Runs one child process with a time-out (seconds) and calls `done` on the main
    // thread once it ended, whatever its outcome.
    std::function<void(const QString& tool, const QStringList& arguments, double timeout, std::function<void()> done)>
        terminalRunner;
    // Brings a session forward: its terminal when it runs here, else its deep link.
    void openThread(const QString& id);
    // Brings the terminal that runs a session forward; no link fallback.
    void jumpToTerminal(const QString& sessionID);
    std::optional<QUrl> threadURL(const QString& id) const;
    std::optional<CodexThreadLink> codexLink(const QString& id) const;
    Agent agent(const QString& threadID) const;
    std::optional<QString> eventThreadTitle(const QuillmoorEvent& event) const;
    // Acts on a clicked notice.
    void openEvent(const QuillmoorEvent& event);

    // --- prompts and dictation ---
    using PromptReply = std::expected<QString, QString>;
    // Sends a prompt into a chat on the SSH machine; answers on the main thread.
    std::function<void(const QString& destination, const QString& threadID, const QString& text,
                       std::function<void(const PromptReply&)> done)>
        promptSender;
    void showVoicePrompt();
    void toggleDictation();
    void sendPrompt();

    // A Claude link that may be followed: scheme "claude", host "code", one path
    // segment "/cse_…" and no query or fragment; else none.
    static std::optional<QUrl> claudeURL(const std::optional<QString>& link);

    // --- sharing ---
    // Where exportRecap() (views/inbox/recap_image.h) asks and warns; the desktop's
    // dialogs unless replaced.
    RecapSaveDialog recapSaveDialog = RecapSaveDialog::system();
    // The configuration an MCP client needs to start this installation's server.
    QString mcpConfiguration() const;

Q_SIGNALS:
    void changed();
    void awayChanged();
    // Something crownPresentation reads has changed; at most once per event-loop turn.
    void crownChanged();

private:
    void trace(const char* step) const;
    double now() const { return m_environment.now(); }
    double uptime() const { return m_environment.uptime(); }
    void startPulse();
    void stopPulse();
    void setSnapshot(std::optional<Snapshot> snapshot);
    void setConnection(const QString& connection, std::optional<QString> error);
    void refreshRecap(bool force);
    void rememberClaudeLinks();
    void saveClearances();
    void saveAlertModes();
    void syncMusicActivity();
    void startActivityLoad();
    void finishHistoryLoad(quint64 generation, std::optional<ActivityHistory> history, bool protectsFile);
    void finishCardRead(quint64 generation, QList<QuillmoorEvent> events);
    void scheduleStatusBoundary(double at, double next);
    void navigationStep();
    void startTerminalHandoff(const QString& id, const std::optional<QString>& folder, std::function<void()> noSteps);
    void runFirstPass(QPointer<QObject> task, QUuid intent, QList<TerminalStep> steps, qsizetype index);
    void runSecondPass(QPointer<QObject> task, QUuid intent, const QList<TerminalStep>& steps);
    bool handoffCurrent(const QPointer<QObject>& task, const QUuid& intent) const;
    void openLink(const QString& id);
    const CodexThread* snapshotThread(const QString& id) const;
    void carryOut(const NoticeArbiter::Effect& effect);
    AgentStatus heldStatus(const AgentStatus& status, double at);
    static double focusRoom(const FocusWing& wing);
    void observeCrown();
    void crownInputChanged();
    void startDwell(const QString& id, double seconds);
    void stopDwell();
    NoticeArbiter::Conditions noticeConditions() const;
    void refreshNoticeConditions();
    void wireMusicPeek();
    void attachDayPlanner();
    void observeFlightsConditions();
    void passFlightsConditions();
    void passOnce(bool& pending, void (QuillmoorStore::*pass)());
    // A wait of `seconds` from the store's timers, rounded up to the millisecond so it
    // never fires before its moment.
    std::unique_ptr<TimerSource::Pending> after(double seconds, std::function<void()> fire);
    QString displayName(const QString& sourceKey) const;
    // The activity history's key of a live source ("@this-mac" or an SSH destination),
    // and of the current source; the sample data's is "demo".
    static QString historyKey(const QString& liveKey);
    QString currentHistoryKey() const;
    QList<QuillmoorEvent> events() const;
    QList<CodexThread> threads() const;
    bool writesDefaults() const { return !m_diagnosticsOnly; }
    // Stores a plain observed value, telling observers only about a real change.
    template <typename T>
    void assign(T& field, T value) {
        if (field == value)
            return;
        field = std::move(value);
        Q_EMIT changed();
    }

    const bool m_diagnosticsOnly;
    StoreEnvironment m_environment;
    // Deadlines and holds are precise; the pulse wakes on whole seconds, with the app's
    // other coarse timers.
    std::shared_ptr<TimerSource> m_timers;
    std::shared_ptr<TimerSource> m_pulseTimers;
    Preferences m_defaults;
    std::unique_ptr<Preferences> m_diagnosticDefaults;

    std::optional<Snapshot> m_snapshot;
    bool m_hasRemoteApprovals = false;
    QString m_connection = QStringLiteral("Demo");
    std::optional<QString> m_lastError;
    std::optional<double> m_lastReceived;
    std::optional<QList<ListedMachine>> m_diagnosticMachines;
    std::optional<QList<SignalCard>> m_diagnosticSignals;
    std::optional<QList<QuillmoorEvent>> m_diagnosticEvents;
    std::optional<NowPlayingTrack> m_diagnosticMusicTrack;
    std::optional<QString> m_diagnosticVoiceError;
    bool m_expanded = false;
    std::optional<QuillmoorDetail> m_detail;
    QList<QuillmoorDetail> m_detailHistory;
    bool m_peeking = false;
    bool m_pinned = false;
    double m_notchWidth = 184;
    double m_notchHeight = 32;
    bool m_settingsVisible = false;
    bool m_signalsSettingsRequested = false;
    std::optional<QString> m_diskCleanupError;
    QPointer<QObject> m_terminalHandoff;
    bool m_catalogueVisible = false;
    bool m_paletteVisible = false;
    QString m_searchQuery;
    QString m_promptDraft;
    QString m_promptThreadID;
    bool m_sendingPrompt = false;
    std::optional<QString> m_promptStatus;
    std::optional<QuillmoorSettingsPage> m_settingsPageRequest;
    PanelFit m_panelFit;
    std::optional<QuillmoorEvent> m_currentEvent;
    bool m_away = false;
    ActivityHistory m_activityHistory;
    WeeklyRecap m_recap;
    double m_recapMinute = -1;
    QUuid m_navigationIntent = QUuid::createUuid();

    std::unique_ptr<VoicePromptController> m_voice;
    std::unique_ptr<NowPlayingController> m_music;
    std::unique_ptr<MachinesMonitor> m_machinesMonitor;
    std::unique_ptr<SignalsMonitor> m_signalsMonitor;
    std::unique_ptr<RevenueCatMonitor> m_revenue;
    NoticeArbiter m_notices;
    std::unique_ptr<TimerSource::Pending> m_eventTask;
    bool m_observingNoticeConditions = false;
    bool m_noticeConditionsPending = false;
    bool m_observingFlightsConditions = false;
    bool m_flightsConditionsPending = false;
    std::unique_ptr<PersistenceQueue> m_persistence;
    std::unique_ptr<LiveSources> m_live;
    std::unique_ptr<ScreenRecordingController> m_screenRecording;
    std::unique_ptr<ModuleCenter> m_modules;
    std::unique_ptr<ShareStateMonitor> m_curtain;
    std::unique_ptr<AlertSoundGate> m_alertSoundGate;

    QString m_destination;
    bool m_demoMode = false;
    bool m_soundEnabled = true;
    AlertSoundTheme m_soundTheme = AlertSoundTheme::glass;
    double m_soundVolume = 0.25;
    bool m_musicEnabled = false;
    InboxClearances m_clearances;
    SessionAlertModes m_alertModes;
    double m_inboxSeenAt = 0;
    bool m_mcpEnabled = false;

    double m_statusClock = -1e300;  // the distant past
    std::unique_ptr<TimerSource::Pending> m_statusBoundary;
    std::optional<double> m_statusBoundaryAt;
    StatusHold m_statusHold;
    // The pending hold recheck: its time and its wait.
    std::optional<double> m_statusHoldRecheckAt;
    std::unique_ptr<TimerSource::Pending> m_statusHoldRecheck;
    bool m_crownChangePending = false;
    NoOutputNotices m_noOutputNotices;
    std::unique_ptr<TimerSource::Pending> m_pulseWait;
    bool m_consumingCards = false;
    quint64 m_cardGeneration = 0;
    quint64 m_loadGeneration = 0;
    // Card names whose removal failed; only the persistence worker touches it.
    std::shared_ptr<QSet<QString>> m_stuckCards = std::make_shared<QSet<QString>>();
    QString m_support;
    double m_lastSave = -1e300;
    qint64 m_savedRevision = 0;
    bool m_activityEventsUnsaved = false;
    bool m_running = false;
    double m_lastAgentWrite = -1e300;
    std::optional<QList<std::pair<Snapshot, QString>>> m_samplesBeforeHistory;
    // Set when the activity file exists but could not be read or set aside: saving
    // over it would destroy it.
    bool m_activityFileProtected = false;
    QHash<QString, QUrl> m_claudeLinks;
    qint64 m_waitingApprovals = 0;
    Workspace* m_workspace = nullptr;
};

}  // namespace quillmoor
