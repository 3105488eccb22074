// The UX render driver's ties to the rest of the app: the store fixture's route checks,
// the visual fixture registry, the welcome renders and the front door.

#include <cmath>

#include <QtCore/QDir>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/diagnostics/ux_diagnostics.h"
#include "app/diagnostics/ux_native_captures.h"
#include "app/diagnostics/ux_render_capture.h"
#include "app/diagnostics/ux_render_diagnostics.h"
#include "app/diagnostics/visual_state_diagnostics.h"
#include "app/store/quillmoor_store.h"

namespace quillmoor::QuillmoorUXRenderDiagnostics {

namespace {

// The welcome fixtures on a fresh self-check store, each view 768 points wide and as
// tall as the panel cap, cropped to the panel in use.
QStringList renderUXWelcome(const QString& folder) {
    const DiagnosticSlots::AreaRender* welcome = DiagnosticSlots::areaRender(DiagnosticSlots::RenderArea::welcome);
    if (!welcome)
        return {};
    QuillmoorStore store(true);
    const DiagnosticSlots::RenderFunction render = [&store, &folder](const QString& name, QWidget& view) {
        const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
        const QSize size(768, int(std::round(store.panelFit().cap())));
        UXRenderCapture::capture(view, size, path);
        UXRenderCapture::crop(path, store);
    };
    return (*welcome)(store, render);
}

}  // namespace

Services defaultServices() {
    Services services;
    services.checkRoutes = [] { return QuillmoorUXDiagnostics::checkRoutes(); };
    services.inventory = [] { return VisualStateDiagnostics::inventory(); };
    services.renderRegistry = [](const QString& folder, const std::optional<QString>& fixture) {
        return VisualStateDiagnostics::render(folder, fixture);
    };
    services.writeManifest = [](const QStringList& names, const QString& folder, const QString& filename) {
        VisualStateDiagnostics::writeManifest(names, folder, filename);
    };
    services.renderWelcome = renderUXWelcome;
    services.renderNative = [](const QString& folder, const std::optional<QString>& fixture) {
        LegacyCaptures captures(folder, fixture);
        return captures.render(
            [](const QString& into) {
                // No family registered yet: the native captures alone.
                return VisualStateDiagnostics::inventory().isEmpty() ? QStringList()
                                                                      : VisualStateDiagnostics::render(into, std::nullopt);
            });
    };
    return services;
}

void install() {
    // The front door's render row hands over the whole argument list; the lines go back
    // joined by line feeds, none for a single registry fixture.
    DiagnosticSlots::setListStep(DiagnosticSlots::ListStep::uxRender, [](const QStringList& arguments) {
        return ModuleDiagnostics::finishedCheck([&] { return run(arguments).join(QLatin1Char('\n')); });
    });
}

}  // namespace quillmoor::QuillmoorUXRenderDiagnostics
