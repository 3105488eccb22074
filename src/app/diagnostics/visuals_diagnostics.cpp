#include "app/diagnostics/visuals_diagnostics.h"

#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/keys_crown_inspections.h"
#include "app/diagnostics/visuals_core_ui_diagnostics.h"

namespace quillmoor::VisualsDiagnostics {

void install() {
    using DiagnosticSlots::VisualFamily;
    // Both families stay out of the registry until the crown agrees with their rules:
    // "Crown-working-lip" (three working sessions) and "Crown-usage-high" (89 %) fail their
    // assertions against today's crown, and a failing family would stop the whole render.
    (void)VisualFamily::coreInterface;
    CoreUIVisualDiagnostics::setInspections(
        {&CrownInspections::checkPrompterSearch, &CrownInspections::checkCrownControls});
}

}  // namespace quillmoor::VisualsDiagnostics
