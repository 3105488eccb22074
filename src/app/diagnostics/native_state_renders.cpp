/*
 * Draws the panel, the settings window and the connections settings into PNG files, and writes a
 * text overview of a store's readings. Each run owns its store: the recording run hands it the
 * demo snapshot without starting it, while the other two start it and wait for a first snapshot.
 * Captures show the state the store holds at that moment, so a state change has to come before its
 * capture. Failures travel as exceptions; the catch blocks hide the capture host, and stop a
 * started store, before passing them on.
 */
#include "app/diagnostics/native_state_renders.h"

#include <algorithm>
#include <chrono>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QUrl>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/diagnostics/uxchecks_panel_host.h"
#include "app/views/signals/signals_settings_view.h"
#include "app/panel/notch_panel.h"
#include "app/controllers/recording/screen_recording_controller.h"
#include "app/controllers/sources/live_sources.h"
#include "app/shell/panel_capture.h"
#include "app/views/settings/settings_window.h"
#include "app/store/quillmoor_store.h"
#include "core/recording/screen_recording_error.h"
#include "core/sessions/format.h"
#include "core/sources/health_summary.h"
#include "core/notices/quillmoor_event.h"
#include "core/sources/snapshot.h"

namespace quillmoor::NativeStateRenders {

namespace {

// Only a hang reaches it: the sample data arrives at the start, a collector's first
// snapshot once it has printed.
constexpr auto kNativeRendersTelemetryGuard = std::chrono::minutes(1);

// Seconds since the Unix epoch with the milliseconds as a fraction, so 1500 ms gives 1.5. Callers
// subtract plain seconds from it.
double nativeRendersNow() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// mkpath creates missing parents and also succeeds on a folder that already exists, so a repeated
// run into the same folder passes.
void nativeRendersFolder(const QString& folder) {
    if (!QDir().mkpath(folder))
        ModuleDiagnostics::fail(QCoreApplication::translate("Quillmoor", "The folder %1 could not be created.")
                                    .arg(QDir::toNativeSeparators(folder)));
}

// The panel controller fits the panel to the screen; its layout report is the first line.
QString nativeRendersLayout(NotchPanel& controller) {
    // The answer is either the report text or an error sentence; the sentence is thrown unchanged
    // and ends the run before a picture is drawn.
    const auto report = controller.verifyLayout(false);
    if (!report)
        ModuleDiagnostics::fail(report.error());
    return *report;
}

// The renders need the store's first snapshot; a store whose sources are not running
// (nowhere to read from, or no collector) gets none and says why in its connection.
void nativeRendersAwaitTelemetry(QuillmoorStore& store) {
    // Either condition ends the wait, so returning does not prove that a snapshot came.
    // redesignRender tests for one and fails without it; overview goes on and prints what it has.
    ModuleDiagnostics::pumpUntil([&store] { return store.snapshot().has_value() || !store.live().running(); },
                                 kNativeRendersTelemetryGuard);
}

// Works on a PNG that is already on disk, so it has to follow the host.capture call for the same
// path.
void nativeRendersCrop(const QString& path, const QuillmoorStore& store) {
    const auto cropped = QuillmoorApp::cropToPanel(path, store);
    if (!cropped)
        ModuleDiagnostics::fail(cropped.error().description);
}

}  // namespace

// The name becomes part of the file name, so it must stay unique and fit for a path. Times are
// relative to `now`: the plain recording starts 65 s before it, the timelapse 2700 s, or 45
// minutes, before it. The saved state only names sample.mov; the file is not created here.
QList<RecordingFixture> recordingFixtures(const QString& folder, double now) {
    const QString permission = ScreenRecordingError::permissionDenied().description();
    return {
        {QStringLiteral("idle"), ScreenRecordingState::idle(), std::nullopt},
        {QStringLiteral("starting"), ScreenRecordingState::starting(), std::nullopt},
        {QStringLiteral("recording"), ScreenRecordingState::recording(now - 65), std::nullopt},
        {QStringLiteral("timelapse"), ScreenRecordingState::recording(now - 2700),
         TimelapseProgress{TimelapsePlan(2, 24), 1312}},
        {QStringLiteral("stopping"), ScreenRecordingState::stopping(), std::nullopt},
        {QStringLiteral("saved"),
         ScreenRecordingState::saved(QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("sample.mov"))), 65),
         std::nullopt},
        {QStringLiteral("permission"), ScreenRecordingState::failed(permission, std::nullopt, true), std::nullopt},
    };
}

QString screenRecordingRender(const QString& folder) {
    QuillmoorStore store(true);
    NotchPanel controller(&store);
    QStringList lines{nativeRendersLayout(controller)};
    nativeRendersFolder(folder);
    // The snapshot is handed over directly, so unlike redesignRender this run has nothing to wait
    // for.
    store.receive(Snapshot::demo(), std::nullopt);

    UxChecksPanelHost host(store);
    ScreenRecordingController& recorder = store.screenRecording();
    try {
        for (const RecordingFixture& fixture : recordingFixtures(folder, nativeRendersNow())) {
            recorder.setState(fixture.state);
            // Set on each pass, also when empty: without that the progress of "timelapse" would
            // still be there when "stopping" is drawn.
            recorder.setTimelapse(fixture.timelapse);
            const QString stem = QStringLiteral("Quillmoor-recording-") + fixture.name;
            // Each fixture gives two files, for "idle" Quillmoor-recording-idle.png and
            // Quillmoor-recording-idle-collapsed.png. Only the expanded one is cropped to the
            // panel.
            store.setExpanded(true);
            const QString open = QDir(folder).filePath(stem + QStringLiteral(".png"));
            host.capture(open);
            nativeRendersCrop(open, store);
            store.setExpanded(false);
            host.capture(QDir(folder).filePath(stem + QStringLiteral("-collapsed.png")));
        }
    } catch (...) {
        // The bare throw passes on the same exception, so the caller still reads the first
        // failure's sentence.
        host.hide();
        throw;
    }
    host.hide();
    lines << QStringLiteral(
        "Rendered seven screen recording states, expanded and collapsed. Sample data only; no permission request, "
        "screen capture, microphone access, or telemetry connection.");
    return lines.join(QLatin1Char('\n'));
}

