/*
 * Takes a picture of the module panes and of the crown in its notable states, all over sample
 * data. renderFixtures makes the folder and one store, binds both into a render function and hands
 * it to renderAll, which moves that store from state to state and takes a picture after each
 * change. Since all pictures share the store, a state inherits what earlier steps left in it, so
 * the order of steps matters and many steps undo their change after the picture. The first failure
 * ends the run; the manifest is written last, from the collected names.
 */
#include "app/diagnostics/module_renders.h"

#include <expected>
#include <memory>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>

#include "app/controllers/prompter/prompter_controller.h"
#include "app/controllers/today/today_controller.h"
#include "app/store/approvals/approval_center.h"
#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/frames_host_panel.h"
#include "app/diagnostics/module_fixtures.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/diagnostics/ux_diagnostics.h"
#include "app/diagnostics/visual_state_diagnostics.h"
#include "app/controllers/audio/audio_device_controller.h"
#include "app/controllers/clipboard/clipboard_monitor.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/shelf/shelf_controller.h"
#include "app/controllers/today/day_plan_voice_controller.h"
#include "app/controllers/shelf/air_drop_sender.h"
#include "app/panel/notch_view.h"
#include "app/shell/panel_capture.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/view_environment.h"

namespace quillmoor::ModuleDiagnostics {

namespace {

// The sample audio state of the crown's microphone fixture.
constexpr quint32 kFixtureOutputDevice = 3;
constexpr quint32 kFixtureInputDevice = 2;
constexpr float kFixtureOutputVolume = 0.62F;

// Leaves the selection alone when the module already shows, so the diagnostic setter runs just for
// a real change.
void selectWhenDifferent(ModuleCenter& modules, QuillmoorModuleID module) {
    if (modules.selected() != module)
        modules.setDiagnosticSelection(module);
}

// Sets the devices and the volume along with the mute flag, so the picture does not depend on the
// audio state earlier steps left.
void setMicrophoneFixture(AudioDeviceController& audio, bool inputMuted) {
    audio.setDefaultOutput(kFixtureOutputDevice);
    audio.setDefaultInput(kFixtureInputDevice);
    audio.setOutputVolumeValue(kFixtureOutputVolume);
    audio.setInputMuted(inputMuted);
}

// Renders one fixture of `store` through `render` with a fresh root view and keeps its name.
class FixtureWalk {
public:
    // Both arguments are kept as references, so the store and the render function must outlive the
    // walk; a temporary function would be gone before the first render.
    FixtureWalk(QuillmoorStore& store, const DiagnosticSlots::RenderFunction& render)
        : m_store(store), m_render(render) {}

