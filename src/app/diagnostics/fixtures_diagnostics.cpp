/*
 * Fills the uxRoutes and moduleRoutes slots with two synchronous route checks, each wrapped by
 * finishedCheck into the future a slot has to answer; the value passed in is ignored because
 * neither row takes one.
 */
#include "app/diagnostics/fixtures_diagnostics.h"

#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/module_routes.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/diagnostics/ux_diagnostics.h"

namespace quillmoor::FixturesDiagnostics {

void install() {
    DiagnosticSlots::setStep(DiagnosticSlots::Step::uxRoutes, [](const QString&) {
        return ModuleDiagnostics::finishedCheck(&QuillmoorUXDiagnostics::checkRoutes);
    });
    DiagnosticSlots::setStep(DiagnosticSlots::Step::moduleRoutes, [](const QString&) {
        return ModuleDiagnostics::finishedCheck(&ModuleDiagnostics::checkRoutes);
    });
}

}  // namespace quillmoor::FixturesDiagnostics
