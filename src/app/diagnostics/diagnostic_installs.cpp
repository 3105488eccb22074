#include "app/diagnostics/diagnostic_slots.h"

#include "app/diagnostics/cards_diagnostics.h"
#include "app/diagnostics/fixtures_diagnostics.h"
#include "app/diagnostics/flights_live_diagnostics.h"
#include "app/diagnostics/location_diagnostics.h"
#include "app/diagnostics/timelapse_diagnostics.h"

namespace quillmoor {

// One line per area; each area's install fills its slots. The front door's own rows
// (notch layout, resources, links, screen recording) need no install.
void installDiagnostics() {
    LocationDiagnostics::install();
    TimelapseDiagnostics::install();
    FlightsDiagnostics::installLiveChecks();
    FixturesDiagnostics::install();
    CardsDiagnostics::install();
}

}  // namespace quillmoor
