#include "app/diagnostics/diagnostic_slots.h"

#include "app/diagnostics/flights_live_diagnostics.h"
#include "app/diagnostics/location_diagnostics.h"
#include "app/diagnostics/timelapse_diagnostics.h"
#include "app/diagnostics/uxchecks_diagnostics.h"
#include "app/panel/notch_layout_check.h"

namespace quillmoor {

// One line per area; each area's install fills its slots and registers its flags.
void installDiagnostics() {
    NotchLayoutCheck::install();
    LocationDiagnostics::install();
    TimelapseDiagnostics::install();
    FlightsDiagnostics::installLiveChecks();
    UxChecksDiagnostics::install();
}

}  // namespace quillmoor
