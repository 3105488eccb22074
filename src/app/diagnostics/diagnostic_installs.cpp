#include "app/diagnostics/diagnostic_slots.h"

#include "app/diagnostics/update_lifecycle_diagnostics.h"
#include "app/diagnostics/welcome_diagnostics.h"
#include "app/panel/notch_layout_check.h"

namespace quillmoor {

// One line per area; each area's install fills its slots and registers its flags.
void installDiagnostics() {
    NotchLayoutCheck::install();
    UpdateLifecycleDiagnostics::install();
    WelcomeDiagnostics::install();
}

}  // namespace quillmoor
