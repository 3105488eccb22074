#include <gtest/gtest.h>

#include "app/diagnostics/async_utility_diagnostics.h"
#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/run_loop_runner.h"
#include "support/temp_home.h"

namespace async_utility_diagnostics_test {
namespace {

using namespace quillmoor;

// The real player controller and store against scripted slow steps: overtaken work
// leaves no trace.
TEST(AsyncUtilityDiagnosticsTest, OvertakenReadsAndTerminalHandoffsLeaveNoTrace) {
    quillmoor::testing::TempHome home;
    try {
        EXPECT_EQ(ModuleDiagnostics::runAsync([] { return AsyncUtilityDiagnostics::run(); }, std::chrono::minutes(1)),
                  QStringLiteral("Trailing player changes converge; superseded terminal handoffs cannot navigate or "
                                 "collapse the panel."));
    } catch (const DiagnosticFailure& failure) {
        FAIL() << failure.what();
    }
}

// A player that keeps answering with what it said first (a stale cache in front of it):
// the controller never reaches the paused track, and the check fails with the rule it
// broke rather than passing or timing out.
TEST(AsyncUtilityDiagnosticsTest, AStalePlayerFailsWithTheTrailingReadSentence) {
    quillmoor::testing::TempHome home;
    auto first = std::make_shared<std::optional<NowPlayingTrack>>();
    const AsyncUtilityDiagnostics::Player stale = [first](std::optional<NowPlayingTrack> scripted) {
        if (!*first)
            *first = std::move(scripted);
        return *first;
    };
    QString failure;
    try {
        ModuleDiagnostics::runAsync([&] { return AsyncUtilityDiagnostics::run(stale); }, std::chrono::minutes(1));
    } catch (const DiagnosticFailure& caught) {
        failure = caught.message();
    }
    EXPECT_EQ(failure.toStdString(), "A second player notice during a slow read must cause one trailing read of the "
                                     "new paused state.");
}

}  // namespace
}  // namespace async_utility_diagnostics_test
