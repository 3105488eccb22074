#include "app/diagnostics/diagnostic_slots.h"

#include "app/diagnostics/cards_diagnostics.h"
#include "app/panel/notch_layout_check.h"

namespace quillmoor {

// One line per area; each area's install fills its slots and registers its flags.
void installDiagnostics() {
    NotchLayoutCheck::install();
    CardsDiagnostics::install();
}

}  // namespace quillmoor
