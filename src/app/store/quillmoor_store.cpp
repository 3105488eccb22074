/*
 * Builds the store behind the panel and turns incoming snapshots into the state the interface
 * shows. The constructor creates and wires the controllers in a fixed order, start() then picks
 * sample data, an idle state with a reason, or the live sources, and stop() ends what runs. Live
 * lines come in through receive(), which updates the snapshot, the activity history, the notices
 * and the saved files in that order. The preference setters assign the member first and write it
 * where that is allowed, because the shared helpers they call read the members rather than an
 * argument. Those helpers, such as syncMusicActivity() and updateMachinesSampling(), do nothing
 * until start() has set m_running.
 */
#include "app/store/quillmoor_store.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QPointer>
#include <QtCore/QUrlQuery>

#include "app/controllers/clipboard/clipboard_monitor.h"
#include "app/controllers/shelf/shelf_controller.h"
#include "app/controllers/signals/signals_monitor.h"
#include "app/controllers/prompter/prompter_controller.h"
#include "app/controllers/today/today_controller.h"
#include "app/store/approvals/approval_center.h"
#include "app/store/crown/alert_sound_gate.h"
#include "app/controllers/crown/alert_chime.h"
#include "app/controllers/hooks/codex_hooks.h"
#include "app/controllers/machines/machines_monitor.h"
#include "app/controllers/lifecycle/storage_health.h"
#include "app/controllers/inbox/voice_prompt_controller.h"
#include "app/platform/secret_store.h"
#include "app/platform/workspace.h"
#include "app/platform/process_runner.h"
#include "app/platform/qt_timer_source.h"
#include "app/controllers/sources/terminal_jumper.h"
#include "app/controllers/signals/revenue_cat_monitor.h"
#include "app/controllers/music/now_playing_controller.h"
#include "app/controllers/curtain/share_state_monitor.h"
#include "app/controllers/flights/flights_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/today/day_plan_voice_controller.h"
#include "app/platform/accessibility_announcer.h"
#include "app/controllers/recording/screen_recording_controller.h"
#include "app/controllers/sources/live_sources.h"
#include "app/store/persistence_queue.h"
#include "core/foundation/private_files.h"
#include "app/store/quillmoor_stored_data.h"
#include "app/store/store_preferences.h"
#include "app/store/welcome/welcome_flow.h"
#include "core/foundation/checked_math.h"
#include "core/foundation/json.h"
#include "core/foundation/paths.h"
#include "core/foundation/resources.h"
#include "core/crown/notice_destination.h"
#include "core/sources/collector_script.h"
#include "core/sessions/ssh_destination.h"

