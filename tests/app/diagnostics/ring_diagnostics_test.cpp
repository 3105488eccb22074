#include <gtest/gtest.h>

#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/ring_diagnostics.h"
#include "app/diagnostics/run_loop_runner.h"
#include "support/diagnostic_failure_of.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// The real ring and lip pass both checks, and the route run's step says the motion
// sentence. The ring check watches the real swing, so this takes a moment.
TEST(RingDiagnosticsTest, RingAndLipPassAsOneStepWithTheMotionSentence) {
    EXPECT_EQ(testing::failureOf([] { RingDiagnostics::checkLip(); }), QString());
    EXPECT_EQ(testing::failureOf([] { RingDiagnostics::checkRing(); }), QString());

    DiagnosticSlots::clear();
    RingDiagnostics::install();
    const DiagnosticSlots::StepCheck* step = DiagnosticSlots::step(DiagnosticSlots::Step::ringAndLip);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(ModuleDiagnostics::runAsync([&] { return (*step)(QString()); }, std::chrono::minutes(1)),
              u"Ring and lip motion: interruptions continue from the screen; the lip's motion is one-shot and still "
              u"under Reduce Motion and Low Power Mode."_s);
    DiagnosticSlots::clear();
}

}  // namespace
}  // namespace quillmoor
