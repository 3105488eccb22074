/*
 * Registers the frame, render and performance self-checks as callbacks in the diagnostic slots, so
 * nothing is rendered or measured until a slot is run. Each callback hands its argument, a folder,
 * a number of seconds or a list of paths, to one check and wraps that call in finishedCheck to get
 * the value a slot returns.
 */
#include "app/diagnostics/frames_diagnostics.h"

#include "app/diagnostics/curtain_frames_check.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/expansion_frames_check.h"
#include "app/diagnostics/module_renders.h"
#include "app/diagnostics/performance_check.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/diagnostics/switch_profiling.h"

namespace quillmoor::FramesDiagnostics {

void install() {
    using DiagnosticSlots::Step;
    DiagnosticSlots::setStep(Step::moduleRenders, [](const QString& folder) {
        return ModuleDiagnostics::finishedCheck([&] { return ModuleDiagnostics::renderFixtures(folder); });
    });
    // The profiling prints its one line itself; the row adds nothing.
    DiagnosticSlots::setStep(Step::switchProfiling, [](const QString& seconds) {
        return ModuleDiagnostics::finishedCheck([&] {
            QString line;
            // Each text the profiler hands over replaces the one before, so the last one is
            // returned; seconds that do not parse as a number become 0.
            ModuleDiagnostics::profileSwitching(seconds.toDouble(), [&](const QString& text) { line = text; });
            return line;
        });
    });
    DiagnosticSlots::setStep(Step::expansionFrames, [](const QString& folder) {
        return ModuleDiagnostics::finishedCheck([&] { return ExpansionFramesCheck::run(folder); });
    });
    DiagnosticSlots::setStep(Step::curtainFrames, [](const QString& folder) {
        return ModuleDiagnostics::finishedCheck([&] { return CurtainFramesCheck::run(folder); });
    });
    DiagnosticSlots::setListStep(DiagnosticSlots::ListStep::performance, [](const QStringList& paths) {
        // value() answers an empty string for an absent path, so a short list never indexes out of
        // range.
        return ModuleDiagnostics::finishedCheck(
            [&] { return ModuleDiagnostics::checkPerformance(paths.value(0), paths.value(1)); });
    });
}

}  // namespace quillmoor::FramesDiagnostics
