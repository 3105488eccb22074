#include "app/diagnostics/fixtures_diagnostics.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/diagnostics/diagnostic_slots.h"

#include <expected>

#include "app/diagnostics/command_line_diagnostics.h"
#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/module_routes.h"
#include "app/diagnostics/ux_diagnostics.h"

namespace quillmoor::FixturesDiagnostics {

namespace {

std::expected<QString, QString> fixturesRun(QString (*check)()) {
    try {
        return check();
    } catch (const DiagnosticFailure& failure) {
        return std::unexpected(failure.message());
    }
}

}  // namespace

void install() {
    DiagnosticSlots::setStep(DiagnosticSlots::Step::uxRoutes, [](const QString&) {
        return ModuleDiagnostics::finishedCheck([] { return QuillmoorUXDiagnostics::checkRoutes(); });
    });
    DiagnosticSlots::setStep(DiagnosticSlots::Step::moduleRoutes, [](const QString&) {
        return ModuleDiagnostics::finishedCheck([] { return ModuleDiagnostics::checkRoutes(); });
    });
}

}  // namespace quillmoor::FixturesDiagnostics
