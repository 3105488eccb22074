/*
 * Checks how machine tiles are ordered, worded and marked, and what a click on one does to the
 * store. The first two tests call the tile's static rules on hand-made machines. The fixture tests
 * build the view over a store filled with four machines, then compare the tiles and a text dump of
 * the accessibility tree with what that store should give. Each of them sets demo mode before it
 * builds the view, because selection depends on it. Clicks go through the real button, and their
 * effect is read back from the store.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QVBoxLayout>

#include "app/views/machines/fleet_overview_view.h"
#include "app/ui/dark_appearance.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/curtain_views.h"
#include "app/ui/view_environment.h"
#include "core/foundation/preferences.h"
#include "../sources/view_pictures.h"
#include "../store/store_test_support.h"
#include "accessible_dump.h"
#include "support/temp_home.h"

using namespace quillmoor;
using namespace quillmoor::testing;
using namespace Qt::StringLiterals;

namespace {

FleetMachine peer(const QString& name, bool online, std::optional<QString> ssh = std::nullopt,
                  std::optional<double> cpu = std::nullopt, std::optional<double> memory = std::nullopt) {
    FleetMachine machine;
    machine.id = u"tailscale:"_s + name;
    machine.name = name;
    machine.os = u"linux"_s;
    // The last part is the length of the name, so A, B and C all get 100.64.0.1. Id, name and
    // detail tell peers apart; the address does not.
    machine.address = u"100.64.0."_s + QString::number(name.size());
    machine.online = online;
    machine.cpuPercent = cpu;
    machine.memoryPercent = memory;
    machine.detail = u"Detail of "_s + name;
    machine.sshDestination = std::move(ssh);
    return machine;
}

QStringList names(const QList<FleetMachine>& machines) {
    QStringList list;
    for (const FleetMachine& machine : machines)
        list.append(machine.name);
    return list;
}

// A has an SSH destination but is offline, and still lands behind B, which is online without one:
// being online outweighs SSH. The source is delivered last, so finding it first proves the sort.
TEST(FleetMachineTileRules, RanksTheSourceThenThisComputerThenOnlineThenOffline) {
    const FleetMachine a = peer(u"A"_s, false, u"a"_s);
    const FleetMachine b = peer(u"B"_s, true);
    const FleetMachine here = FleetMachine::seed(u"here"_s);
    const FleetMachine c = peer(u"C"_s, true, u"box-c"_s);
    EXPECT_EQ(names(FleetMachineTile::ranked({a, b, here, c}, u"box-c"_s)),
              (QStringList{u"C"_s, u"here"_s, u"B"_s, u"A"_s}));
    // Equal ranks keep the delivered order, whatever the names.
    const FleetMachine z = peer(u"Z"_s, true);
    EXPECT_EQ(names(FleetMachineTile::ranked({z, b}, {})), (QStringList{u"Z"_s, u"B"_s}));
    // The destination must match exactly: another letter case is not the source.
    EXPECT_EQ(FleetMachineTile::rank(c, u"BOX-C"_s), 2);
}

TEST(FleetMachineTileRules, SummaryAndIconFollowTheMachine) {
    FleetMachine here = FleetMachine::seed(u"here"_s);
    FleetMachine phone = peer(u"P"_s, true);
    phone.os = u"ios"_s;
    // Copied from the phone so that only the letter case of the system differs, and the other icon
    // can have no other cause.
    FleetMachine capital = phone;
    capital.os = u"iOS"_s;
    const struct {
        const char* name;
        FleetMachine machine;
        QString summary;
        QString icon;
    } cases[] = {
        {"this computer without readings", here, u"This Mac · CPU — · memory —"_s, u"laptopcomputer"_s},
        {"offline, no SSH", peer(u"A"_s, false), u"Offline · reachability only"_s, u"desktopcomputer"_s},
        {"offline with SSH", peer(u"A"_s, false, u"a"_s), u"Offline · SSH source available when connected"_s,
         u"desktopcomputer"_s},
        {"online with SSH, no readings", peer(u"A"_s, true, u"a"_s), u"Online · select as SSH source"_s,
         u"desktopcomputer"_s},
        {"online, no SSH, no readings", peer(u"A"_s, true), u"Online · reachability only"_s, u"desktopcomputer"_s},
        {"online with one reading", peer(u"A"_s, true, u"a"_s, 23.4), u"CPU 23% · memory —"_s, u"desktopcomputer"_s},
        {"only ios gives the phone", phone, u"Online · reachability only"_s, u"iphone"_s},
        {"iOS is a desktop", capital, u"Online · reachability only"_s, u"desktopcomputer"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FleetMachineTile::summary(c.machine), c.summary);
        EXPECT_EQ(FleetMachineTile::icon(c.machine), c.icon);
    }
}

// Gives each test a store with demo mode and local watching off, four machines and box-c as the
// source, plus a host widget for the view.
class FleetOverviewTest : public ::testing::Test {
protected:
    FleetOverviewTest() {
        applyDarkAppearance();
        Preferences defaults;
        defaults.setValue(u"demoMode"_s, false);
        defaults.setValue(u"watchThisMac"_s, false);
        // Written out before the store is constructed, so the values are in place for whatever it
        // reads while being built.
        defaults.sync();
        m_store = std::make_unique<QuillmoorStore>(true, m_clock.environment());
        // The view is given only the store and its parent, so the curtain set on this context
        // reaches the tiles by way of the host.
        ViewContext::attach(&m_host, &m_context);
        // A layout built with a parent widget installs itself there; overview() relies on it when
        // it calls layout().
        new QVBoxLayout(&m_host);
        // Delivered as A, B, here, C, which differs from the ranked order C, here, B, A that the
        // tests index into.
        m_store->setDiagnosticMachines(
            QList<FleetMachine>{peer(u"A"_s, false), peer(u"B"_s, true, u"box-b"_s, 23.4), FleetMachine::seed(u"here"_s),
                                peer(u"C"_s, true, u"box-c"_s)});
        m_store->setDestination(u"box-c"_s);
    }
    // The body runs before any member is destroyed, so clock, context and host still exist while
    // the store settles.
    ~FleetOverviewTest() override { settle(*m_store); }

    // The host owns the view as its parent, so tests must not delete the returned pointer.
    FleetOverviewView* overview() {
        auto* view = new FleetOverviewView(*m_store, &m_host);
        m_host.layout()->addWidget(view);
        return view;
    }

    // Members are destroyed in reverse order: the host goes first and takes its views along while
    // the store they refer to is still alive. The temporary home outlasts them all.
    TempHome m_home;
    FakeClock m_clock;
    std::unique_ptr<QuillmoorStore> m_store;
    ViewContext m_context;
    QWidget m_host;
};

TEST_F(FleetOverviewTest, TheSourceTileIsFirstSelectedAndMarked) {
    m_store->setDemoMode(false);
    FleetOverviewView* view = overview();
    const QList<FleetMachineTile*> tiles = view->tiles();
    ASSERT_EQ(tiles.size(), 4);
    QStringList order;
    for (FleetMachineTile* tile : tiles)
        order.append(tile->machine().name);
    EXPECT_EQ(order, (QStringList{u"C"_s, u"here"_s, u"B"_s, u"A"_s}));
    EXPECT_TRUE(tiles.at(0)->selected());
    EXPECT_TRUE(tiles.at(0)->showsSourceWord());
    // The source gets the checkmark and the other SSH machine, B at 2, the chevron. Machines
    // without SSH get a dot that tells online from offline.
    EXPECT_EQ(tiles.at(0)->mark(), FleetTileMark::checkmark);
    EXPECT_EQ(tiles.at(2)->mark(), FleetTileMark::chevron);
    EXPECT_EQ(tiles.at(3)->mark(), FleetTileMark::offlineDot);
    EXPECT_EQ(tiles.at(1)->mark(), FleetTileMark::onlineDot);
    // Only machines with an SSH destination are buttons.
    EXPECT_NE(FleetOverviewView::buttonOf(tiles.at(0)), nullptr);
    EXPECT_EQ(FleetOverviewView::buttonOf(tiles.at(1)), nullptr);
    EXPECT_EQ(FleetOverviewView::buttonOf(tiles.at(3)), nullptr);
    EXPECT_EQ(FleetOverviewView::buttonOf(tiles.at(0))->toolTip(), tiles.at(0)->machine().address);

    savePictures(m_host, u"fleet-overview"_s, 420);
    const QStringList dump = accessibleDump(m_host, u"fleet-overview"_s);
    // The spoken name joins name, source word, summary and detail; the part after the bar is the
    // description. dumpHolds looks for a substring, so role number and indentation are left open.
    EXPECT_TRUE(dumpHolds(dump, u"C, Source, Online · select as SSH source, Detail of C | Use this SSH machine as the "
                                u"source; return to the inbox [selected]"_s));
    EXPECT_TRUE(dumpHolds(dump, u"here, This Mac · CPU — · memory —"_s));
}

TEST_F(FleetOverviewTest, InDemoModeTheSourceRanksFirstButIsNotSelected) {
    m_store->setDemoMode(true);
    FleetOverviewView* view = overview();
    const QList<FleetMachineTile*> tiles = view->tiles();
    ASSERT_FALSE(tiles.isEmpty());
    EXPECT_EQ(tiles.at(0)->machine().name, u"C"_s);
    // The destination still decides the order, but selection, source word and checkmark also need
    // demo mode off. The tile therefore looks like any other SSH machine.
    EXPECT_FALSE(tiles.at(0)->selected());
    EXPECT_FALSE(tiles.at(0)->showsSourceWord());
    EXPECT_EQ(tiles.at(0)->mark(), FleetTileMark::chevron);
    // Clicking it leaves the demo and makes it the source.
    FleetOverviewView::buttonOf(tiles.at(0))->click();
    EXPECT_FALSE(m_store->demoMode());
    EXPECT_EQ(m_store->destination(), u"box-c"_s);
}

TEST_F(FleetOverviewTest, ClickingATileMakesItTheSourceUnlessItsDestinationIsInvalid) {
    m_store->setDemoMode(false);
    m_store->showDetail(QuillmoorDetail::machines());
    FleetOverviewView* view = overview();
    FleetOverviewView::buttonOf(view->tiles().at(2))->click();  // B
    EXPECT_EQ(m_store->destination(), u"box-b"_s);
    EXPECT_EQ(m_store->detail(), std::nullopt);  // back to the inbox
    // Lets queued work run so the view can catch up. Tiles are asked for again afterwards, not
    // kept from before the click.
    QApplication::processEvents();
    // The list follows at once: B is the source now.
    EXPECT_EQ(view->tiles().at(0)->machine().name, u"B"_s);
    EXPECT_TRUE(view->tiles().at(0)->selected());

    // ssh would take a leading dash as an option, not as a host. The click must leave both the
    // destination and the open machines page as they were.
    m_store->setDiagnosticMachines(QList<FleetMachine>{peer(u"D"_s, true, u"-oProxyCommand=x"_s)});
    m_store->showDetail(QuillmoorDetail::machines());
    FleetOverviewView::buttonOf(view->tiles().at(0))->click();
    EXPECT_EQ(m_store->destination(), u"box-b"_s);
    EXPECT_EQ(m_store->detail(), QuillmoorDetail::machines());
}

TEST_F(FleetOverviewTest, UnderTheCurtainTilesHideNameDetailAndAddress) {
    m_store->setDemoMode(false);
    m_context.setCurtain(Curtain(CurtainLevel::details, {}, std::nullopt));
    FleetOverviewView* view = overview();
    // Called by hand after each curtain change, so the test does not depend on the view noticing
    // the change itself.
    view->refresh();
    for (FleetMachineTile* tile : view->tiles()) {
        SCOPED_TRACE(tile->machine().name.toStdString());
        EXPECT_NE(tile->curtainBar(), nullptr);
        EXPECT_TRUE(tile->nameText().isEmpty());
        EXPECT_TRUE(tile->detailText().isEmpty());
        EXPECT_TRUE(tile->toolTip().isEmpty());
        if (QAbstractButton* button = FleetOverviewView::buttonOf(tile))
            EXPECT_TRUE(button->toolTip().isEmpty());
        // The summary carries only state and readings, so it stays readable under the curtain.
        EXPECT_EQ(tile->summaryText(), FleetMachineTile::summary(tile->machine()));
    }
    // The source keeps its word and mark.
    EXPECT_TRUE(view->tiles().at(0)->showsSourceWord());
    savePictures(m_host, u"fleet-overview-curtain"_s, 420);
    const QStringList dump = accessibleDump(m_host, u"fleet-overview-curtain"_s);
    // peer() starts every detail with these words, so one search covers all three peers. The 23%
    // below is B's, with "Hidden" in place of its name.
    EXPECT_FALSE(dumpHolds(dump, u"Detail of"_s));
    EXPECT_TRUE(dumpHolds(dump, u"Hidden, CPU 23% · memory —"_s));

    // Lifting the curtain brings the names back.
    m_context.setCurtain(Curtain());
    view->refresh();
    EXPECT_EQ(view->tiles().at(0)->nameText(), u"C"_s);
}

}  // namespace
