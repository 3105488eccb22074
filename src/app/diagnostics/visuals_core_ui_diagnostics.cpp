/*
 * Draws the core interface fixtures by putting a fresh store into a named state, checking that
 * state where a rule depends on it, and rendering it to an image. render visits each table entry
 * twice, and renderVariant builds the store, runs prepare and hosts either a settings group or the
 * whole NotchView. prepare lays down a shared baseline before the family's own steps, so those
 * steps can override it. The approval list is shared by the whole process, which is why it is
 * cleared both before and after a variant. setInspections has to run before render for the JSON
 * reports to appear.
 */
#include "app/diagnostics/visuals_core_ui_diagnostics.h"

#include <cmath>
#include <limits>

#include <QtCore/QDir>
#include <QtCore/QUuid>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/prompter/prompter_controller.h"
#include "app/store/approvals/approval_center.h"
#include "app/diagnostics/cards_fixture_panel.h"
#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/frames_host_panel.h"
#include "app/diagnostics/module_fixtures.h"
#include "app/diagnostics/module_renders.h"
#include "app/diagnostics/ux_diagnostics.h"
#include "app/controllers/music/now_playing_controller.h"
#include "app/controllers/audio/audio_device_controller.h"
#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/panel/notch_view.h"
#include "app/controllers/recording/screen_recording_controller.h"
#include "app/settings_pages/display_settings_group.h"
#include "app/settings_pages/feature_settings_groups.h"
#include "app/controllers/lifecycle/display_preference.h"
#include "app/store/quillmoor_detail.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"
#include "core/notices/crown_notice.h"
#include "core/crown/crown_presentation.h"
#include "core/modules/module_settings.h"
#include "core/focus/focus_completion_receipt.h"
#include "core/sessions/agent_notification_badge.h"
#include "core/sessions/agent_status.h"

