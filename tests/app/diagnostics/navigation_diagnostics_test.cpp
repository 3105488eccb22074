/*
 * Runs the panel navigation check twice: once as installed in the diagnostic slots, where it must
 * count 20 assertions, and once directly with a hook that spoils the Notes draft, where it must
 * fail with one exact sentence. A broken rule arrives as a thrown DiagnosticFailure, which both
 * tests catch to get at its message.
 */
#include <gtest/gtest.h>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/navigation_diagnostics.h"
#include "app/diagnostics/panel_navigation_diagnostics.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/notes/notes_controller.h"
#include "app/store/quillmoor_store.h"
#include "support/temp_home.h"

namespace quillmoor::navigation_diagnostics_test {
namespace {

TEST(NavigationDiagnosticsTest, TheRealPanelPassesEveryNavigationAssertionThroughTheRouteSlot) {
    testing::TempHome home;
    // Emptying the slots first means that the route check and the benchmark step found below come
    // from this install call.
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

// A notes sync that writes its own copy over the draft when the store changes loses what
// the user typed: the check fails with the rule that the draft survives the swipe route.
TEST(NavigationDiagnosticsTest, ASyncThatRewritesTheDraftFailsWithTheDraftSentence) {
    testing::TempHome home;
    const auto rewritesDraft = [](QuillmoorStore& store) {
        // The suffix test lets the draft be changed once and then left alone, so repeated change
        // signals do not make it grow. Passing the store as context ends the connection with the
        // store the lambda refers to.
        QObject::connect(&store, &QuillmoorStore::changed, &store, [&store] {
            NotesController& notes = store.modules().notes();
            if (!notes.draft().endsWith(QStringLiteral(" (synced)")))
                notes.setDraft(notes.draft() + QStringLiteral(" (synced)"));
        });
    };
    QString failure;
    try {
        NavigationDiagnostics::check(rewritesDraft);
    } catch (const DiagnosticFailure& caught) {
        failure = caught.message();
    }
    EXPECT_EQ(failure.toStdString(), "Backward swipe must retain the Notes draft and return through the configured "
                                     "navigation route.");
}

}  // namespace
}  // namespace quillmoor::navigation_diagnostics_test
