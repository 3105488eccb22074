#include <gtest/gtest.h>

#include <QtCore/QDateTime>

#include "app/diagnostics/location_diagnostics.h"
#include "support/diagnostic_failure_of.h"
#include "support/fake_timers.h"

using namespace Qt::StringLiterals;

namespace quillmoor::location_diagnostics_test {
namespace {

// The controller on the app's own clocks passes all six scenarios.
TEST(LocationDiagnosticsTest, TheRealClocksPassEveryScenario) {
    QString summary;
    EXPECT_EQ(testing::failureOf([&] { summary = LocationDiagnostics::check(); }), QString());
    EXPECT_EQ(summary, u"Location diagnostics passed (6):\n• services disabled: no manager\n• permission wait: "
                       u"independent acquisition deadline\n• transient, stale, coarse fixes: retry then succeed\n• "
                       u"denied: terminal and cleaned up\n• cancel: late callbacks ignored\n• deadline: acquisition "
                       u"stopped and released"_s);
}

// Broken clocks under the real controller: a wall clock an hour ahead makes every fresh
// fix look old, and timers that never fire leave the acquisition without its deadline.
TEST(LocationDiagnosticsTest, BrokenClocksFailTheScenarioTheyBreakWithItsSentence) {
    FakeTimers stopped;
    const struct {
        const char* name;
        LocationDiagnostics::Clocks clocks;
        QString sentence;
    } cases[] = {
        {"an hour ahead",
         {nullptr, [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000 + 3600; }},
         u"Valid location after a permission wait did not finish cleanly."_s},
        {"timers never fire", {&stopped, {}}, u"Short acquisition deadline did not expire."_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(testing::failureOf([&] { LocationDiagnostics::check(c.clocks); }), c.sentence) << c.name;
}

}  // namespace
}  // namespace quillmoor::location_diagnostics_test