namespace quillmoor::CoreUIVisualDiagnostics {

namespace {

// Picks the preparation steps in prepare; settingsGroup also selects the scroll area host and
// prompter the Search inspection. Three families draw the closed crown: crown sets up session and
// completion states, activity starts from no sessions and shows one thing at a time, and collision
// piles several activities on top of each other.
enum class CoreUIFamily { dock, settingsGroup, focus, crown, activity, collision, music, prompter };

// The name is the image's base name and also the key that the prepare functions compare against.
// Rename it in both places: an unmatched name falls through to a default branch, so a misspelt
// dock name would be drawn as a constrained dock.
struct CoreUIFixture {
    QString name;
    CoreUIFamily family;
};

// In inventory and render order.
const QList<CoreUIFixture>& coreUIFixtures() {
    using F = CoreUIFamily;
    // The family cannot be read off the prefix: the Crown- rows are spread over crown, activity
    // and collision. A new row needs a matching branch in its family's prepare function unless the
    // default state there is the one wanted.
    static const QList<CoreUIFixture> fixtures{
        {QStringLiteral("Dock-all-sections"), F::dock},
        {QStringLiteral("Dock-weather-selected"), F::dock},
        {QStringLiteral("Dock-constrained"), F::dock},
        {QStringLiteral("Dock-constrained-catalogue"), F::dock},
        {QStringLiteral("Settings-presentation-readings"), F::settingsGroup},
        {QStringLiteral("Settings-display-connected"), F::settingsGroup},
        {QStringLiteral("Settings-display-disconnected"), F::settingsGroup},
        {QStringLiteral("Focus-retained-completions"), F::focus},
        {QStringLiteral("Crown-quiet-camera-only"), F::activity},
        {QStringLiteral("Crown-finished-lip"), F::crown},
        {QStringLiteral("Crown-offline-camera-only"), F::activity},
        {QStringLiteral("Crown-volume-camera-only"), F::activity},
        {QStringLiteral("Crown-feedback-expired"), F::activity},
        {QStringLiteral("Crown-active-timer"), F::activity},
        {QStringLiteral("Crown-microphone-muted"), F::activity},
        {QStringLiteral("Crown-muted-then-focus"), F::activity},
        {QStringLiteral("Crown-readable-notice"), F::activity},
        {QStringLiteral("Crown-recording-saved-camera-only"), F::activity},
        {QStringLiteral("Crown-recording-failed-camera-only"), F::activity},
        {QStringLiteral("Crown-working-lip"), F::crown},
        {QStringLiteral("Crown-needs-you-count"), F::crown},
        {QStringLiteral("Crown-retained-completion"), F::crown},
        {QStringLiteral("Crown-offline-approval-volume"), F::collision},
        {QStringLiteral("Crown-recording-approval-completion"), F::collision},
        {QStringLiteral("Crown-drop-approval-completion"), F::collision},
        {QStringLiteral("Crown-all-activities"), F::collision},
        {QStringLiteral("Music-no-track"), F::music},
        {QStringLiteral("Music-long-track"), F::music},
        {QStringLiteral("Music-paused"), F::music},
        {QStringLiteral("Music-permission-denied"), F::music},
        {QStringLiteral("Prompter-active-search"), F::prompter},
        {QStringLiteral("Prompter-paused-search"), F::prompter},
    };
    return fixtures;
}

// Appended to a base name for the accessibility drawing, so "Music-paused" also yields
// "Music-paused-accessibility". No base name may itself end this way, or two images could claim
// one file.
const QString kCoreUIAccessibilitySuffix = QStringLiteral("-accessibility");
// The display a disconnected choice names: no screen ever has it.
const QString kCoreUIMissingDisplay = QStringLiteral("00000000-0000-0000-0000-000000000001");

// Holds the installed inspections for the whole process. Both functions start out empty, and
// renderVariant tests each one before calling it, because calling an empty std::function throws.
Inspections& coreUIInspections() {
    static Inspections inspections;
    return inspections;
}

// Times in the fixtures are taken from the store's own clock, so that deadlines such as now + 3600
// are measured on the same clock as the crown presentation being checked.
double coreUINow(const QuillmoorStore& store) {
    return store.environment().now();
}

void openOn(QuillmoorStore& store, QuillmoorModuleID module) {
    store.openPanel(module, false, false);
}

// Every fixture starts here: four sessions with long titles, the module samples, no
// sound, an idle Focus clock and every module on.
void prepareCommon(QuillmoorStore& store) {
    // The list outlives any one store, so approvals set by an earlier caller would otherwise show
    // up in this fixture. Only prepareCollision fills it again.
    ApprovalCenter::shared().setLocal({});
    // The two waiting and two working sessions are what Crown-needs-you-count relies on later,
    // since that branch prepares no sessions of its own. The crown and activity branches that want
    // others call prepare again and replace these.
    QuillmoorUXDiagnostics::prepare(store,
                                    {ThreadState::waiting, ThreadState::working, ThreadState::working,
                                     ThreadState::waiting},
                                    true);
    ModuleDiagnostics::prepareModules(store);
    store.setSoundEnabled(false);
    ModuleCenter& modules = store.modules();
    resetFocusToFreshInstall(modules);
    modules.setSettings(ModuleDiagnostics::checkModuleSettings(
        QList<QuillmoorModuleID>(kAllQuillmoorModules.begin(), kAllQuillmoorModules.end())));
}

// A one-minute timer, then a 25-minute focus session followed by a short break.
void retainCompletion(QuillmoorStore& store) {
    // The receipt is built from scratch and set as a whole, so completions retained earlier are
    // replaced. Each record has a fresh identifier, which keeps the two apart, and the focus
    // session is recorded last.
    FocusCompletionReceipt receipt;
    receipt.record({QUuid::createUuid(), FocusTransition::timerFinished(60)});
    receipt.record({QUuid::createUuid(), FocusTransition::focusCompleted(25, 0, FocusPhase::shortBreak, false)});
    store.modules().focus().setReceipt(receipt);
}

// The until value is a moment on the store's clock, not a duration: now + 3600 keeps the flash
// live for as long as the drawing takes, while now - 1 makes it already expired.
void setFlash(QuillmoorStore& store, double level, double until) {
    store.modules().setFlash(ModuleFlash{RingState::level(level, RingTone::volume), until});
}

// The start lies 90 seconds in the past, so the image shows a timer already under way and not one
// at its starting value. The empty history keeps earlier sessions out of the picture.
void startTimer(QuillmoorStore& store) {
    FocusTimer timer{FocusConfiguration{}};
    timer.start(FocusMode::timer, coreUINow(store) - 90);
    store.modules().focus().setTimer(timer);
    store.modules().focus().setHistory(FocusHistory());
}

// Puts a fixed sound state into the controller: output device 3, input device 2, output at 62% and
// the input muted. The muted input is the part that the crown shows on its leading wing.
void muteMicrophone(QuillmoorStore& store) {
    AudioDeviceController& audio = store.modules().audio();
    audio.setDevices(audio.devices());
    audio.setDefaultOutput(3);
    audio.setDefaultInput(2);
    audio.setOutputVolumeValue(0.62F);
    audio.setInputMuted(true);
}

// Builds a completed event that carries a crown notice. Callers hand it to setCurrentEvent, so the
// fixed time of 0 serves as a constant and is not read from the clock.
QuillmoorEvent coreUIEvent(const QString& id, const QString& title, const QString& detail, const QString& symbol,
                           CrownNotice notice) {
    QuillmoorEvent event;
    event.id = id;
    event.kind = QuillmoorEventKind::completed;
    event.title = title;
    event.detail = detail;
    event.occurredAt = 0;
    event.symbol = symbol;
    event.crown = notice;
    return event;
}

// Only a self-check recorder takes a forced state.
void setRecording(QuillmoorStore& store, ScreenRecordingState state) {
    if (!store.diagnosticsOnly())
        return;
    // The forced state comes first and the timelapse is then cleared, so the crown has just the
    // given recording state to show. On any other store the early return above leaves the recorder
    // untouched and reports nothing.
    store.screenRecording().setState(std::move(state));
    store.screenRecording().setTimelapse(std::nullopt);
}

// The long title and artist test how the text gives way to the controls. Progress is 45 of 240, so
// the bar stands a little under a fifth of the way along.
NowPlayingTrack coreUITrack(bool playing) {
    NowPlayingTrack track;
    track.title = QStringLiteral("A very long track title that must yield space to working playback controls");
    track.artist = QStringLiteral("An artist with a long name, featuring a second artist");
    track.album = QStringLiteral("Album");
    track.isPlaying = playing;
    track.progress = 45;
    track.duration = 240;
    track.source = QStringLiteral("rhythmbox");
    return track;
}

// Three conditions have to hold together: the presentation asks for the bare width, it has no lip,
// and the collapsed width equals the notch width exactly. The last one catches a layout that
// widens although the presentation did not ask for it.
void requireCameraWidth(QuillmoorStore& store, const QString& name) {
    const CrownPresentation crown = store.crownPresentation(coreUINow(store));
    ModuleDiagnostics::require(crown.width() == CrownPresentation::Width::bare && !crown.lip() &&
                                   store.collapsedWidth() == store.notchWidth(),
                               name + QStringLiteral(" must leave the closed notch at camera width."));
}

// Keeps the badges' order, so a comparison checks the number of badges as well as each count: {1,
// 1} differs from {2} even though both add up to two.
QList<qint64> badgeCounts(const CrownPresentation& crown) {
    QList<qint64> counts;
    for (const AgentNotificationBadge& badge : crown.badges())
        counts << badge.count;
    return counts;
}

// Compares the kind of tone and ignores any value the tone carries. Without a lip the answer is
// false, so callers may read the lip once this has returned true.
bool lipTone(const CrownPresentation& crown, AgentStatus::Lip::Tone::Kind kind) {
    return crown.lip() && crown.lip()->tone.kind() == kind;
}

// Each branch sets up a single activity on an otherwise quiet crown. Unless a branch clears
// cameraWidth or returns, the result must stay at camera width. Crown-quiet-camera-only has no
// branch on purpose of its own: it is the baseline itself under that check.
void prepareActivity(QuillmoorStore& store, const QString& name) {
    // Replaces the four sessions of prepareCommon with none, since a working or waiting session
    // would give the crown a lip and hide what the activity alone does to it.
    QuillmoorUXDiagnostics::prepare(store, {}, false);
    store.setExpanded(false);
    const double now = coreUINow(store);
    bool cameraWidth = true;
    if (name == u"Crown-offline-camera-only") {
        store.setDemoMode(false);
        store.setDiagnosticOffline(QString());
    } else if (name == u"Crown-volume-camera-only") {
        // A full flash that is still live for an hour must not widen the closed notch. The next
        // branch checks the same width once the flash has run out.
        setFlash(store, 1.0, now + 3600);
    } else if (name == u"Crown-feedback-expired") {
        setFlash(store, 1.0, now - 1);
    } else if (name == u"Crown-active-timer") {
        startTimer(store);
        cameraWidth = false;
    } else if (name == u"Crown-microphone-muted") {
        muteMicrophone(store);
        cameraWidth = false;
    } else if (name == u"Crown-muted-then-focus") {
        // The timer is started before the microphone is muted, yet the check below expects the
        // mute mark first. The order on the wing therefore has to come from the presentation and
        // not from the order of events.
        startTimer(store);
        muteMicrophone(store);
        const CrownPresentation crown = store.crownPresentation(coreUINow(store));
        ModuleDiagnostics::require(crown.leading() == QList<CrownPresentation::LeadingMark>{
                                                          CrownPresentation::LeadingMark::muted,
                                                          CrownPresentation::LeadingMark::focus} &&
                                       crown.width() == CrownPresentation::Width::compact,
                                   QStringLiteral("Mic muted must come before Focus on the leading wing."));
        return;
    } else if (name == u"Crown-readable-notice") {
        store.setCurrentEvent(coreUIEvent(QStringLiteral("fixture-notice"), QStringLiteral("Claude finished"),
                                          QStringLiteral("A long conversation title remains available in full to "
                                                         "a screen reader"),
                                          QStringLiteral("checkmark"), CrownNotice::finished));
        cameraWidth = false;
    } else if (name == u"Crown-recording-saved-camera-only") {
        setRecording(store, ScreenRecordingState::saved(QUrl::fromLocalFile(QStringLiteral("/tmp/fixture.mov")), 90));
    } else if (name == u"Crown-recording-failed-camera-only") {
        setRecording(store, ScreenRecordingState::failed(QStringLiteral("Recording failed")));
    }
    if (cameraWidth)
        requireCameraWidth(store, name);
}

// Builds the states in which several activities compete for the crown. Offline, approvals, a
// volume flash and retained completions form the base for every name here;
// Crown-offline-approval-volume adds nothing more, and the others add a recording, a drop or both.
// No presentation is asserted, so the image is the result to look at.
void prepareCollision(QuillmoorStore& store, const QString& name) {
    retainCompletion(store);
    store.setExpanded(false);
    store.setDemoMode(false);
    store.setDiagnosticOffline(QString());
    const double now = coreUINow(store);
    ApprovalCenter::shared().setLocal(ApprovalCenter::fixtures(now));
    setFlash(store, 0.62, now + 3600);
    // Crown-all-activities meets both conditions, so it gets the recording, the muted microphone
    // and the drop target before its own focus notice is added at the end.
    const bool recording = name == u"Crown-recording-approval-completion" || name == u"Crown-all-activities";
    const bool drop = name == u"Crown-drop-approval-completion" || name == u"Crown-all-activities";
    if (recording) {
        // The recording began 36090 seconds ago, which is 10 hours, 1 minute and 30 seconds, so an
        // elapsed time with a two-digit hour has to find room.
        setRecording(store, ScreenRecordingState::recording(now - 36090));
        muteMicrophone(store);
    }
    if (drop)
        store.modules().setDropTargeted(true);
    if (name == u"Crown-all-activities")
        store.setCurrentEvent(coreUIEvent(QStringLiteral("module:focus:collision"), QStringLiteral("Timer done"),
                                          QStringLiteral("One minute timer finished"), QStringLiteral("timer"),
                                          CrownNotice::focusEnded));
}

// Sets up the session lips and checks the presentation before anything is drawn. Each branch
// closes the panel first, and the final branch serves Crown-retained-completion, which has no
// assertion.
void prepareCrown(QuillmoorStore& store, const QString& name) {
    const auto now = [&store] { return coreUINow(store); };
    if (name == u"Crown-finished-lip") {
        QuillmoorUXDiagnostics::prepare(store, {ThreadState::completed, ThreadState::completed}, false);
        // The events are made from the threads that prepare has just put into the snapshot, so
        // they refer to the same sessions. A missing snapshot gives an empty list, and the check
        // below then reports the failure.
        const QList<CodexThread> sessions = store.snapshot() ? store.snapshot()->codex.threads : QList<CodexThread>();
        store.setDiagnosticEvents(QuillmoorUXDiagnostics::finishedEvents(sessions));
        // The inbox counts as last seen an hour ago, which leaves the finishes unseen. The badges
        // must then read {1, 1}: two finished sessions shown as two counts of one.
        store.setInboxSeenAt(now() - 3600);
        store.setExpanded(false);
        const CrownPresentation crown = store.crownPresentation(now());
        ModuleDiagnostics::require(
            lipTone(crown, AgentStatus::Lip::Tone::Kind::finished) && !crown.lip()->output &&
                badgeCounts(crown) == QList<qint64>{1, 1},
            QStringLiteral("Unseen finishes must show the contained pip and both agent count rings."));
    } else if (name == u"Crown-working-lip") {
        QuillmoorUXDiagnostics::prepare(store, {ThreadState::working, ThreadState::working, ThreadState::working},
                                        false);
        store.setExpanded(false);
        const CrownPresentation crown = store.crownPresentation(now());
        ModuleDiagnostics::require(lipTone(crown, AgentStatus::Lip::Tone::Kind::working) && crown.alive() &&
                                       crown.width() == CrownPresentation::Width::compact &&
                                       store.collapsedWidth() > store.notchWidth(),
                                   QStringLiteral("Working must show the lip's mark and the 2 px alive ear."));
    } else if (name == u"Crown-needs-you-count") {
        // Works on the sessions from prepareCommon: two of the four are waiting, and the check
        // expects them as two separate counts of one under a needs-you lip.
        store.setExpanded(false);
        const CrownPresentation crown = store.crownPresentation(now());
        ModuleDiagnostics::require(
            badgeCounts(crown) == QList<qint64>{1, 1} && lipTone(crown, AgentStatus::Lip::Tone::Kind::needsYou),
            QStringLiteral("Threads that need you must show both compact rings and a contained attention cue."));
    } else {
        retainCompletion(store);
        store.setExpanded(false);
    }
}

// Serves both the music and the prompter family. Music-no-track and Music-permission-denied set no
// track, while the prompter fixtures get the playing one and leave through the early return before
// the music page is opened.
void prepareMusic(QuillmoorStore& store, const QString& name) {
    store.setMusicEnabled(true);
    if (name == u"Music-long-track" || name == u"Music-paused" || name.startsWith(u"Prompter-"))
        store.setDiagnosticMusic(coreUITrack(name != u"Music-paused"));
    if (name == u"Music-permission-denied") {
        // The player's refusal as this system words it; MPRIS has no automation switch.
        const QString refusal = NowPlayingController::permissionMessage(QStringLiteral("Rhythmbox"));
        if (store.music().lastError() != refusal)
            store.music().setDiagnosticError(refusal);
    }
    if (name.startsWith(u"Prompter-")) {
        openOn(store, QuillmoorModuleID::prompter);
        store.modules().prompter().start();
        if (name == u"Prompter-paused-search") {
            // The teleprompter is taken as a local value, paused, and set back on the controller;
            // pausing the local value alone would leave the stage running.
            Teleprompter prompter = store.modules().prompter().teleprompter();
            prompter.pause(coreUINow(store), std::numeric_limits<double>::infinity());
            store.modules().prompter().setTeleprompter(prompter);
        }
        return;
    }
    openOn(store, QuillmoorModuleID::inbox);
    store.showDetail(QuillmoorDetail::music(), std::nullopt);
}

void prepareDock(QuillmoorStore& store, const QString& name) {
    if (name == u"Dock-all-sections") {
        openOn(store, QuillmoorModuleID::inbox);
        return;
    }
    if (name == u"Dock-weather-selected") {
        openOn(store, QuillmoorModuleID::weather);
        return;
    }
    // The constrained names share this path. The fit is taken out, changed and set back before the
    // panel opens, so the panel opens with the small screen already in force.
    PanelFit fit = store.panelFit();
    fit.setScreen(600);
    store.setPanelFit(fit);
    openOn(store, QuillmoorModuleID::weather);
    const bool catalogue = name == u"Dock-constrained-catalogue";
    if (catalogue)
        store.showCatalogue();
    // A screen of 600 must give a cap of 360, and the catalogue must be open for
    // Dock-constrained-catalogue and closed for Dock-constrained. Checking both stops an image
    // that merely looks like a small panel from passing.
    ModuleDiagnostics::require(store.panelFit().cap() == 360 && store.catalogueVisible() == catalogue,
                               QStringLiteral("Constrained fixtures must use the real screen fit and catalogue route."));
}

void prepareSettingsGroup(QuillmoorStore& store, const QString& name) {
    if (name == u"Settings-presentation-readings") {
        openOn(store, QuillmoorModuleID::inbox);
        return;
    }
    DisplayPreference& display = store.modules().displayPreference();
    // The list holds the real screens of the machine, so the connected image can differ from one
    // computer to another. The disconnected one asks for an identifier that is not among them.
    display.refresh(DisplayPreference::platformScreens());
    if (name == u"Settings-display-connected") {
        // With no screen connected the choice stays empty.
        display.setRequested(display.screens().isEmpty() ? std::nullopt
                                                         : std::optional<QString>(display.screens().first().uuid));
    } else {
        display.setRequested(kCoreUIMissingDisplay);
    }
}

// prepareCommon has to come first because it resets focus, module settings and approvals, which
// would wipe out what the family steps set. The switch has no default, so a new family needs its
// own case or it is drawn in the baseline state.
void prepare(QuillmoorStore& store, const CoreUIFixture& fixture) {
    prepareCommon(store);
    switch (fixture.family) {
    case CoreUIFamily::dock:
        prepareDock(store, fixture.name);
        break;
    case CoreUIFamily::settingsGroup:
        prepareSettingsGroup(store, fixture.name);
        break;
    case CoreUIFamily::focus:
        retainCompletion(store);
        openOn(store, QuillmoorModuleID::focus);
        break;
    case CoreUIFamily::crown:
        prepareCrown(store, fixture.name);
        break;
    case CoreUIFamily::activity:
        prepareActivity(store, fixture.name);
        break;
    case CoreUIFamily::collision:
        prepareCollision(store, fixture.name);
        break;
    case CoreUIFamily::music:
    case CoreUIFamily::prompter:
        prepareMusic(store, fixture.name);
        break;
    }
}

// A settings group padded 24 points inside a scroll area that shows its bar.
void renderSettingsGroup(QuillmoorStore& store, const CoreUIFixture& fixture, const QString& folder,
                         const QString& name, bool accessible) {
    const bool readings = fixture.name == u"Settings-presentation-readings";
    CardsFixturePanel::Hosting hosting;
    hosting.size = readings ? QSize(520, 500) : QSize(520, 300);
    hosting.background = QuillmoorTheme::canvas();
    if (accessible)
        hosting.preview = CardsFixturePanel::fullPreview();
    CardsFixturePanel::render(folder, name, hosting, [&](QWidget* panel) {
        auto* scroll = new QScrollArea(panel);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        // The bar is shown whether or not the content overflows, so the group gets the same width
        // in both cases: 520 less the bar and the 48 points of padding.
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* holder = new QWidget;
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(24, 24, 24, 24);
        if (readings)
            layout->addWidget(FeatureSettingsGroups::readings(store.modules()));
        else
            layout->addWidget(new DisplaySettingsGroup(store.modules().displayPreference(), holder));
        layout->addStretch(1);
        // The scroll area takes ownership of the holder, and with it the group in its layout,
        // while the panel owns the scroll area. Nothing here has to be deleted by hand.
        scroll->setWidget(holder);
        return scroll;
    });
}

void renderVariant(const CoreUIFixture& fixture, const QString& folder, const QString& name, bool accessible) {
    QuillmoorStore store(true);
    // Whatever happens, the shared approval list and the controllers start clean again.
    struct Reset {
        // Declared after the store and before the view, so destruction runs view, reset, store:
        // the controllers stop while the store still exists and after the view has gone. The
        // destructor also runs when a failed check unwinds through this function.
        QuillmoorStore& store;
        ~Reset() {
            store.modules().stop();
            ApprovalCenter::shared().setLocal({});
        }
    } reset{store};

    prepare(store, fixture);
    // Settings groups are drawn in their own host without a NotchView, so they return here and get
    // no inspection.
    if (fixture.family == CoreUIFamily::settingsGroup) {
        renderSettingsGroup(store, fixture, folder, name, accessible);
        return;
    }
    NotchView view(store, FramesStillPointer::shared());
    view.context().setPreview(QuillmoorAccessibilityPreview{accessible, accessible, accessible});
    ModuleDiagnostics::panelRenderFunction(folder, store)(name, view);
    const Inspections& inspections = coreUIInspections();
    // Runs after the image is written, so the inspection may change the view without affecting the
    // picture. The canvas is as high as the store's panel cap, and the report lands beside the
    // image, as in "Prompter-active-search-input.json".
    if (fixture.family == CoreUIFamily::prompter && inspections.prompterSearch)
        inspections.prompterSearch(view, store, QSize(int(NotchView::canvasWidth), int(store.panelFit().cap())),
                                   QDir(folder).filePath(name + QStringLiteral("-input.json")));
    // Decided by the store's state and not by the family, so crown, activity and collision
    // fixtures qualify because their preparation closes the panel.
    if (!store.expanded() && inspections.crownControls)
        inspections.crownControls(store, QDir(folder).filePath(name + QStringLiteral("-controls.json")));
}

}  // namespace

// Gives two names per table row, 64 for the 32 rows, in the order in which render writes them.
// Keep the two loops in step, because the registry compares the written names with the selected
// ones.
QStringList inventory() {
    QStringList names;
    for (const CoreUIFixture& fixture : coreUIFixtures())
        names << fixture.name << fixture.name + kCoreUIAccessibilitySuffix;
    return names;
}

QStringList render(const QString& folder, const std::optional<QString>& fixture) {
    QStringList written;
    for (const CoreUIFixture& entry : coreUIFixtures()) {
        for (const bool accessible : {false, true}) {
            const QString name = accessible ? entry.name + kCoreUIAccessibilitySuffix : entry.name;
            // The full name is compared, so asking for "Music-paused" draws the standard image
            // alone and the accessibility one has to be asked for by its own name.
            if (fixture && *fixture != name)
                continue;
            renderVariant(entry, folder, name, accessible);
            // Added once the image and its inspections have succeeded. A failure leaves through
            // the exception, so the caller then gets no list at all.
            written << name;
        }
    }
    return written;
}

// Replaces both functions together; passing a default Inspections switches the reports off again.
void setInspections(Inspections inspections) {
    coreUIInspections() = std::move(inspections);
}

}  // namespace quillmoor::CoreUIVisualDiagnostics
