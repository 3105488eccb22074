#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/ux_render_diagnostics.h"

#include "app/panel/notch_layout_check.h"

namespace quillmoor {

// One line per area; each area's install fills its slots and registers its flags.
void installDiagnostics() {
    NotchLayoutCheck::install();
    QuillmoorUXRenderDiagnostics::install();
}

}  // namespace quillmoor
