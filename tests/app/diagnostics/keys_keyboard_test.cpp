#include <gtest/gtest.h>

#include "app/store/approvals/approval_center.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/keys_diagnostics.h"
#include "app/diagnostics/keys_keyboard_diagnostics.h"
#include "app/diagnostics/module_routes.h"
#include "app/store/quillmoor_store.h"
#include "app/store/welcome/welcome_flow.h"
#include "support/diagnostic_failure_of.h"
#include "support/temp_home.h"

namespace keys_keyboard_test {
namespace {

using quillmoor::ApprovalCenter;
using quillmoor::testing::failureOf;
namespace Slots = quillmoor::DiagnosticSlots;

namespace {

class KeysKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override { Slots::clear(); }
    void TearDown() override { Slots::clear(); }

    // The shared center as the check must leave it.
    static void expectCenterRestored() {
        ApprovalCenter& center = ApprovalCenter::shared();
        EXPECT_TRUE(center.local().isEmpty());
        EXPECT_FALSE(center.diagnosticDecisions.has_value());
        EXPECT_FALSE(center.notingID().has_value());
        EXPECT_FALSE(center.armedID().has_value());
    }

    quillmoor::testing::TempHome home;
};

}  // namespace

// Every rule holds on the real key handler, and the shared center is left clean, so the
// check can run again.
TEST_F(KeysKeyboardTest, AllThirtySixAssertionsHoldAndTheCenterIsRestored) {
    int count = 0;
    EXPECT_EQ(failureOf([&] { count = quillmoor::ModuleDiagnostics::checkKeyboardShortcuts(); }), QString());
    EXPECT_EQ(count, 36);
    expectCenterRestored();
    EXPECT_EQ(quillmoor::ModuleDiagnostics::checkKeyboardShortcuts(), 36);
    expectCenterRestored();
}

// Where this computer's hook takes notes, the note chord opens Deny with Note instead
// of passing through; both ways hold.
TEST_F(KeysKeyboardTest, TheNoteChordHoldsWithAndWithoutANoteTakingHook) {
    ApprovalCenter& center = ApprovalCenter::shared();
    for (const bool installed : {true, false}) {
        SCOPED_TRACE(installed ? "note-taking hook" : "no hook");
        center.recordInstall(QString(), installed);
        quillmoor::QuillmoorStore store(true);
        ASSERT_EQ(center.takesNote(ApprovalCenter::fixtures(0).first(), store), installed);
        EXPECT_EQ(failureOf([] { quillmoor::ModuleDiagnostics::checkKeyboardShortcuts(); }), QString());
        expectCenterRestored();
    }
}

// While the welcome shows, it takes Ctrl+9 itself: the check reports that a
// Ctrl+number key did not pass through.
TEST_F(KeysKeyboardTest, AWelcomeThatTakesTheKeysFailsTheFirstPassThroughRule) {
    quillmoor::WelcomeFlow::setTourShowing(true);
    const QString sentence = failureOf([] { quillmoor::ModuleDiagnostics::checkKeyboardShortcuts(); });
    quillmoor::WelcomeFlow::setTourShowing(false);
    EXPECT_EQ(sentence,
              QStringLiteral("Ctrl+number keys must pass through to the frontmost layer without selecting a module."));
    expectCenterRestored();
}

// The route run counts the keyboard rules in its keyboard slot.
TEST_F(KeysKeyboardTest, TheRouteRunAddsTheKeyboardCount) {
    quillmoor::KeysDiagnostics::install();
    ASSERT_NE(Slots::routeCheck(Slots::RouteArea::keyboard), nullptr);
    quillmoor::QuillmoorStore store(true);
    EXPECT_EQ((*Slots::routeCheck(Slots::RouteArea::keyboard))(store), 36);
    ASSERT_NE(Slots::step(Slots::Step::controls), nullptr);
}

}  // namespace
}  // namespace keys_keyboard_test
