/*
 * Hands two callbacks to DiagnosticSlots: the controls step passes its folder on to
 * ControlDiagnostics::run, while the keyboard route check ignores the store it receives, since
 * checkKeyboardShortcuts builds a store and panel of its own.
 */
#include "app/diagnostics/keys_diagnostics.h"

#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/keys_control_diagnostics.h"
#include "app/diagnostics/keys_keyboard_diagnostics.h"
#include "app/diagnostics/run_loop_runner.h"

namespace quillmoor::KeysDiagnostics {

void install() {
    DiagnosticSlots::setStep(DiagnosticSlots::Step::controls, [](const QString& folder) {
        return ModuleDiagnostics::finishedCheck([&folder] { return ControlDiagnostics::run(folder); });
    });
    DiagnosticSlots::setRouteCheck(DiagnosticSlots::RouteArea::keyboard,
                                   [](QuillmoorStore&) { return ModuleDiagnostics::checkKeyboardShortcuts(); });
}

}  // namespace quillmoor::KeysDiagnostics
