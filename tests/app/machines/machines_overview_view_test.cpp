/*
 * Checks how machine tiles are ranked, worded and marked, first through MachineTile's static
 * functions on plain data, then through a real view on a store. The fixture gives the store four
 * machines and the destination box-c, and overview() lays a view over it inside a host widget that
 * carries the view context. Clicks go through the buttons inside the tiles and are judged by the
 * store's destination, demo mode and detail. Demo mode and the first curtain are set before the
 * view is built.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QVBoxLayout>

#include "app/views/machines/machines_overview_view.h"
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

ListedMachine peer(const QString& name, bool online, std::optional<QString> ssh = std::nullopt,
                  std::optional<double> cpu = std::nullopt, std::optional<double> memory = std::nullopt) {
    ListedMachine machine;
    machine.id = u"tailscale:"_s + name;
    machine.name = name;
    machine.os = u"linux"_s;
    machine.address = u"100.64.0."_s + QString::number(name.size());
    machine.online = online;
    machine.cpuPercent = cpu;
    machine.memoryPercent = memory;
    machine.detail = u"Detail of "_s + name;
    machine.sshDestination = std::move(ssh);
    return machine;
}

QStringList names(const QList<ListedMachine>& machines) {
    QStringList list;
    for (const ListedMachine& machine : machines)
        list.append(machine.name);
    return list;
}

TEST(MachineTileRules, RanksTheSourceThenThisComputerThenOnlineThenOffline) {
    const ListedMachine a = peer(u"A"_s, false, u"a"_s);
    const ListedMachine b = peer(u"B"_s, true);
    const ListedMachine here = ListedMachine::seed(u"here"_s);
    const ListedMachine c = peer(u"C"_s, true, u"box-c"_s);
    // Delivered as A, B, here, C. C owns box-c and comes first, here follows, then B as online; A
    // is last because it is offline, even though it has an SSH destination.
    EXPECT_EQ(names(MachineTile::ranked({a, b, here, c}, u"box-c"_s)),
              (QStringList{u"C"_s, u"here"_s, u"B"_s, u"A"_s}));
    // Equal ranks keep the delivered order, whatever the names.
    const ListedMachine z = peer(u"Z"_s, true);
    EXPECT_EQ(names(MachineTile::ranked({z, b}, {})), (QStringList{u"Z"_s, u"B"_s}));
    // The destination must match exactly: another letter case is not the source.
    EXPECT_EQ(MachineTile::rank(c, u"BOX-C"_s), 2);
}

TEST(MachineTileRules, SummaryAndIconFollowTheMachine) {
    ListedMachine here = ListedMachine::seed(u"here"_s);
    ListedMachine phone = peer(u"P"_s, true);
    phone.os = u"ios"_s;
    ListedMachine capital = phone;
    capital.os = u"iOS"_s;
    // One reading is enough for the readings form, with a dash for the other: 23.4 and no memory
    // gives CPU 23% · memory —. Without readings an online peer gets a sentence that depends on
    // its SSH destination, while this computer keeps the readings form with two dashes.
    const struct {
        const char* name;
        ListedMachine machine;
        QString summary;
        QString icon;
    } cases[] = {
        {"this computer without readings", here, u"This computer · CPU — · memory —"_s, u"laptopcomputer"_s},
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
        EXPECT_EQ(MachineTile::summary(c.machine), c.summary);
        EXPECT_EQ(MachineTile::icon(c.machine), c.icon);
    }
}

class MachinesOverviewTest : public ::testing::Test {
protected:
    MachinesOverviewTest() {
        applyDarkAppearance();
        // Written and synced before the store is built, so its first look at the preferences finds
        // demo mode and local watching off.
        Preferences defaults;
        defaults.setValue("demoMode", false);
        defaults.setValue("watchThisMac", false);
        defaults.sync();
        m_store = std::make_unique<QuillmoorStore>(true, m_clock.environment());
        ViewContext::attach(&m_host, &m_context);
        new QVBoxLayout(&m_host);
        // The delivered order differs from the ranked one in each of the four places, so a view
        // that skipped the ranking would be noticed.
        m_store->setDiagnosticMachines(
            QList<ListedMachine>{peer(u"A"_s, false), peer(u"B"_s, true, u"box-b"_s, 23.4), ListedMachine::seed(u"here"_s),
                                peer(u"C"_s, true, u"box-c"_s)});
        m_store->setDestination(u"box-c"_s);
    }
    ~MachinesOverviewTest() override { settle(*m_store); }

    MachinesOverviewView* overview() {
        auto* view = new MachinesOverviewView(*m_store, &m_host);
        m_host.layout()->addWidget(view);
        return view;
    }

    // Members are destroyed from the bottom up, so m_host goes first and takes its views with it
    // while the store and context they refer to still exist. Keep m_host last and m_home first.
    TempHome m_home;
    FakeClock m_clock;
    std::unique_ptr<QuillmoorStore> m_store;
    ViewContext m_context;
    QWidget m_host;
};

TEST_F(MachinesOverviewTest, TheSourceTileIsFirstSelectedAndMarked) {
    m_store->setDemoMode(false);
    MachinesOverviewView* view = overview();
    const QList<MachineTile*> tiles = view->tiles();
    ASSERT_EQ(tiles.size(), 4);
    QStringList order;
    for (MachineTile* tile : tiles)
        order.append(tile->machine().name);
    EXPECT_EQ(order, (QStringList{u"C"_s, u"here"_s, u"B"_s, u"A"_s}));
    EXPECT_TRUE(tiles.at(0)->selected());
    EXPECT_TRUE(tiles.at(0)->showsSourceWord());
    // The mark depends on both source and reachability: C is the selected source, B could become
    // one, A is offline, and here is online without an SSH destination.
    EXPECT_EQ(tiles.at(0)->mark(), MachineTileMark::checkmark);
    EXPECT_EQ(tiles.at(2)->mark(), MachineTileMark::chevron);
    EXPECT_EQ(tiles.at(3)->mark(), MachineTileMark::offlineDot);
    EXPECT_EQ(tiles.at(1)->mark(), MachineTileMark::onlineDot);
    // Only machines with an SSH destination are buttons.
    EXPECT_NE(MachinesOverviewView::buttonOf(tiles.at(0)), nullptr);
    EXPECT_EQ(MachinesOverviewView::buttonOf(tiles.at(1)), nullptr);
    EXPECT_EQ(MachinesOverviewView::buttonOf(tiles.at(3)), nullptr);
    EXPECT_EQ(MachinesOverviewView::buttonOf(tiles.at(0))->toolTip(), tiles.at(0)->machine().address);

    savePictures(m_host, u"fleet-overview"_s, 420);
    const QStringList dump = accessibleDump(m_host, u"fleet-overview"_s);
    EXPECT_TRUE(dumpHolds(dump, u"C, Source, Online · select as SSH source, Detail of C | Use this SSH machine as the "
                                u"source; return to the inbox [selected]"_s));
    EXPECT_TRUE(dumpHolds(dump, u"here, This computer · CPU — · memory —"_s));
}

// Ranking looks at the destination alone, selection also at demo mode: box-c stays stored during
// the demo, so C leads the list but gets the chevron of a machine that could be chosen.
TEST_F(MachinesOverviewTest, InDemoModeTheSourceRanksFirstButIsNotSelected) {
    m_store->setDemoMode(true);
    MachinesOverviewView* view = overview();
    const QList<MachineTile*> tiles = view->tiles();
    ASSERT_FALSE(tiles.isEmpty());
    EXPECT_EQ(tiles.at(0)->machine().name, u"C"_s);
    EXPECT_FALSE(tiles.at(0)->selected());
    EXPECT_FALSE(tiles.at(0)->showsSourceWord());
    EXPECT_EQ(tiles.at(0)->mark(), MachineTileMark::chevron);
    // Clicking it leaves the demo and makes it the source.
    MachinesOverviewView::buttonOf(tiles.at(0))->click();
    // The destination was box-c already, so the end of demo mode is what shows that the click
    // worked.
    EXPECT_FALSE(m_store->demoMode());
    EXPECT_EQ(m_store->destination(), u"box-c"_s);
}

TEST_F(MachinesOverviewTest, ClickingATileMakesItTheSourceUnlessItsDestinationIsInvalid) {
    m_store->setDemoMode(false);
    m_store->showDetail(QuillmoorDetail::machines());
    MachinesOverviewView* view = overview();
    MachinesOverviewView::buttonOf(view->tiles().at(2))->click();  // B
    EXPECT_EQ(m_store->destination(), u"box-b"_s);
    EXPECT_EQ(m_store->detail(), std::nullopt);  // back to the inbox
    // The view catches up through the event loop, so the tiles are fetched again only after it has
    // run.
    QApplication::processEvents();
    // The list follows at once: B is the source now.
    EXPECT_EQ(view->tiles().at(0)->machine().name, u"B"_s);
    EXPECT_TRUE(view->tiles().at(0)->selected());

    // A leading hyphen would make ssh read the destination as an option, so the click on D must
    // change nothing.
    m_store->setDiagnosticMachines(QList<ListedMachine>{peer(u"D"_s, true, u"-oProxyCommand=x"_s)});
    m_store->showDetail(QuillmoorDetail::machines());
    MachinesOverviewView::buttonOf(view->tiles().at(0))->click();
    EXPECT_EQ(m_store->destination(), u"box-b"_s);
    // The unchanged destination could also come from a click on B; the page still being open is
    // what shows that the click was refused.
    EXPECT_EQ(m_store->detail(), QuillmoorDetail::machines());
}

TEST_F(MachinesOverviewTest, UnderTheCurtainTilesHideNameDetailAndAddress) {
    m_store->setDemoMode(false);
    m_context.setCurtain(Curtain(CurtainLevel::details, {}, std::nullopt));
    MachinesOverviewView* view = overview();
    view->refresh();
    for (MachineTile* tile : view->tiles()) {
        // The tile still holds the full machine under the curtain; hiding affects only what it
        // shows, so the real name can label the trace.
        SCOPED_TRACE(tile->machine().name.toStdString());
        EXPECT_NE(tile->curtainBar(), nullptr);
        EXPECT_TRUE(tile->nameText().isEmpty());
        EXPECT_TRUE(tile->detailText().isEmpty());
        EXPECT_TRUE(tile->toolTip().isEmpty());
        if (QAbstractButton* button = MachinesOverviewView::buttonOf(tile)) {
            EXPECT_TRUE(button->toolTip().isEmpty());
        }
        // The summary holds only state and readings, no name or address, so it stays in full.
        EXPECT_EQ(tile->summaryText(), MachineTile::summary(tile->machine()));
    }
    // The source keeps its word and mark.
    EXPECT_TRUE(view->tiles().at(0)->showsSourceWord());
    savePictures(m_host, u"fleet-overview-curtain"_s, 420);
    const QStringList dump = accessibleDump(m_host, u"fleet-overview-curtain"_s);
    EXPECT_FALSE(dumpHolds(dump, u"Detail of"_s));
    EXPECT_TRUE(dumpHolds(dump, u"Hidden, CPU 23% · memory —"_s));

    // Lifting the curtain brings the names back.
    m_context.setCurtain(Curtain());
    view->refresh();
    EXPECT_EQ(view->tiles().at(0)->nameText(), u"C"_s);
}

}  // namespace
