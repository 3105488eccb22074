#include <gtest/gtest.h>

#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/ring_diagnostics.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/ui/animation_switch.h"
#include "support/diagnostic_failure_of.h"

using namespace Qt::StringLiterals;

namespace quillmoor::ring_diagnostics_test {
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
              u"with the desktop's animations off and under the power-saver profile."_s);
    DiagnosticSlots::clear();
}

// Broken from outside, each check fails with its own sentence: with the app's animations
// switched off (a process-wide clock that ends every animation at once) the ring jumps
// upright without passing through the middle, and the route run's step says so; with a power probe that misses the power
// saver the lip's attention animates under it.
TEST(RingDiagnosticsTest, ABrokenMotionSourceFailsEachCheckWithItsSentence) {
    const struct {
        const char* check;
        std::function<void()> run;
        QString sentence;
    } cases[] = {
        {"ring, animations off",
         [] {
             const AnimationSwitch::DisabledAnimations off;
             RingDiagnostics::checkRing();
         },
         u"The swing never passed through the middle."_s},
        {"step, animations off",
         [] {
             const AnimationSwitch::DisabledAnimations off;
             ModuleDiagnostics::runAsync([] { return RingDiagnostics::run(); }, std::chrono::minutes(1));
         },
         u"The swing never passed through the middle."_s},
        {"lip, saver unseen",
         [] { RingDiagnostics::checkLip([] { return PowerReading{false, ThermalState::nominal}; }); },
         u"Reduced motion and low power must keep attention static."_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(testing::failureOf(c.run).toStdString(), c.sentence.toStdString()) << c.check;
}

}  // namespace
}  // namespace quillmoor::ring_diagnostics_test
