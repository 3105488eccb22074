#include "app/diagnostics/fixtures_diagnostics.h"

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
    QuillmoorCommandLineDiagnostics::registerCheck(SelfCheck{
        QStringLiteral("--check-ux-routes"), false,
        [](const std::optional<QString>&) { return fixturesRun(&QuillmoorUXDiagnostics::checkRoutes); }});
    QuillmoorCommandLineDiagnostics::registerCheck(SelfCheck{
        QStringLiteral("--check-module-routes"), false,
        [](const std::optional<QString>&) { return fixturesRun(&ModuleDiagnostics::checkRoutes); }});
}

}  // namespace quillmoor::FixturesDiagnostics
