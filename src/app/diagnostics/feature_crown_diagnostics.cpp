/*
 * Puts one shared store through six prepared states and renders a new root view for each through
 * the render function it is given. The calendar and mirror states are drawn with the store
 * expanded, the music and charging states with it collapsed. Because the states share the store
 * and its modules, each is replaced or cleared before the next is drawn, so the order of the steps
 * matters.
 */
#include "app/diagnostics/feature_crown_diagnostics.h"

#include <QtCore/QDateTime>

#include "app/diagnostics/frames_host_panel.h"
#include "app/diagnostics/module_fixtures.h"
#include "app/diagnostics/ux_diagnostics.h"
#include "app/controllers/prompter/camera_mirror.h"
#include "app/controllers/calendar/calendar_controller.h"
#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/panel/notch_pointer.h"
#include "app/panel/notch_view.h"
#include "app/store/quillmoor_store.h"
#include "core/calendar/calendar_agenda.h"

namespace quillmoor::ModuleDiagnostics {

namespace {

double featureCrownNow() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// The store's root view as it is now, into the render function.
void renderRootView(QuillmoorStore& store, const DiagnosticSlots::RenderFunction& render, const QString& name,
                    QStringList& names) {
    // The view is built after the state is set and goes when the fixture is done. The name is
    // added only after the render returns, so a fixture that threw is never listed.
    NotchView view(store, NotchPointer::system());
    render(name, view);
    names.append(name);
}

}  // namespace

QStringList renderFeatureCrowns(QuillmoorStore& store, const DiagnosticSlots::RenderFunction& render) {
    ModuleCenter& modules = store.modules();
    CalendarController& calendar = modules.calendarController();
    QStringList names;

    store.setExpanded(true);
    modules.select(QuillmoorModuleID::calendar);
    calendar.setAccess(CalendarController::Access::denied);
    calendar.setAgenda(CalendarAgenda());
    renderRootView(store, render, QStringLiteral("Calendar-denied"), names);
    calendar.setAccess(CalendarController::Access::granted);
    calendar.setAgenda(CalendarAgenda());
    renderRootView(store, render, QStringLiteral("Calendar-empty"), names);
    prepareCalendar(calendar, featureCrownNow());

    modules.select(QuillmoorModuleID::prompter);
    modules.mirror().setState(CameraMirror::State::denied);
    renderRootView(store, render, QStringLiteral("Mirror-denied"), names);
    modules.mirror().setState(CameraMirror::State::unavailable);
    renderRootView(store, render, QStringLiteral("Mirror-unavailable"), names);
    modules.mirror().stop();

    // No focus ring on the crown fixtures.
    resetFocusToFreshInstall(modules);
    // The remaining fixtures show the crown of the closed panel, so the store is collapsed before
    // either is drawn.
    store.setExpanded(false);

    // Read before the sample track goes in and put back after it is removed, so the music setting
    // is the same after the fixture as before.
    const bool musicWasOn = store.musicEnabled();
    NowPlayingTrack track;
    track.title = QStringLiteral("Harbour Lights");
    track.artist = QStringLiteral("The Sample Quartet");
    track.album = QStringLiteral("Fixture Sessions");
    track.isPlaying = true;
    track.progress = 42;
    track.duration = 337;
    track.source = QStringLiteral("org.mpris.MediaPlayer2.rhythmbox");
    // The music mark stands beside the camera only while no agent mark does: the sample
    // sessions step aside for this one fixture and come back after it.
    const std::optional<Snapshot> sessions = store.snapshot();
    store.receive(QuillmoorUXDiagnostics::snapshot({}, false), std::nullopt);
    store.setDiagnosticMusic(track);
    renderRootView(store, render, QStringLiteral("Crown-music"), names);
    store.setDiagnosticMusic(std::nullopt);
    store.setMusicEnabled(musicWasOn);
    // Without earlier sessions there is nothing to put back, and the empty snapshot stays.
    if (sessions)
        store.receive(*sessions, std::nullopt);

    // The end time lies 3600 seconds ahead, so the flash cannot run out during a slow render.
    modules.setFlash(ModuleFlash{RingState::level(0.64, RingTone::charging), featureCrownNow() + 3600});
    renderRootView(store, render, QStringLiteral("Crown-charging"), names);
    // With its end an hour away the flash would not lapse soon by itself and would show in later
    // pictures.
    modules.setFlash(std::nullopt);
    return names;
}

// Has to run before the module fixture set reads this slot; an empty render slot lists no names
// and does not fail.
void installFeatureCrowns() {
    DiagnosticSlots::setAreaRender(DiagnosticSlots::RenderArea::featureCrowns, renderFeatureCrowns);
}

}  // namespace quillmoor::ModuleDiagnostics
