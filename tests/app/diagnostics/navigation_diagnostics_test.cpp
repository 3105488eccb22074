#include <gtest/gtest.h>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/navigation_diagnostics.h"
#include "app/diagnostics/panel_navigation_diagnostics.h"
#include "app/store/quillmoor_store.h"
#include "support/temp_home.h"

namespace quillmoor {
namespace {

TEST(NavigationDiagnosticsTest, TheRealPanelPassesEveryNavigationAssertionThroughTheRouteSlot) {
    testing::TempHome home;
    DiagnosticSlots::clear();
    PanelNavigationDiagnostics::install();
    const DiagnosticSlots::RouteCheck* check = DiagnosticSlots::routeCheck(DiagnosticSlots::RouteArea::navigation);
    ASSERT_NE(check, nullptr);
    QuillmoorStore unused(true);
    try {
        EXPECT_EQ((*check)(unused), 20);
    } catch (const DiagnosticFailure& failure) {
        ADD_FAILURE() << qPrintable(failure.message());
    }
    EXPECT_NE(DiagnosticSlots::step(DiagnosticSlots::Step::panelBenchmark), nullptr);
    DiagnosticSlots::clear();
}

}  // namespace
}  // namespace quillmoor
