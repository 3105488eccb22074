#include "app/diagnostics/diagnostic_slots.h"

#include "app/diagnostics/flights_live_diagnostics.h"
#include "app/diagnostics/location_diagnostics.h"
#include "app/diagnostics/timelapse_diagnostics.h"
#include "app/diagnostics/update_lifecycle_diagnostics.h"
#include "app/diagnostics/welcome_diagnostics.h"
#include "app/panel/notch_layout_check.h"

namespace quillmoor {

// One line per area; each area's install fills its slots and registers its flags.
void installDiagnostics() {
    NotchLayoutCheck::install();
    LocationDiagnostics::install();
    TimelapseDiagnostics::install();
    FlightsDiagnostics::installLiveChecks();
    UpdateLifecycleDiagnostics::install();
    WelcomeDiagnostics::install();
}

}  // namespace quillmoor
