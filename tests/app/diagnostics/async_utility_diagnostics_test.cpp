#include <gtest/gtest.h>

#include "app/diagnostics/async_utility_diagnostics.h"
#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/run_loop_runner.h"
#include "support/temp_home.h"

using namespace quillmoor;

// The real player controller and store against scripted slow steps: overtaken work
// leaves no trace.
TEST(AsyncUtilityDiagnosticsTest, OvertakenReadsAndTerminalHandoffsLeaveNoTrace) {
    quillmoor::testing::TempHome home;
    try {
        EXPECT_EQ(ModuleDiagnostics::runAsync(AsyncUtilityDiagnostics::run, std::chrono::minutes(1)),
                  QStringLiteral("Trailing player changes converge; superseded terminal handoffs cannot navigate or "
                                 "collapse the panel."));
    } catch (const DiagnosticFailure& failure) {
        FAIL() << failure.what();
    }
}
