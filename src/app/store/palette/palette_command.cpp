/*
 * Builds the built-in rows of the command palette and carries out the one that is picked. The rows
 * and the id chain in `run` are separate lists joined only by their id strings, so a new row needs
 * its own branch there, or picking it just resets the navigation. Only the recording row varies:
 * its title and symbol come from the values passed in, or from the store's recorder. Nothing is
 * kept here between calls; every effect goes through the store.
 */
#include "app/store/palette/palette_command.h"

#include <concepts>

#include "app/controllers/machines/machines_monitor.h"
#include "app/controllers/signals/signals_monitor.h"
#include "app/controllers/signals/revenue_cat_monitor.h"
#include "app/controllers/recording/screen_recording_controller.h"
#include "app/store/quillmoor_store.h"
#include "core/recording/screen_recording_state.h"

namespace quillmoor {

namespace {

using namespace Qt::StringLiterals;

// Metric pages are opened with the machines page as a second argument, while the other branches of
// `run` pass their page alone. Metric commands should keep going through here so that they all
// open the same way.
void showPaletteMetric(QuillmoorStore& store, QuillmoorMetric metric) {
    store.showDetail(QuillmoorDetail::metric(metric), QuillmoorDetail::machines());
}

}  // namespace

namespace BuiltInPaletteCommands {

// The states are tested in turn and the first match decides: a Starting state fails the first
// test, passes the second and gives "xmark".
QString recordingSymbol(const ScreenRecordingState& recording) {
    if (recording.is<ScreenRecordingState::Recording>())
        return u"stop.fill"_s;
    if (recording.is<ScreenRecordingState::Starting>())
        return u"xmark"_s;
    if (recording.is<ScreenRecordingState::Stopping>())
        return u"hourglass"_s;
    // Every other state ends here, so a state added later shows the record circle until it gets a
    // test of its own.
    return u"record.circle"_s;
}

// Needs no store: a title and a state are enough to build the whole list. The ids are matched
// letter for letter in `run`, so changing one here means changing it there as well.
QList<PaletteCommand> list(const QString& recordingTitle, const ScreenRecordingState& recording) {
    // Fixed English texts, shown as they are.
    return {
        {u"disk-cleanup"_s, u"Free up space"_s, u"Review disk storage and cleanup with Codex"_s, u"internaldrive"_s},
        {u"overview"_s, u"Inbox"_s, u"Sessions that need you, finished and working"_s, u"tray"_s},
        {u"machines"_s, u"Machines"_s, u"Source, readings and your devices"_s, u"desktopcomputer"_s},
        {u"signals"_s, u"Signals"_s, u"Product activity from Mixpanel"_s, u"antenna.radiowaves.left.and.right"_s},
        {u"music"_s, u"Music controls"_s, u"Any media player on this computer"_s, u"music.note"_s},
        {u"temperature"_s, u"Temperature sensors"_s, u"CPU temperature and available sensors"_s,
         u"thermometer.medium"_s},
        {u"recap"_s, u"Weekly recap"_s, u"Your last seven days in Quillmoor"_s, u"calendar"_s},
        {u"voice"_s, u"Voice to prompt"_s, u"Dictate, review, and send to a session"_s, u"mic"_s},
        {u"cpu"_s, u"CPU details"_s, u"Trend and current processes"_s, u"cpu"_s},
        {u"memory"_s, u"Memory details"_s, u"Trend and current processes"_s, u"memorychip"_s},
        {u"tokens"_s, u"Token details"_s, u"Observed usage and reporting sessions"_s, u"sparkles"_s},
        {u"screen-recording"_s, recordingTitle, u"Entire Quillmoor display · cursor · no audio"_s,
         recordingSymbol(recording)},
        {u"integrations"_s, u"Connections"_s, u"Revenue from RevenueCat, users from Mixpanel"_s,
         u"antenna.radiowaves.left.and.right"_s},
        {u"refresh"_s, u"Refresh overview"_s, u"Update machine and app status"_s, u"arrow.clockwise"_s},
        {u"reconnect"_s, u"Reconnect"_s, u"Refresh the selected machine connection"_s, u"network"_s},
        {u"settings"_s, u"Settings"_s, u"Make Quillmoor yours"_s, u"gearshape"_s},
        {u"edit-actions"_s, u"Edit Actions…"_s, u"Add, reorder or remove your own actions"_s, u"slider.horizontal.3"_s},
    };
}

// The row holds the recorder's title and symbol as they are now; a later change of state shows
// only when the list is built again.
QList<PaletteCommand> list(QuillmoorStore& store) {
    ScreenRecordingController& recorder = store.screenRecording();
    return list(recorder.actionTitle(), recorder.state());
}

// Takes any id, since the last branch catches whatever matched nothing. A "prefix:rest" id would
// therefore reset the navigation here, which is why the palette offers each id to the module
// commands first.
void run(QuillmoorStore& store, const QString& id) {
    if (id == u"disk-cleanup")
        store.openMacDiskCleanup();
    else if (id == u"machines")
        store.showDetail(QuillmoorDetail::machines());
    else if (id == u"signals")
        store.showDetail(QuillmoorDetail::signals());
    else if (id == u"music")
        store.showDetail(QuillmoorDetail::music());
    else if (id == u"recap")
        store.showDetail(QuillmoorDetail::recap());
    else if (id == u"cpu")
        showPaletteMetric(store, QuillmoorMetric::cpu);
    else if (id == u"memory")
        showPaletteMetric(store, QuillmoorMetric::memory);
    else if (id == u"tokens")
        showPaletteMetric(store, QuillmoorMetric::tokens);
    else if (id == u"temperature")
        showPaletteMetric(store, QuillmoorMetric::temperature);
    else if (id == u"voice")
        store.showVoicePrompt();
    else if (id == u"screen-recording")
        store.toggleScreenRecording();
    else if (id == u"integrations") {
        // The request is set before the callback runs, so whatever the callback opens can already
        // find it. It is set even when there is no callback.
        store.setSignalsSettingsRequested(true);
        if (store.onSettings)
            store.onSettings();
    } else if (id == u"refresh") {
        // Each starts an update unless one of its own is running; none is waited for.
        store.machinesMonitor().refresh();
        store.signalsMonitor().refresh(false);
        store.revenue().refresh();
    } else if (id == u"reconnect")
        store.start();
    else if (id == u"settings") {
        // The callback may be unset; the command then does nothing.
        if (store.onSettings)
            store.onSettings();
    } else if (id == u"edit-actions")
        store.requestSettings(QuillmoorSettingsPage::actions);
    else
        store.resetNavigation();
}

}  // namespace BuiltInPaletteCommands

}  // namespace quillmoor
