/*
 * Connects the diagnostic areas to the slot tables by calling each area's entry point once, in a
 * fixed order. It has to run before a slot is looked up, because an unfilled slot answers null and
 * leaves the caller only the "not installed" sentence. Slots are keyed and a later filling
 * replaces an earlier one, so the order would matter only where two calls fill the same key. A new
 * area needs its header above and its call in the function.
 */
#include "app/diagnostics/diagnostic_slots.h"

#include "app/diagnostics/async_utility_diagnostics.h"
#include "app/diagnostics/cards_diagnostics.h"
#include "app/diagnostics/crown_route_diagnostics.h"
#include "app/diagnostics/curtain_panes_check.h"
#include "app/diagnostics/feature_crown_diagnostics.h"
#include "app/diagnostics/fixtures_diagnostics.h"
#include "app/diagnostics/flights_lifecycle_diagnostics.h"
#include "app/diagnostics/flights_live_diagnostics.h"
#include "app/diagnostics/flights_visual_diagnostics.h"
#include "app/diagnostics/frames_diagnostics.h"
#include "app/diagnostics/keys_diagnostics.h"
#include "app/diagnostics/location_diagnostics.h"
#include "app/diagnostics/panel_navigation_diagnostics.h"
#include "app/diagnostics/paste_confirmation_diagnostics.h"
#include "app/diagnostics/ring_diagnostics.h"
#include "app/diagnostics/shelf_ingress_diagnostics.h"
#include "app/diagnostics/shelf_route_diagnostics.h"
#include "app/diagnostics/timelapse_diagnostics.h"
#include "app/diagnostics/update_lifecycle_diagnostics.h"
#include "app/diagnostics/ux_render_diagnostics.h"
#include "app/diagnostics/uxchecks_diagnostics.h"
#include "app/diagnostics/visuals_diagnostics.h"
#include "app/diagnostics/weather_diagnostics.h"
#include "app/diagnostics/welcome_diagnostics.h"
#include "app/diagnostics/year_view_diagnostics.h"

namespace quillmoor {

// One line per area; each area's install fills its slots. The front door's own rows
// (notch layout, resources, links, screen recording) need no install.
void installDiagnostics() {
    LocationDiagnostics::install();
    TimelapseDiagnostics::install();
    FlightsDiagnostics::installLiveChecks();
    FlightsDiagnostics::installLifecycle();
    FixturesDiagnostics::install();
    AsyncUtilityDiagnostics::install();
    PasteConfirmationDiagnostics::install();
    YearViewDiagnostics::install();
    ShelfDiagnostics::install();
    ShelfIngressDiagnostics::install();
    ModuleDiagnostics::installFeatureCrowns();
    FramesDiagnostics::install();
    UxChecksDiagnostics::install();
    PanelNavigationDiagnostics::install();
    UpdateLifecycleDiagnostics::install();
    WelcomeDiagnostics::install();
    QuillmoorUXRenderDiagnostics::install();
    CardsDiagnostics::install();
    VisualsDiagnostics::install();
    WeatherDiagnostics::install();
    CrownRouteDiagnostics::install();
    FlightsVisualDiagnostics::install();
    KeysDiagnostics::install();
    RingDiagnostics::install();
    // Fills Step::curtainPanes. Without this call, looking that step up gives null, and its
    // sentence reads "The curtainPanes check is not installed."
    CurtainPanesCheck::install();
}

}  // namespace quillmoor
