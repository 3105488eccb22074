/*
 * Registers the panel benchmark step and the navigation route check in their diagnostic slots; the
 * navigation check ignores the store it is handed.
 */
#include "app/diagnostics/panel_navigation_diagnostics.h"

#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/navigation_diagnostics.h"
#include "app/diagnostics/panel_benchmark.h"
#include "app/diagnostics/run_loop_runner.h"

namespace quillmoor::PanelNavigationDiagnostics {

void install() {
    DiagnosticSlots::setStep(DiagnosticSlots::Step::panelBenchmark, [](const QString& path) {
        // The path is captured by value, so the inner callable keeps its own copy beyond this
        // call.
        return ModuleDiagnostics::finishedCheck([path] { return PanelBenchmark::run(path); });
    });
    DiagnosticSlots::setRouteCheck(DiagnosticSlots::RouteArea::navigation,
                                   [](QuillmoorStore&) { return NavigationDiagnostics::check(); });
}

}  // namespace quillmoor::PanelNavigationDiagnostics