namespace quillmoor {

namespace Keys = StorePreferences;

namespace {

using namespace Qt::StringLiterals;

}  // namespace

// Leaves the timers, recording timers, music factory, live-source settings and trace hook as they
// are by default; the constructor copes with each of them being empty.
StoreEnvironment StoreEnvironment::system() {
    StoreEnvironment environment;
    // Wall-clock seconds since the Unix epoch with a fraction: 1500 ms gives 1.5. It can jump when
    // the system clock is set, so spans that must not jump use uptime instead.
    environment.now = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
    environment.secrets = SecretStore::system();
    // Counts from the first call, not from system start, so the first answer is close to zero. The
    // clock is static in the lambda, so copies of this function share it and their values can be
    // compared with each other.
    environment.uptime = [] {
        static QElapsedTimer clock = [] {
            QElapsedTimer timer;
            timer.start();
            return timer;
        }();
        return double(clock.nsecsElapsed()) / 1e9;
    };
    // Looked up at each call rather than once, so start() sees the file as it is at that moment.
    // No value makes start() report a missing collector instead of running one.
    environment.collectorPath = []() -> std::optional<QString> {
        const QString path = paths::resourcesDirectory() + u"/quillmoor_collector.py"_s;
        if (QFileInfo(path).isFile())
            return path;
        return std::nullopt;
    };
    environment.announce = [](const QString& text, int priority) { AccessibilityAnnouncer::post(text, priority); };
    environment.playSound = &AlertChime::play;
    return environment;
}

// ---------------------------------------------------------------- construction

QuillmoorStore::QuillmoorStore(bool diagnosticsOnly, StoreEnvironment environment, QObject* parent)
    : QObject(parent), m_diagnosticsOnly(diagnosticsOnly), m_environment(std::move(environment)) {
    // These four hooks are later called without a null check, so an empty one must be filled here.
    // Secrets are deliberately absent from the list: a caller that passes none gets
    // SecretStore::unavailable() further down, not the system's store.
    const StoreEnvironment fallback = StoreEnvironment::system();
    if (!m_environment.now)
        m_environment.now = fallback.now;
    if (!m_environment.uptime)
        m_environment.uptime = fallback.uptime;
    if (!m_environment.collectorPath)
        m_environment.collectorPath = fallback.collectorPath;
    if (!m_environment.announce)
        m_environment.announce = fallback.announce;
    // An injected timer source drives both the waits and the pulse, so one test clock can move
    // everything. Otherwise waits are precise, while the pulse uses Qt's coarsest timer because a
    // second more or less does not matter to it.
    m_timers = m_environment.timers ? m_environment.timers : std::make_shared<QtTimerSource>(Qt::PreciseTimer);
    m_pulseTimers =
        m_environment.timers ? m_environment.timers : std::make_shared<QtTimerSource>(Qt::VeryCoarseTimer);

    // 1. Initial values; the recap of the still empty history.
    m_recap = m_activityHistory.recap(QString(), now());

    // 2. Owned controllers that need no defaults of their own first.
    trace("create:voice");
    m_voice = std::make_unique<VoicePromptController>(m_timers);
    m_workspace = &Workspace::system();
    terminalPreparation = TerminalJumper::steps;
    // The tool's result is ignored, so done cannot tell a failed run from a good one. An empty
    // done is allowed.
    terminalRunner = [this](const QString& tool, const QStringList& arguments, double timeout,
                            std::function<void()> done) {
        ProcessRunner::run(tool, arguments, timeout, this, [done = std::move(done)](const ProcessRunner::Result&) {
            if (done)
                done();
        });
    };
    trace("create:music");
    m_music = m_environment.music ? m_environment.music() : std::make_unique<NowPlayingController>();
    trace("create:fleet");
    MachinesMonitorEnvironment machines;
    // Read from the preferences each time the monitor asks, so a changed override needs no new
    // monitor. A missing preference is passed on as empty data.
    machines.overrides = [this] {
        return MachineList::overridesFromJson(Keys::read(m_defaults, Keys::fleetSSHOverrides).value_or(QByteArray()));
    };
    m_machinesMonitor = std::make_unique<MachinesMonitor>(std::move(machines));
    connect(m_machinesMonitor.get(), &MachinesMonitor::machinesChanged, this, &QuillmoorStore::changed);
    trace("create:integrations");
    {
        // Both monitors share this one secret store, whichever of the two it turns out to be.
        const std::shared_ptr<SecretStore> secrets =
            m_environment.secrets ? m_environment.secrets : SecretStore::unavailable();
        SignalsMonitor::Services mixpanel;
        mixpanel.secrets = secrets;
        m_signalsMonitor = std::make_unique<SignalsMonitor>(m_defaults, std::move(mixpanel));
        trace("create:revenue");
        RevenueCatMonitor::Services revenue;
        revenue.secrets = secrets;
        m_revenue = std::make_unique<RevenueCatMonitor>(std::move(revenue));
        // The signal cards and the revenue overview follow the monitors.
        connect(m_signalsMonitor.get(), &SignalsMonitor::changed, this, &QuillmoorStore::changed);
        connect(m_revenue.get(), &RevenueCatMonitor::changed, this, &QuillmoorStore::changed);
    }
    trace("create:notices");
    m_notices = NoticeArbiter();
    trace("create:persistence");
    m_persistence = std::make_unique<PersistenceQueue>();

    // 3. The SSH destination.
    m_destination = Keys::read(m_defaults, Keys::sshDestination).value_or(QString());

    // 4. Live sources, which decide the initial demo mode.
    trace("create:live");
    // The live sources get the store's clock unless they bring their own, because the arrival
    // times they report land in m_lastReceived next to values taken from now().
    LiveSourcesEnvironment sources = m_environment.sources;
    if (!sources.now)
        sources.now = m_environment.now;
    m_live = std::make_unique<LiveSources>(m_defaults, m_diagnosticsOnly, std::move(sources));
    // Assigned directly, not through setDemoMode(): that setter would store the choice as if the
    // user had made it, and would reset navigation and recap while the store is still half built.
    m_demoMode = m_live->initialPlan().demo;
    // The source views read the live sources through the store.
    connect(m_live.get(), &LiveSources::changed, this, &QuillmoorStore::changed);

    // 5. Plain settings.
    m_soundEnabled = Keys::read(m_defaults, Keys::soundEnabled).value_or(true);
    // A stored name that no theme matches falls back to glass, just as a missing one does.
    m_soundTheme = alertSoundThemeFromRaw(Keys::read(m_defaults, Keys::soundTheme).value_or(QString()))
                       .value_or(AlertSoundTheme::glass);
    m_soundVolume = Keys::read(m_defaults, Keys::soundVolume).value_or(0.25);
    m_musicEnabled = Keys::read(m_defaults, Keys::musicEnabled).value_or(false);
    m_mcpEnabled = Keys::read(m_defaults, Keys::mcpEnabled).value_or(false);

    // 6. Clearances, from the standard defaults even for a self-check instance.
    if (const auto data = Keys::read(m_defaults, Keys::inboxClearances)) {
        // Data that cannot be decoded is passed over, which leaves the default clearances in
        // place.
        if (auto decoded = json::decode<InboxClearances>(*data, json::KeyStyle::Exact))
            m_clearances = std::move(*decoded);
    }

    // 7. Alert modes; self-check instances start empty. Old choices are dropped.
    if (!m_diagnosticsOnly) {
        if (const auto data = Keys::read(m_defaults, Keys::sessionAlertModes)) {
            if (auto decoded = json::decode<SessionAlertModes>(*data, json::KeyStyle::Exact))
                m_alertModes = std::move(*decoded);
        }
    }
    m_alertModes.forget(now());

    // 8. When the inbox was last looked at.
    m_inboxSeenAt = Keys::read(m_defaults, Keys::inboxSeenAt).value_or(now());

    // 9. The support folder.
    m_support = paths::supportDirectory();

    // 10. Self-check instances give their controllers an emptied, isolated suite.
    if (m_diagnosticsOnly) {
        // Has to come before the controllers of step 11, which take their preferences from
        // controllerDefaults(). That method returns the standard defaults until this suite exists,
        // so a later creation would let a self-check work on the user's own settings. Old keys are
        // removed so that one self-check does not see what another left.
        m_diagnosticDefaults = std::make_unique<Preferences>(QString::fromLatin1(Keys::kDiagnosticsDomain));
        for (const QString& key : m_diagnosticDefaults->keys())
            m_diagnosticDefaults->remove(key);
        m_diagnosticDefaults->sync();
    }

    // 11. Screen recording, module center, share state and alert-sound gate.
    trace("create:screenRecording");
    {
        ScreenRecordingEnvironment recording = ScreenRecordingEnvironment::system();
        if (m_environment.now)
            recording.wallClock = m_environment.now;
        // An injected source replaces both of the recorder's timers; without one the system's own
        // pair stays.
        if (m_environment.recordingTimers)
            recording.timers = recording.windowTimers = m_environment.recordingTimers;
        m_screenRecording =
            std::make_unique<ScreenRecordingController>(controllerDefaults(), m_diagnosticsOnly, std::move(recording));
    }
    trace("create:modules");
    // A self-check passes no folder, so its modules are not given the user's support folder to
    // work in.
    m_modules = std::make_unique<ModuleCenter>(controllerDefaults(),
                                               m_diagnosticsOnly ? std::nullopt : std::optional<QString>(m_support),
                                               [this] { return now(); });
    // Dereferences the recorder and the module center, so both must have been created by now.
    trace("create:curtain");
    m_curtain = std::make_unique<ShareStateMonitor>(controllerDefaults(), *m_screenRecording, *m_modules);
    trace("create:alertSoundGate");
    m_alertSoundGate = std::make_unique<AlertSoundGate>();
    m_alertSoundGate->play = m_environment.playSound;

    // 12. The support folder and the launch load of the activity file.
    if (!m_diagnosticsOnly) {
        const bool made = PrivateFiles::makePrivateFolder(m_support);
        // Copied at once, before another call can overwrite errno. It only means something to the
        // health check when made is false.
        const int error = errno;
        StorageHealth::shared().checkDataFolder(m_support, made, error);
        // While this list exists, receive() also keeps each snapshot together with its history
        // key. It has to exist before the activity load begins, or lines that arrive during the
        // load would not be kept.
        m_samplesBeforeHistory.emplace();
        // What interrupted writes left behind goes first, before this run writes anything.
        m_persistence->run([activity = activityPath(), agentState = agentStatePath(), cards = cardFolder(),
                            at = now()] {
            PrivateFiles::sweepLeftovers(activity);
            PrivateFiles::sweepLeftovers(agentState);
            QuillmoorStoredData::sweepCardTemporaries(cards, at);
        });
        trace("load:activity");
        startActivityLoad();
        PrivateFiles::remove(m_support + u"/heat.json"_s);
    }

    // 13. A first measured pane height, so the panel opens at a sensible size.
    fitPanel(320);

    // 14. The recap.
    refreshRecap(true);

    // 15. Day planner hooks, notice conditions and the music peek.
    trace("attach:dayPlanner");
    attachDayPlanner();
    trace("observe:noticeConditions");
    observeNoticeConditions();
    trace("wire:musicPeek");
    wireMusicPeek();
    observeCrown();

    // What cannot be kept shows in the panel's footer and the settings window.
    connect(&StorageHealth::shared(), &StorageHealth::changed, this, [this] { Q_EMIT changed(); });
    // What a failed save left only in memory is written again.
    connect(&StorageHealth::shared(), &StorageHealth::retrySaves, this, [this] {
        m_modules->clipboard().saveAgainIfUnsaved();
        m_modules->shelf().saveAgainIfUnsaved();
        saveActivityAgainIfUnsaved();
    });

    // 16. Module notices go to the notice side as events without a session.
    QPointer<QuillmoorStore> self(this);
    // The callback holds a guarded pointer and looks at it first, since the one who calls it does
    // not know whether the store still exists.
    m_modules->onNotice = [self](const ModuleNotice& notice) {
        if (!self)
            return;
        QuillmoorEvent event;
        // With an occurrence ID the event ID is built from it, so the same occurrence can be
        // recognised when it is reported again. Without one a fresh UUID makes each notice an
        // event of its own.
        event.id = notice.destination().eventID(notice.occurrenceID ? *notice.occurrenceID
                                                           : QUuid::createUuid().toString(QUuid::WithoutBraces));
        event.kind = notice.kind;
        event.title = notice.title;
        event.detail = notice.detail;
        // An empty symbol must not replace the one a new event starts with.
        if (!notice.symbol.isEmpty())
            event.symbol = notice.symbol;
        event.crown = notice.crown;
        event.curtained = notice.curtained;
        event.occurredAt = self->now();
        self->enqueue({event}, false);
    };

    // 17. The flights controller wants the board while the agent tools are on.
    m_modules->flights().setMCP(m_mcpEnabled);

    // 18. Whether speaking now would disturb.
    m_modules->flights().audioBusy = [self](bool automatic) {
        // A store that is gone counts as busy, so nothing starts to speak on its behalf.
        if (!self)
            return true;
        const DayPlanVoiceController& planner = self->m_modules->dayPlanner();
        // Any one of these silences Flights, even when the user asked for an answer: a recording,
        // a playing prompter, a planner conversation or its lead-in, voice input, a share trigger,
        // or a curtain policy that hides the flights pane.
        if (self->m_screenRecording->busy() || self->m_modules->prompter().playing() || planner.hasConversation() ||
            planner.inLeadIn() || self->m_voice->isListening() || self->m_curtain->hasTrigger() ||
            self->curtainPolicy().hides(CurtainPane::flights))
            return true;
        // An open panel holds back only speech that starts by itself. With the panel open and
        // nothing above busy, an automatic announcement gets true and waits, while an answer the
        // user asked for gets false and may be spoken.
        return automatic && self->m_expanded;
    };

    // 19. Flights follows who holds the audio.
    trace("observe:flightsConditions");
    observeFlightsConditions();

    // 20. Whether the module nudges should wait.
    m_modules->today().isBusy = [self] {
        // As above, a missing store answers busy, so the nudges wait.
        if (!self)
            return true;
        return self->m_expanded || self->m_screenRecording->busy() || self->m_modules->prompter().playing();
    };
    trace("constructed");
}

QuillmoorStore::~QuillmoorStore() {
    // Queued jobs hold no pointer to the store, so none has to finish first: the queue's
    // own end waits for them, bounded, and the quit order has flushed them already.
}

// Serves the owned controllers only. The store's own settings are read from m_defaults even in a
// self-check, and their setters ask writesDefaults() before they write.
Preferences& QuillmoorStore::controllerDefaults() {
    return m_diagnosticDefaults ? *m_diagnosticDefaults : m_defaults;
}

void QuillmoorStore::trace(const char* step) const {
    if (m_environment.trace)
        m_environment.trace(step);
}

void QuillmoorStore::waitForPersistence() {
    m_persistence->waitForDone();
}

bool QuillmoorStore::waitForPersistence(std::chrono::milliseconds bound) {
    return m_persistence->waitForDone(bound);
}

// ---------------------------------------------------------------- start and stop

void QuillmoorStore::start() {
    // The running sources are ended where this start runs none, and otherwise left to
    // the live sources' own start: a restart towards the same SSH machine keeps the old
    // collector there until the new one has printed, so its approval listener never goes.
    trace("start:begin");
    // Also serves as a restart, so what the former source left is forgotten first. Without
    // m_lastReceived, online() answers false until a line arrives, and clearing the snapshot also
    // withdraws the remote-approvals flag.
    m_lastError.reset();
    m_lastReceived.reset();
    setSnapshot(std::nullopt);
    trace("start:clearNotices");
    arbitrate(NoticeArbiter::Input::clear(), uptime());
    // startPulse() returns at once if a pulse already runs or this is a self-check, so a restart
    // does not add a second timer.
    if (m_mcpEnabled) {
        trace("start:pulse");
        startPulse();
    }
    // Must be set before updateMachinesSampling() and syncMusicActivity() below, since both return
    // at once while the store is not running.
    m_running = true;
    trace("start:fleet");
    updateMachinesSampling();
    // A restart leaves a running monitor alone; the module center is treated the same way below.
    if (!m_signalsMonitor->running()) {
        trace("start:integrations");
        m_signalsMonitor->start();
    }
    // A self-check starts no revenue monitor, approvals, alert sounds or modules. Its music call
    // has no effect either, because syncMusicActivity() returns early for such an instance.
    if (m_diagnosticsOnly) {
        syncMusicActivity();
    } else {
        trace("start:revenue");
        m_revenue->start();
        trace("start:approvals");
        ApprovalCenter::shared().start(*this);
        trace("start:alertSoundGate");
        m_alertSoundGate->start(*this);
        trace("start:music");
        syncMusicActivity();
        if (!m_modules->running()) {
            trace("start:modules");
            m_modules->start();
        }
    }

    if (m_demoMode) {
        trace("start:demo");
        // Sample data and live lines must not mix, so sources left over from an earlier start are
        // ended before the sample is received.
        m_live->stop();
        setConnection(u"Demo"_s, std::nullopt);
        Snapshot sample = Snapshot::demo();
        // The sample's limits are moved to the current time, so they do not show the fixed times
        // they were made with.
        if (sample.limits)
            sample.limits = sample.limits->rebased(now());
        // Without a source, receive() takes the sample whole instead of merging the live
        // snapshots, and files it under the demo history key.
        receive(sample, std::nullopt);
        Q_EMIT changed();
        return;
    }

    // One usable source is enough. With an invalid destination but This computer turned on, the
    // start goes on and passes no destination to the live sources further down.
    const bool validDestination = SSHDestination::validate(m_destination);
    if (!validDestination && !m_live->thisMac()) {
        m_live->stop();
        setConnection(u"Not connected"_s, u"Turn on This computer or add an SSH machine in Settings."_s);
        Q_EMIT changed();
        return;
    }
    // A missing path and an unreadable file both leave script empty and end in the same message.
    const auto collectorPath = m_environment.collectorPath();
    const auto script = collectorPath ? resources::readFile(*collectorPath) : std::nullopt;
    if (!script) {
        m_live->stop();
        setConnection(u"Not connected"_s, u"The bundled collector is missing. Rebuild Quillmoor."_s);
        Q_EMIT changed();
        return;
    }
    trace("start:live");
    QPointer<QuillmoorStore> self(this);
    // The callback may run long after this call, so it checks the guarded pointer before touching
    // the store. A received or notice event that carries no payload is ignored.
    m_live->start(validDestination ? std::optional<QString>(m_destination) : std::nullopt,
                  CollectorScript::sent(*script), [self](const LiveSources::Event& event) {
                      if (!self)
                          return;
                      switch (event.kind) {
                      case LiveSources::Event::Kind::received:
                          if (event.snapshot)
                              self->receive(*event.snapshot, event.source, event.arrivedAt, event.followed);
                          break;
                      case LiveSources::Event::Kind::status:
                          self->setConnection(event.connection, event.problem);
                          break;
                      case LiveSources::Event::Kind::notice:
                          if (event.notice)
                              self->enqueue({*event.notice}, false);
                          break;
                      }
                  });
    Q_EMIT changed();
}

// Does not itself clear the snapshot; the next start() does that. Notices are cleared here as they
// are there.
void QuillmoorStore::stop() {
    trace("stop:navigation");
    navigationStep();
    trace("stop:live");
    m_live->stop();
    trace("stop:statusBoundary");
    m_statusBoundary.reset();
    m_statusBoundaryAt.reset();
    trace("stop:clearNotices");
    arbitrate(NoticeArbiter::Input::clear(), uptime());
    trace("stop:pulse");
    stopPulse();
    // From here on, changes to music, panel or agent tools no longer start the music or the
    // machine sampling through their helpers, and setThisMac() stores its choice without a
    // restart.
    m_running = false;
    trace("stop:voice");
    m_voice->finishSession();
    m_voice->setLastError(std::nullopt);
    trace("stop:controllers");
    m_music->stop();
    m_machinesMonitor->stop();
    m_signalsMonitor->stop();
    m_revenue->stop();
    m_modules->stop();
    ApprovalCenter::shared().stop();
    m_alertSoundGate->stop();
    // Card reads still in flight come back to a stopped store and are dropped.
    ++m_cardGeneration;
    trace("stop:saveKept");
    saveKept();
    trace("stop:removeAgentState");
    // Comes after the pulse and the live sources have been stopped, since pulse() and receive()
    // both write the agent state and would bring the file back.
    removeAgentState();
    Q_EMIT changed();
}

void QuillmoorStore::startPulse() {
    // m_pulseWait is also the mark of a running pulse, so calling this twice keeps the first
    // timer.
    if (m_diagnosticsOnly || m_pulseWait)
        return;
    m_pulseWait = m_pulseTimers->every(1.0, [this] { pulse(); });
}

void QuillmoorStore::stopPulse() {
    // Dropping the handle is what ends the timer, and it lets startPulse() make a new one.
    m_pulseWait.reset();
}

// A wait of 1.2345 s is 1234.5 ms, is rounded up to 1235 ms and becomes 1.235 s. A wait of -0.5 s
// is clamped to 0 and so is due at once. The caller owns the returned handle.
std::unique_ptr<TimerSource::Pending> QuillmoorStore::after(double seconds, std::function<void()> fire) {
    // Rounded up, so a wait never ends before its moment; an impossible span waits as
    // long as a timer can.
    const auto milliseconds = checked::roundedToInt64(std::ceil(seconds * 1000.0));
    // The largest int in milliseconds is 2147483647, or about 24.8 days. It is both the upper
    // bound and the stand-by for a span that does not fit a 64-bit integer.
    const qint64 limit = std::numeric_limits<int>::max();
    return m_timers->after(double(std::clamp<qint64>(milliseconds.value_or(limit), 0, limit)) / 1000.0,
                           std::move(fire));
}

// Runs about once a second while the agent tools are on. Without it, events held back by the save
// spacing would have to wait for the next snapshot to be written.
void QuillmoorStore::pulse() {
    // Events that came within the spacing of the last save are written a second later.
    if (m_activityEventsUnsaved)
        saveActivity(false);
    writeAgentState(false);
    consumeCards();
}

// ---------------------------------------------------------------- intake

void QuillmoorStore::receive(const Snapshot& snapshot, const std::optional<QString>& source,
                             std::optional<double> arrivedAt, bool followed) {
    trace("receive:snapshot");
    // With a source, the argument is the line of a single machine, while the panel shows both. The
    // shown snapshot is therefore merged from the latest remote and local ones, and the history
    // further down still takes the single line under that machine's own key. The merge may give
    // nothing, hence the test of next below.
    std::optional<Snapshot> next = source ? Snapshot::merging(m_live->remoteSnapshot(), m_live->localSnapshot())
                                          : std::optional<Snapshot>(snapshot);
    // A line that repeats the last one but for its time and the machine's readings (load,
    // memory, temperatures) changes nothing a closed panel shows: the readings are kept
    // for the files and the panel's next opening, and nothing is drawn again.
    const bool repeat = !m_expanded && m_snapshot && next && Snapshot::repeatsButReadings(*m_snapshot, *next);
    // Skips setSnapshot() and with it the signal and the derived flags, which a change in readings
    // alone does not touch.
    if (repeat)
        m_snapshot = std::move(next);
    else
        setSnapshot(std::move(next));
    const double at = now();
    // The arrival time counts, not the time of handling. A line that was held back for a while
    // must not make the source look online for longer than it was.
    m_lastReceived = arrivedAt.value_or(at);

    trace("receive:ingest");
    const QString key = source ? historyKey(*source) : currentHistoryKey();
    const QList<QuillmoorEvent> events = m_activityHistory.ingest(snapshot, key);
    // A repeat can still bring events out of the history; then it is not quiet and goes through
    // notices and the signal like a new line.
    const bool quiet = repeat && events.isEmpty();
    refreshRecap(false);

    // Once the buffer is full the oldest sample goes first, so a slow load costs the earliest
    // lines and memory stays bounded.
    if (m_samplesBeforeHistory) {
        m_samplesBeforeHistory->append({snapshot, key});
        while (m_samplesBeforeHistory->size() > kBufferedSamples)
            m_samplesBeforeHistory->removeFirst();
    }
    // A quiet line that another follows at once brought only readings, now in the
    // history; boundaries, notices and saves are judged at the newer line.
    if (quiet && followed)
        return;

    // Sample data must not raise notices or lead to automatic approvals, and a self-check must not
    // act on the user's sessions.
    if (!m_demoMode && !m_diagnosticsOnly && !quiet) {
        trace("receive:notices");
        enqueue(events, false);
        trace("receive:approvals");
        ApprovalCenter::shared().autoApprove(*this);
        // A snapshot without approvals is passed on as an empty set, so the hooks are told about
        // this line as well.
        CodexHooks::shared().saw(snapshot.approvals.value_or(PendingApprovals{}), m_destination);
    }
    trace("receive:statusBoundary");
    passStatusBoundary(at, quiet);
    trace("receive:dismiss");
    dismissHandledNotice(at);
    trace("receive:saveActivity");
    // Set before the save, because saveActivity() may hold back when the last save was too recent;
    // pulse() looks at this flag and tries again.
    if (!events.isEmpty())
        m_activityEventsUnsaved = true;
    saveActivity(false);
    trace("receive:agentState");
    writeAgentState(false);
    // setSnapshot() has already signalled the new snapshot; this second signal covers what changed
    // after it, such as the history and the recap.
    if (!quiet)
        Q_EMIT changed();
}

// Everything derived from the snapshot is renewed here, so the member should be replaced through
// this method unless the derived values are known to stay the same. Without a snapshot, or with an
// empty approvals list, the remote-approvals flag becomes false.
void QuillmoorStore::setSnapshot(std::optional<Snapshot> snapshot) {
    m_snapshot = std::move(snapshot);
    rememberClaudeLinks();
    setHasRemoteApprovals(m_snapshot && m_snapshot->approvals && !m_snapshot->approvals->items.isEmpty());
    Q_EMIT changed();
}

void QuillmoorStore::setConnection(const QString& connection, std::optional<QString> error) {
    // Live sources may report the same status again; that must not cause a redraw.
    if (m_connection == connection && m_lastError == error)
        return;
    m_connection = connection;
    m_lastError = std::move(error);
    Q_EMIT changed();
}

// ---------------------------------------------------------------- derived answers

bool QuillmoorStore::online(double at) const {
    // Sample data does not age, so its presence is enough.
    if (m_demoMode)
        return m_snapshot.has_value();
    if (!m_lastReceived)
        return false;
    // The window's end is already offline: a line received at 100 stops counting exactly at 100
    // plus kOnlineWindow. onlineExpiry() returns that same moment, so a check made then sees the
    // change.
    return at - *m_lastReceived < kOnlineWindow;
}

// Gives the moments at which an answer about freshness may change, so a caller knows when to look
// again. The list is not sorted and can hold moments already past.
QList<double> QuillmoorStore::onlineExpiry() const {
    if (m_demoMode)
        return {};
    QList<double> expiries;
    if (m_lastReceived)
        expiries.append(*m_lastReceived + kOnlineWindow);
    expiries.append(m_live->freshness().expiries());
    return expiries;
}

// A valid destination wins even when This computer is watched too. Without either, the destination
// is returned as it stands, which may be an empty string.
QString QuillmoorStore::sourceKey() const {
    if (m_demoMode)
        return ActivityHistory::demoSource();
    if (!SSHDestination::validate(m_destination) && m_live->thisMac())
        return LiveSources::thisMacKey();
    return m_destination;
}

QString QuillmoorStore::historyKey(const QString& liveKey) {
    // A destination may be named "demo": remote machines get keys of their own.
    if (liveKey == LiveSources::thisMacKey())
        return liveKey;
    return ActivityHistory::remoteSource(liveKey);
}

QString QuillmoorStore::currentHistoryKey() const {
    // Demo is answered here first because historyKey() would turn the demo key into that of a
    // remote machine.
    if (m_demoMode)
        return ActivityHistory::demoSource();
    return historyKey(sourceKey());
}

// Tries the listed machine's name, then the destination itself, then the snapshot's host name. A
// destination that no listed machine carries is thus shown as it was typed.
std::optional<QString> QuillmoorStore::remoteName() const {
    for (const ListedMachine& machine : machines()) {
        if (machine.sshDestination && *machine.sshDestination == m_destination)
            return machine.name;
    }
    if (!m_destination.isEmpty())
        return m_destination;
    if (m_snapshot)
        return m_snapshot->machine.hostname;
    return std::nullopt;
}

// With This computer on and the remote side off the answer is "This computer"; with a remote
// called build that is not off it is "This computer and build". With This computer off, only the
// remote name is left, or an empty string.
QString QuillmoorStore::sourceName() const {
    if (m_demoMode)
        return u"sample data"_s;
    const auto remote = remoteName();
    if (m_live->thisMac() && m_live->remotePhase() == LiveSources::Phase::off)
        return u"This computer"_s;
    if (m_live->thisMac() && remote)
        return u"This computer and "_s + *remote;
    return remote.value_or(QString());
}

QList<ListedMachine> QuillmoorStore::machines() const {
    // An empty fixture list still counts as set and shows no machines; only an unset one falls
    // back to the monitor. The signal cards work the same way.
    return m_diagnosticMachines ? *m_diagnosticMachines : m_machinesMonitor->machines();
}

QList<SignalCard> QuillmoorStore::signalCards() const {
    return m_diagnosticSignals ? *m_diagnosticSignals : m_signalsMonitor->cards();
}

void QuillmoorStore::selectMachine(const ListedMachine& machine) {
    if (!machine.sshDestination || !SSHDestination::validate(*machine.sshDestination))
        return;
    // Destination and demo mode are set before start(), which reads both to choose its source.
    // Navigation is reset separately because the setters do so only on a difference, and picking
    // the current machine again should still lead back.
    setDestination(*machine.sshDestination);
    setDemoMode(false);
    resetNavigation();
    if (!m_diagnosticsOnly)
        start();
}

void QuillmoorStore::updateMachinesSampling() {
    if (!m_running)
        return;
    // With the panel closed and the agent tools off, a normal instance stops the machine monitor
    // and lets repeated lines be held back. Any change to one of these three inputs has to be
    // followed by a call to this method.
    const bool readingsWanted = m_expanded || m_mcpEnabled || m_diagnosticsOnly;
    if (readingsWanted)
        m_machinesMonitor->start();
    else
        m_machinesMonitor->stop();
    // The open panel and the agent-state file show each line's readings as it comes;
    // otherwise they only go into the activity history, which takes them a few at a time.
    m_live->setHoldingRepeats(!readingsWanted);
}

void QuillmoorStore::leaveDemo() {
    setDemoMode(false);
    // Once the demo choice is stored, an unstored local choice follows whether sessions
    // were found, which a new user's home has none of: keep watching what is watched now.
    if (m_live->thisMac())
        m_live->setThisMac(true);
    // With nothing to watch, the settings are opened instead of starting into an idle state; an
    // unset onSettings leaves the store as it is.
    if (SSHDestination::validate(m_destination) || m_live->thisMac()) {
        start();
        return;
    }
    if (onSettings)
        onSettings();
}

bool QuillmoorStore::offersDemo() const {
    return AgentSourcePlan::offersDemo(m_demoMode, m_live->sessionsFound(), m_destination);
}

bool QuillmoorStore::watchingFirstRun(double at) const {
    // True only while the local source works, nothing has failed and the inbox is empty, so the
    // waiting state gives way to the first item or problem.
    return offersDemo() && m_live->thisMac() && !m_live->localProblem() && !m_lastError && inbox(at).isEmpty();
}

// An unchanged value is still passed on, because the live sources may be following a choice that
// was never stored and this fixes it. Only a real change restarts the sources.
void QuillmoorStore::setThisMac(bool on) {
    if (m_live->thisMac() == on) {
        m_live->setThisMac(on);
        return;
    }
    m_live->setThisMac(on);
    if (m_running)
        start();
}

// ---------------------------------------------------------------- settings

void QuillmoorStore::setHasRemoteApprovals(bool value) {
    if (m_hasRemoteApprovals == value)
        return;
    m_hasRemoteApprovals = value;
    Q_EMIT changed();
}

void QuillmoorStore::setExpanded(bool value) {
    if (m_expanded == value)
        return;
    // Set before the calls below, because the music and machine helpers read m_expanded to decide
    // what should run.
    m_expanded = value;
    // Works on a copy and hands it to setPanelFit(), so the change goes through that setter.
    // Opening is timed with uptime, which a changed system clock does not disturb.
    PanelFit fit = m_panelFit;
    if (value)
        fit.opened(uptime());
    else
        fit.closed();
    setPanelFit(fit);
    m_modules->panelVisibilityChanged(value);
    syncMusicActivity();
    updateMachinesSampling();
    if (value)
        setPeeking(false);
    Q_EMIT changed();
}

void QuillmoorStore::setCurrentEvent(std::optional<QuillmoorEvent> event) {
    if (m_currentEvent == event)
        return;
    m_currentEvent = std::move(event);
    Q_EMIT changed();
}

void QuillmoorStore::setAway(bool value) {
    if (m_away == value)
        return;
    m_away = value;
    Q_EMIT awayChanged();
    Q_EMIT changed();
}

// Does not restart the sources; a caller who wants the new machine watched calls start()
// afterwards, as selectMachine() does.
void QuillmoorStore::setDestination(const QString& value) {
    const bool differs = value != m_destination;
    m_destination = value;
    if (writesDefaults())
        Keys::write(m_defaults, Keys::sshDestination, value);
    if (!differs)
        return;
    resetNavigation();
    // The history key is built from the destination, so a recap made for the former machine would
    // be wrong now.
    refreshRecap(true);
    Q_EMIT changed();
}

// Written even when the value is the same, because the initial mode came from the live sources'
// plan and may never have been stored. Like setDestination(), it leaves the restart to the caller.
void QuillmoorStore::setDemoMode(bool value) {
    const bool differs = value != m_demoMode;
    m_demoMode = value;
    if (writesDefaults())
        Keys::write(m_defaults, Keys::demoMode, value);
    if (!differs)
        return;
    resetNavigation();
    refreshRecap(true);
    Q_EMIT changed();
}

void QuillmoorStore::setSoundEnabled(bool value) {
    const bool differs = value != m_soundEnabled;
    m_soundEnabled = value;
    if (writesDefaults())
        Keys::write(m_defaults, Keys::soundEnabled, value);
    if (differs)
        Q_EMIT changed();
}

void QuillmoorStore::setSoundTheme(AlertSoundTheme value) {
    const bool differs = value != m_soundTheme;
    m_soundTheme = value;
    if (writesDefaults())
        Keys::write(m_defaults, Keys::soundTheme, toRaw(value));
    if (differs)
        Q_EMIT changed();
}

void QuillmoorStore::setSoundVolume(double value) {
    const bool differs = value != m_soundVolume;
    m_soundVolume = value;
    if (writesDefaults())
        Keys::write(m_defaults, Keys::soundVolume, value);
    if (differs)
        Q_EMIT changed();
}

void QuillmoorStore::setInboxSeenAt(double value) {
    const bool differs = value != m_inboxSeenAt;
    m_inboxSeenAt = value;
    if (writesDefaults())
        Keys::write(m_defaults, Keys::inboxSeenAt, value);
    if (differs)
        Q_EMIT changed();
}

void QuillmoorStore::setMusicEnabled(bool value) {
    const bool differs = value != m_musicEnabled;
    m_musicEnabled = value;
    if (writesDefaults())
        Keys::write(m_defaults, Keys::musicEnabled, value);
    // Runs even for an unchanged value, and only after m_musicEnabled is set, which the helper
    // reads.
    syncMusicActivity();
    if (differs)
        Q_EMIT changed();
}

void QuillmoorStore::setMcpEnabled(bool value) {
    const bool differs = value != m_mcpEnabled;
    m_mcpEnabled = value;
    if (writesDefaults())
        Keys::write(m_defaults, Keys::mcpEnabled, value);
    m_modules->flights().setMCP(value);
    if (value) {
        // Written right away, so the agent tools need not wait for the first pulse to find a state
        // file.
        writeAgentState(true);
        startPulse();
    } else {
        // The pulse has to end before the file is removed, or its next tick could write it again.
        stopPulse();
        // Card reads begun under the old number are dropped when they return, as after stop().
        ++m_cardGeneration;
        removeAgentState();
    }
    updateMachinesSampling();
    if (differs)
        Q_EMIT changed();
}

// Replaces the whole value, then saves and signals without comparing it with the old one;
// setAlertModes() does the same.
void QuillmoorStore::setClearances(InboxClearances value) {
    m_clearances = std::move(value);
    saveClearances();
    Q_EMIT changed();
}

void QuillmoorStore::setAlertModes(SessionAlertModes value) {
    m_alertModes = std::move(value);
    saveAlertModes();
    Q_EMIT changed();
}

// ---------------------------------------------------------------- self-check fixtures

void QuillmoorStore::setDiagnosticEvents(std::optional<QList<QuillmoorEvent>> events) {
    if (!m_diagnosticsOnly)
        return;
    m_diagnosticEvents = std::move(events);
    Q_EMIT changed();
}

// Passing no value gives the view back to the monitor's own list.
void QuillmoorStore::setDiagnosticMachines(std::optional<QList<ListedMachine>> machines) {
    if (!m_diagnosticsOnly)
        return;
    m_diagnosticMachines = std::move(machines);
    Q_EMIT changed();
}

void QuillmoorStore::setDiagnosticSignals(std::optional<QList<SignalCard>> cards) {
    if (!m_diagnosticsOnly)
        return;
    m_diagnosticSignals = std::move(cards);
    Q_EMIT changed();
}

void QuillmoorStore::setDiagnosticMusic(std::optional<NowPlayingTrack> track) {
    if (!m_diagnosticsOnly)
        return;
    // Read before track is moved from.
    const bool given = track.has_value();
    assign(m_diagnosticMusicTrack, std::move(track));
    // Only switches the flag the views look at; in a self-check the music helper returns before it
    // touches the player.
    setMusicEnabled(given);
}

void QuillmoorStore::setDiagnosticVoiceError(std::optional<QString> text) {
    if (!m_diagnosticsOnly)
        return;
    assign(m_diagnosticVoiceError, std::move(text));
}

void QuillmoorStore::setDiagnosticOffline(const QString& error) {
    if (!m_diagnosticsOnly)
        return;
    m_lastReceived.reset();
    setSnapshot(std::nullopt);
    // Passing the current connection text keeps it and changes only the error.
    setConnection(m_connection, error);
}

// ---------------------------------------------------------------- hooks of owned controllers

void QuillmoorStore::wireMusicPeek() {
    QPointer<QuillmoorStore> self(this);
    m_modules->onMusicActivityChange = [self] {
        if (self)
            self->syncMusicActivity();
    };
    m_music->onTrackChange = [self](const NowPlayingTrack& track) {
        // A peek makes sense only while the panel is closed, and only if the module settings ask
        // for music activity.
        if (!self || self->m_expanded || !self->m_modules->settings().showMusicActivity)
            return;
        QuillmoorEvent event;
        // A fresh UUID makes each track change a notice of its own, even when the same song plays
        // twice.
        event.id = NoticeDestination::panel().eventID(QUuid::createUuid().toString(QUuid::WithoutBraces));
        event.kind = QuillmoorEventKind::completed;
        event.title = track.title;
        event.detail = track.artist.isEmpty() ? u"Now playing"_s : track.artist;
        event.occurredAt = self->now();
        event.symbol = u"music.note"_s;
        self->enqueue({event}, false);
    };
}

void QuillmoorStore::syncMusicActivity() {
    if (!m_running || m_diagnosticsOnly)
        return;
    if (!m_musicEnabled) {
        m_music->stop();
        return;
    }
    // This is reached again at each panel or setting change, so start() has to cope with a player
    // that already runs.
    m_music->start();
    m_music->setVisible(m_expanded);
    if (m_modules->settings().showMusicActivity)
        m_music->watch();
    else
        m_music->unwatch();
}

void QuillmoorStore::attachDayPlanner() {
    QPointer<QuillmoorStore> self(this);
    DayPlanVoiceController& planner = m_modules->dayPlanner();
    planner.invite = [self] {
        // Looked up at the time of the invitation, because the constructor sets onNotice only
        // after this hook is attached. Going through it gives the invitation its event ID and time
        // like any module's notice.
        if (!self || !self->m_modules->onNotice)
            return;
        ModuleNotice notice;
        notice.symbol = u"sun.max"_s;
        //: Morning invitation to plan the day, shown on the crown.
        notice.title = QCoreApplication::translate("Quillmoor", "Plan your day");
        //: Second line of the morning invitation.
        notice.detail = QCoreApplication::translate("Quillmoor", "Click to open Today");
        notice.kind = QuillmoorEventKind::nudge;
        notice.crown = CrownNotice::ambient;
        notice.opens = QuillmoorModuleID::today;
        self->m_modules->onNotice(notice);
    };
    planner.panelOpen = [self] { return self && self->m_expanded; };
    planner.setPinned = [self](bool pinned) {
        if (self)
            self->setPinned(pinned);
    };
    planner.presenting = [self] {
        // Without a store the planner is told that something is being presented, the answer that
        // holds it back.
        if (!self)
            return true;
        return self->m_curtain->hasTrigger() || self->m_screenRecording->busy() ||
               self->m_modules->prompter().playing() || WelcomeFlow::tourShowing();
    };
}

// Three signals in one turn of the event loop lead to one pass. The flag is kept by reference
// until that pass runs, so it must be a member of the store and not a local variable.
void QuillmoorStore::passOnce(bool& pending, void (QuillmoorStore::*pass)()) {
    // Runs the pass in a turn of its own, once for a whole burst of changes.
    if (pending)
        return;
    pending = true;
    // With the store as context, Qt discards the queued call if the store is destroyed before its
    // turn.
    QMetaObject::invokeMethod(
        this,
        [this, &pending, pass] {
            // Cleared before the pass runs, so a change that the pass itself causes queues another
            // one instead of being lost.
            pending = false;
            (this->*pass)();
        },
        Qt::QueuedConnection);
}

void QuillmoorStore::observeFlightsConditions() {
    if (m_diagnosticsOnly)
        return;
    // Guards against connecting twice; a second call would only run the pass again.
    if (!m_observingFlightsConditions) {
        m_observingFlightsConditions = true;
        // Everything the audio test reads when asked for an answer the user wanted; the
        // module settings are not among them, so switching Flights on or off is no pass.
        const auto changed = [this] { passOnce(m_flightsConditionsPending, &QuillmoorStore::passFlightsConditions); };
        connect(m_screenRecording.get(), &ScreenRecordingController::stateChanged, this, changed);
        connect(&m_modules->prompter(), &PrompterController::changed, this, changed);
        connect(m_voice.get(), &VoicePromptController::listeningChanged, this, changed);
        connect(m_curtain.get(), &ShareStateMonitor::changed, this, changed);
        connect(&m_modules->dayPlanner(), &DayPlanVoiceController::changed, this, changed);
    }
    // Called directly rather than queued, so Flights knows the present conditions before any of
    // them changes.
    passFlightsConditions();
}

void QuillmoorStore::passFlightsConditions() {
    FlightsController& flights = m_modules->flights();
    // Asked as for an answer the user wanted, so an open panel alone gives false while a running
    // recording gives true. An unset test counts as not busy. Flights is told of the audio
    // priority only when something holds it.
    const bool busy = flights.audioBusy ? flights.audioBusy(false) : false;
    m_modules->refreshFlightsAdmission();
    if (busy)
        flights.audioPriorityChanged();
}

std::optional<QString> QuillmoorStore::storageLine() const {
    return StorageHealth::shared().line();
}

void QuillmoorStore::recheckStorage() {
    // If the check changes the outcome, the signal connected in the constructor passes it on to
    // the panel.
    StorageHealth::shared().recheck();
}

}  // namespace quillmoor

#include "moc_quillmoor_store.cpp"
