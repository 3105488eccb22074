/*
 * Checks how the module route run combines its own assertions with the checks registered for each
 * route area: their order, the store they share, the total, and what ends the run early. The
 * registered checks live in one table shared by the whole process, so the fixture fills it with
 * checks that count nothing before each test and empties it afterwards. A test then replaces the
 * areas it watches and compares the run's summary or its failure sentence.
 */
#include <gtest/gtest.h>

#include "support/diagnostic_failure_of.h"
#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/module_routes.h"
#include "app/controllers/modules/module_center.h"
#include "app/store/quillmoor_store.h"
#include "support/temp_home.h"

namespace fixtures_module_routes_test {
namespace {

using quillmoor::testing::failureOf;

using namespace Qt::StringLiterals;
using quillmoor::DiagnosticSlots::RouteArea;
namespace Slots = quillmoor::DiagnosticSlots;

namespace {

// The run's closing sentence for a given total. Tests compare the whole text, so a change of
// wording fails them as well as a change of count.
QString summary(int count) {
    return u"%1 module route assertions passed. Isolated preferences; no monitors, network or permissions."_s.arg(
        count);
}

// The areas to fill in, not the order they run in: navigation stands last here, but the run takes
// it between panelOpening and coreInterface.
const QList<RouteArea> kAreas{RouteArea::flights,       RouteArea::crown,         RouteArea::shelf,
                              RouteArea::welcome,       RouteArea::yearView,   RouteArea::keyboard,
                              RouteArea::noticeOpening, RouteArea::panelOpening,  RouteArea::coreInterface,
                              RouteArea::pasteConfirmation, RouteArea::strip,   RouteArea::navigation};

class FixturesModuleRoutesTest : public ::testing::Test {
protected:
    // Every area installed, asserting nothing; a test replaces the ones it watches.
    void SetUp() override {
        // Also drops any area beyond the known ones that an earlier registration left behind,
        // which the loop below would not overwrite.
        Slots::clear();
        for (const RouteArea area : kAreas)
            Slots::setRouteCheck(area, [](quillmoor::QuillmoorStore&) { return 0; });
    }
    // Tests register lambdas that hold references to their local variables; clearing here keeps
    // those from being called once the test has returned.
    void TearDown() override { Slots::clear(); }

    quillmoor::testing::TempHome home;
};

}  // namespace

// With each area adding zero, the total is the run's own 16 assertions.
TEST_F(FixturesModuleRoutesTest, OwnAssertionsPassOnTheSampleStore) {
    EXPECT_EQ(quillmoor::ModuleDiagnostics::checkRoutes(), summary(16));
}

TEST_F(FixturesModuleRoutesTest, AreaChecksRunInTheRunsOrderOnTheSameStoreAndAddTheirCounts) {
    QList<RouteArea> order;
    QList<const quillmoor::QuillmoorStore*> stores;
    const QList<RouteArea> areas{RouteArea::strip,         RouteArea::pasteConfirmation, RouteArea::coreInterface,
                                 RouteArea::navigation,    RouteArea::panelOpening,      RouteArea::noticeOpening,
                                 RouteArea::keyboard,      RouteArea::yearView,       RouteArea::welcome,
                                 RouteArea::shelf,         RouteArea::crown,             RouteArea::flights};
    // Registration order is the reverse of the run's: the run decides the order.
    for (const RouteArea area : areas)
        Slots::setRouteCheck(area, [&order, &stores, area](quillmoor::QuillmoorStore& store) {
            // The area is captured by value because the loop variable is gone by the time the run
            // calls this.
            order << area;
            stores << &store;
            return 2;
        });
    // An area added after the last known one still runs, last.
    const auto later = RouteArea(int(RouteArea::navigation) + 1);
    Slots::setRouteCheck(later, [&order, later](quillmoor::QuillmoorStore&) {
        order << later;
        return 5;
    });

    // 16 own assertions, 2 from each of the 12 areas and 5 from the added one make 45.
    EXPECT_EQ(quillmoor::ModuleDiagnostics::checkRoutes(), summary(16 + 2 * 12 + 5));
    QList<RouteArea> expected(areas.rbegin(), areas.rend());
    expected << later;
    EXPECT_EQ(order, expected);
    // Twelve, not thirteen: the added area's check records its turn but not its store.
    ASSERT_EQ(stores.size(), 12);
    // Only the addresses are compared; nothing is read through these pointers after the run.
    for (const quillmoor::QuillmoorStore* store : stores)
        EXPECT_EQ(store, stores.first());
}

TEST_F(FixturesModuleRoutesTest, AnAreaFailureEndsTheRunWithItsSentenceUnchanged) {
    bool stripRan = false;
    // The return type is spelled out because the body has no return statement; it would otherwise
    // be deduced as void and not fit a check that returns a count.
    Slots::setRouteCheck(RouteArea::shelf, [](quillmoor::QuillmoorStore&) -> int {
        quillmoor::ModuleDiagnostics::fail(u"The shelf must be selectable once enabled."_s);
    });
    Slots::setRouteCheck(RouteArea::strip, [&stripRan](quillmoor::QuillmoorStore&) {
        stripRan = true;
        return 1;
    });
    EXPECT_EQ(failureOf([] { quillmoor::ModuleDiagnostics::checkRoutes(); }),
              u"The shelf must be selectable once enabled."_s);
    // The strip comes after the shelf in the run, so it stays untouched only if the failure stops
    // the run at once.
    EXPECT_FALSE(stripRan);
}

// An area whose check was never installed fails the run naming it, instead of adding
// nothing to a count that then passes.
TEST_F(FixturesModuleRoutesTest, AnAreaNotInstalledFailsTheRunNamingIt) {
    for (const auto& [area, sentence] : {std::pair{RouteArea::flights, u"The flights route check is not installed."_s},
                                         std::pair{RouteArea::navigation, u"The navigation route check is not installed."_s}}) {
        // Puts back the area that the previous pass removed. Without it the second pass would
        // still lack flights, which runs first, and would fail with that sentence instead of the
        // navigation one.
        SetUp();
        Slots::setRouteCheck(area, nullptr);
        EXPECT_EQ(failureOf([] { quillmoor::ModuleDiagnostics::checkRoutes(); }), sentence);
    }
}

}  // namespace
}  // namespace fixtures_module_routes_test