QString redesignRender(const QString& folder) {
    QuillmoorStore store(true);
    NotchPanel controller(&store);
    QStringList lines{nativeRendersLayout(controller)};
    nativeRendersFolder(folder);

    store.start();
    nativeRendersAwaitTelemetry(store);
    if (!store.snapshot()) {
        // The try block whose handler stops the store begins further down, so this exit has to
        // stop it itself before fail throws.
        store.stop();
        ModuleDiagnostics::fail(
            QCoreApplication::translate("Quillmoor", "No telemetry arrived for the native render."));
    }
    const QList<CodexThread>& threads = store.snapshot()->codex.threads;
    // Counts exact, case-sensitive matches of this title; a thread with an empty title is not
    // counted.
    const auto untitled = std::count_if(threads.cbegin(), threads.cend(), [](const CodexThread& thread) {
        return thread.title == QLatin1String("Untitled session");
    });
    lines << QStringLiteral("Visible chats: %1; untitled: %2; connection: %3.")
                 .arg(threads.size())
                 .arg(untitled)
                 .arg(store.connection());

    const auto path = [&](const char* name) { return QDir(folder).filePath(QString::fromLatin1(name)); };
    UxChecksPanelHost host(store);
    try {
        store.setExpanded(true);
        host.capture(path("Quillmoor-overview.png"));
        store.setPaletteVisible(true);
        host.capture(path("Quillmoor-search.png"));
        // Search is closed before the panel collapses, so the palette is not left open for the
        // later pictures.
        store.setPaletteVisible(false);
        store.setExpanded(false);
        host.capture(path("Quillmoor-collapsed.png"));
        host.hide();

        // Both windows live inside the try block and are destroyed at its end, before the store
        // they point into is stopped or destroyed.
        SettingsWindow settings(&store, QuillmoorSettingsPage::machines, true);
        uxChecksCaptureWindow(settings, SettingsWindow::kWidth, SettingsWindow::kHeight,
                              path("Quillmoor-settings.png"));
        SignalsSettingsView connections(
            SignalsSettingsView::Options{&store.signalsMonitor(), &store.revenue(), true, false});
        uxChecksCaptureWindow(connections, 600, 600, path("Quillmoor-connections.png"));

        // Set on the store directly, past the notice arbiter: no sound, nothing recorded.
        QuillmoorEvent notice;
        notice.id = QStringLiteral("render-only");
        notice.kind = QuillmoorEventKind::completed;
        if (!threads.isEmpty())
            notice.threadID = threads.first().id;
        notice.title = QStringLiteral("Turn complete");
        notice.detail = QStringLiteral("A Codex session finished");
        notice.occurredAt = nativeRendersNow();
        store.setCurrentEvent(notice);
        host.capture(path("Quillmoor-notification.png"));
        // Clears the sample notice again, so the store is stopped without a current event.
        store.setCurrentEvent(std::nullopt);
    } catch (...) {
        host.hide();
        store.stop();
        throw;
    }
    host.hide();
    lines << QStringLiteral(
        "Rendered seven native states; the notification is a silent UI sample. No permission, playback, history "
        "write, or send action requested.");
    store.stop();
    return lines.join(QLatin1Char('\n'));
}

// The text lines are gathered first and do not depend on the picture. With an empty path no
// capture host is built at all. A given path is used as it stands: this run creates no folder and
// does no cropping.
QString overview(const QString& pngPath) {
    QuillmoorStore store(true);
    store.start();
    nativeRendersAwaitTelemetry(store);

    const double now = nativeRendersNow();
    const std::optional<Snapshot>& snapshot = store.snapshot();
    QStringList lines;
    lines << QStringLiteral("Health: %1; source: %2; connection: %3")
                 .arg(HealthSummary::evaluate(snapshot, store.online(now)).title, store.destination(),
                      store.connection());
    // Without a snapshot an empty optional goes to the formatter, so the CPU line is written in
    // either case.
    lines << QString(QStringLiteral("CPU: ") +
                     Format::value(snapshot ? snapshot->system.cpuPercent : std::optional<double>(), QStringLiteral("%"), 0));
    for (const ListedMachine& machine : store.machines())
        lines << QStringLiteral("Machine: %1 · %2 · CPU %3 · %4")
                     .arg(machine.name, machine.online ? QStringLiteral("online") : QStringLiteral("offline"),
                          Format::value(machine.cpuPercent, QStringLiteral("%"), 0), machine.detail);
    for (const SignalCard& card : store.signalCards())
        lines << QStringLiteral("Integration: %1 · %2 · %3").arg(card.title, card.value, card.detail);

    if (!pngPath.isEmpty()) {
        // The panel is expanded before the host is built, so the single picture shows it open.
        store.setExpanded(true);
        UxChecksPanelHost host(store);
        try {
            // A failed image is an error, never silence.
            host.capture(pngPath);
        } catch (...) {
            host.hide();
            // A failed capture throws away the text lines too, and the started store still has to
            // be stopped before the exception leaves.
            store.stop();
            throw;
        }
        host.hide();
        lines << QStringLiteral("Native overview rendered.");
    }
    store.stop();
    return lines.join(QLatin1Char('\n'));
}

}  // namespace quillmoor::NativeStateRenders
