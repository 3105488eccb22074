#include "app/diagnostics/diagnostic_slots.h"

#include "app/diagnostics/panel_navigation_diagnostics.h"
#include "app/panel/notch_layout_check.h"

namespace quillmoor {

// One line per area; each area's install fills its slots and registers its flags.
void installDiagnostics() {
    NotchLayoutCheck::install();
    PanelNavigationDiagnostics::install();
}

}  // namespace quillmoor
