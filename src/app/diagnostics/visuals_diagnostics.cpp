/*
 * Plugs the surface state and core interface renderers into the fixture registry, each as a pair
 * of inventory and render functions, and gives the core renderer its two report checks.
 */
#include "app/diagnostics/visuals_diagnostics.h"

#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/keys_crown_probes.h"
#include "app/diagnostics/visuals_core_ui_diagnostics.h"
#include "app/diagnostics/visuals_surface_state_diagnostics.h"

namespace quillmoor::VisualsDiagnostics {

void install() {
    using DiagnosticSlots::VisualFamily;
    DiagnosticSlots::setVisualRenderer(VisualFamily::surfaceState,
                                       {&SurfaceStateDiagnostics::inventory, &SurfaceStateDiagnostics::render});
    DiagnosticSlots::setVisualRenderer(VisualFamily::coreInterface,
                                       {&CoreUIVisualDiagnostics::inventory, &CoreUIVisualDiagnostics::render});
    // Without this step the prompter and closed crown images are still drawn, but no JSON reports
    // are written beside them.
    CoreUIVisualDiagnostics::setInspections(
        {&CrownProbes::checkPrompterSearch, &CrownProbes::checkCrownControls});
}

}  // namespace quillmoor::VisualsDiagnostics