    // The name is added only after the render returns, so a fixture whose render throws is not
    // listed.
    void render(const QString& name) {
        auto view = std::make_unique<NotchView>(m_store, FramesStillPointer::shared());
        m_render(name, *view);
        m_names.append(name);
    }
    // A filled slot renders its own fixtures and hands back their names. An empty slot adds
    // nothing and is no failure here, unlike in the route checks.
    void area(DiagnosticSlots::RenderArea area) {
        if (const DiagnosticSlots::AreaRender* areaRender = DiagnosticSlots::areaRender(area))
            m_names += (*areaRender)(m_store, m_render);
    }
    const QStringList& names() const { return m_names; }

private:
    QuillmoorStore& m_store;
    const DiagnosticSlots::RenderFunction& m_render;
    QStringList m_names;
};

}  // namespace

// The returned function owns a copy of the folder but only refers to the store, which must
// therefore live at least as long as the function.
DiagnosticSlots::RenderFunction panelRenderFunction(const QString& folder, QuillmoorStore& store) {
    return [folder, &store](const QString& name, QWidget& view) {
        const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
        // Declared outside the block so the result outlasts the panel: a failure is raised only
        // once the panel is gone.
        std::expected<void, RenderError> captured;
        {
            DiagnosticHostPanel panel(view, store, DiagnosticHostPanel::Visibility::visible);
            // Layout, observation updates and animations land before the capture.
            settleForPicture();
            captured = QuillmoorApp::capture(view, file);
            // Ordered out whether or not the capture worked.
        }
        if (!captured)
            fail(captured.error().description);
        // Works on the file just written and on the store as it stands, so it has to run before
        // the next fixture changes the store.
        if (const auto cropped = QuillmoorApp::cropToPanel(file, store); !cropped)
            fail(cropped.error().description);
    };
}

// The store is changed for good: it comes back collapsed, still holding the sample content and the
// last sessions. A throw skips the remaining undo steps and leaves the store in the state of the
// failed fixture.
QStringList renderAll(QuillmoorStore& store, const DiagnosticSlots::RenderFunction& render) {
    FixtureWalk walk(store, render);
    ModuleCenter& modules = store.modules();
    // Reads the store's own clock, not the system's, and does so anew at each use.
    const auto now = [&store] { return store.environment().now(); };

    QuillmoorUXDiagnostics::prepare(store, {ThreadState::waiting, ThreadState::completed, ThreadState::working},
                                    false);
    prepareModules(store);

    for (const QuillmoorModuleID module : kAllQuillmoorModules) {
        // Reset for each module, so a pane does not start from the navigation of the one before
        // it.
        store.resetNavigation();
        store.setExpanded(true);
        selectWhenDifferent(modules, module);
        // The module's raw name becomes part of the image name and the manifest entry, so changing
        // it renames both.
        walk.render(QStringLiteral("Module-") + toRaw(module));
    }
    walk.area(DiagnosticSlots::RenderArea::yearView);

    selectWhenDifferent(modules, QuillmoorModuleID::clipboard);
    modules.clipboard().setPendingPaste(pasteConfirmationFixture());
    walk.render(QStringLiteral("Module-clipboard-paste-confirmation"));
    modules.clipboard().setPendingPaste(std::nullopt);

    selectWhenDifferent(modules, QuillmoorModuleID::prompter);
    modules.prompter().start();
    walk.render(QStringLiteral("Module-prompter-reading"));
    modules.prompter().stop();

    // Replaces the sample plan with a newly built one for the check-in. The two voice pictures are
    // taken over this plan too; the sample plan returns with the next prepareModules.
    TodayPlan plan(now(), modules.calendar());
    plan.rollOver(now(), modules.calendar());
    modules.today().setPlan(plan);
    modules.setDiagnosticSelection(QuillmoorModuleID::today);
    walk.render(QStringLiteral("Module-today-checkin"));

    modules.dayPlanner().setDiagnostic();
    walk.render(QStringLiteral("Module-today-voice-plan"));
    // Cleared between the two pictures, so the lead-in is not set on top of the conversation
    // state.
    modules.dayPlanner().clearDiagnostic();
    modules.dayPlanner().setDiagnosticLeadIn();
    walk.render(QStringLiteral("Module-today-voice-morning"));
    modules.dayPlanner().clearDiagnostic();

    // The collapsed crown with the fixture's running pomodoro and no sessions.
    prepareModules(store);
    store.setExpanded(false);
    QuillmoorUXDiagnostics::prepare(store, {}, false);
    // Filled and collapsed again after the session setup, so the picture does not depend on what
    // that setup left behind.
    prepareModules(store);
    store.setExpanded(false);
    walk.render(QStringLiteral("Crown-focus-running"));

    // Without this the sample pomodoro would still be running while the volume picture is taken.
    resetFocusToFreshInstall(modules);
    // Dated 3600 s ahead of the store's clock, far longer than the panel needs to settle, and
    // removed by hand after the picture.
    modules.setFlash(ModuleFlash{RingState::level(0.62, RingTone::volume), now() + 3600});
    walk.render(QStringLiteral("Crown-volume"));
    modules.setFlash(std::nullopt);

    QuillmoorUXDiagnostics::prepare(store, {ThreadState::working, ThreadState::working}, false);
    store.setExpanded(false);
    resetFocusToFreshInstall(modules);
    walk.render(QStringLiteral("Crown-working"));

    QuillmoorEvent finished;
    finished.id = QStringLiteral("fixture-inline");
    finished.kind = QuillmoorEventKind::completed;
    // The event borrows the id of a session present in the store. The check comes first because
    // first() must not be called on an empty list.
    if (store.snapshot() && !store.snapshot()->codex.threads.isEmpty())
        finished.threadID = store.snapshot()->codex.threads.first().id;
    finished.title = QStringLiteral("Claude finished");
    finished.occurredAt = now();
    finished.agent = Agent::claude;
    store.setCurrentEvent(finished);
    walk.render(QStringLiteral("Crown-inline-finished"));

    QuillmoorEvent nudge;
    nudge.id = QStringLiteral("module:today:nudge");
    nudge.kind = QuillmoorEventKind::nudge;
    nudge.title = QStringLiteral("Back to it?");
    nudge.detail = QStringLiteral("Draft the three tiers");
    nudge.occurredAt = now();
    nudge.symbol = QStringLiteral("arrow.uturn.backward");
    store.setCurrentEvent(nudge);
    walk.render(QStringLiteral("Crown-inline-nudge"));
    // The nudge had already replaced the finished event; clearing it leaves no current event for
    // the crowns that follow.
    store.setCurrentEvent(std::nullopt);

    // A drag over the notch, with KDE Connect's paired phone standing in for AirDrop.
    modules.airDrop().setDiagnosticDevices({NearbyDevice{QStringLiteral("fixture_phone"), QStringLiteral("Sample Phone")}});
    modules.setDropTargeted(true);
    walk.render(QStringLiteral("Crown-airdrop-target"));
    // The same drag as in the picture before, now with a target chosen. The drag flag and the
    // device list are reset afterwards, so later crowns show no drag.
    modules.shelf().setDropTarget(ShelfDropTarget::airDrop);
    walk.render(QStringLiteral("Crown-drop-airdrop"));
    modules.shelf().setDropTarget(ShelfDropTarget::shelf);
    modules.setDropTargeted(false);
    modules.airDrop().setDiagnosticDevices({});

    setMicrophoneFixture(modules.audio(), true);
    walk.render(QStringLiteral("Crown-mic-muted"));
    // Unmuted again, or the crowns that follow would be drawn with a muted microphone.
    setMicrophoneFixture(modules.audio(), false);

    walk.area(DiagnosticSlots::RenderArea::featureCrowns);

    // This center is a shared object and not a part of the store, so its sample approvals have to
    // be emptied by hand below.
    ApprovalCenter& approvals = ApprovalCenter::shared();
    approvals.setLocal(ApprovalCenter::fixtures(now()));
    walk.render(QStringLiteral("Crown-approval"));
    store.setExpanded(true);
    modules.setDiagnosticSelection(QuillmoorModuleID::inbox);
    walk.render(QStringLiteral("Module-inbox-approvals"));
    approvals.setLocal({ApprovalCenter::editFixture(now())});
    walk.render(QStringLiteral("Module-inbox-approval-edit"));
    // Only the panel's state changes here: the crown is drawn for the same edit approval the inbox
    // has just shown.
    store.setExpanded(false);
    walk.render(QStringLiteral("Crown-approval-edit"));
    approvals.setLocal({});

    walk.area(DiagnosticSlots::RenderArea::welcome);
    store.setExpanded(false);
    return walk.names();
}

QString renderFixtures(const QString& folder) {
    makeCheckFolder(folder);
    QuillmoorStore store(true);
    const DiagnosticSlots::RenderFunction render = panelRenderFunction(folder, store);
    const QStringList names = renderAll(store, render);
    ModuleCenter& modules = store.modules();

    store.setExpanded(true);
    selectWhenDifferent(modules, QuillmoorModuleID::today);
    {
        // Built here and not by the walk, because the preview flags must be set on the view before
        // it is rendered. The block ends the view before the store changes again.
        NotchView view(store, FramesStillPointer::shared());
        view.context().setPreview(QuillmoorAccessibilityPreview{true, true, true});
        render(QStringLiteral("Module-today-accessibility"), view);
    }

    // 16 waiting and 16 working sessions give a list of 32 for the crowded inbox.
    QList<ThreadState> busy(16, ThreadState::waiting);
    busy.append(QList<ThreadState>(16, ThreadState::working));
    QuillmoorUXDiagnostics::prepare(store, busy, true);
    prepareModules(store);
    selectWhenDifferent(modules, QuillmoorModuleID::inbox);
    {
        NotchView view(store, FramesStillPointer::shared());
        render(QStringLiteral("Inbox-busy"), view);
    }

    // The two pictures made outside the walk are added by hand and come first, though they were
    // rendered last: 40 walked names would give a manifest of 42.
    const QStringList manifest = QStringList{QStringLiteral("Module-today-accessibility"), QStringLiteral("Inbox-busy")} + names;
    VisualStateDiagnostics::writeManifest(manifest, folder, QStringLiteral("modules.json"));
    //: The summary of the module fixture renders; %1 is the number of images.
    return QCoreApplication::translate("Quillmoor", "Rendered %1 module fixtures. Sample data only.")
        .arg(manifest.size());
}

}  // namespace quillmoor::ModuleDiagnostics
