#include "app/diagnostics/diagnostic_slots.h"

#include "app/diagnostics/panel_navigation_diagnostics.h"

namespace quillmoor {

// One line per area; each area's install fills its slots. The front door's own rows
// (notch layout, resources, links, screen recording) need no install.
void installDiagnostics() {
    PanelNavigationDiagnostics::install();
}

}  // namespace quillmoor
