/*
 * Checks the machines pane: its source line, its waiting or error sentence, the reading rows, the
 * refresh steps and the pages its buttons open. A test usually brings the store into a state with
 * setDestination, start or receive, sets the curtain if needed, and builds a pane over it. Widgets
 * are then found by object name and type, and clicks are judged by the store's detail or by
 * callbacks. The last test adds a fixed machine list and looks at the accessible text with and
 * without the curtain.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/views/machines/machines_overview_view.h"
#include "app/views/machines/machines_pane.h"
#include "app/ui/dark_appearance.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/curtain_views.h"
#include "app/ui/quillmoor_buttons.h"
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

// Two to the power of 30. The rows divide by the same unit: 8 of these show as 8.0 GB, where a
// decimal gigabyte would give 8.6.
constexpr double kGiB = 1073741824.0;

Snapshot machinesSnapshot(double at, const QString& host) {
    Snapshot snapshot = sampleSnapshot(at, 2, host);
    // The values are picked so that rounding shows: 37.6 becomes 38%, 61.4 becomes 61°C and
    // 1234567 becomes 1.23M.
    snapshot.system.cpuPercent = 37.6;
    snapshot.system.memoryUsedBytes = 8 * kGiB;
    snapshot.system.memoryTotalBytes = 16 * kGiB;
    snapshot.system.cpuCelsius = 61.4;
    snapshot.codex.totalTokens = 1234567;
    // The token total is shown only when usage is known for some thread; with 0 here the row would
    // hold a dash despite the total.
    snapshot.codex.usageKnownThreads = 1;
    return snapshot;
}

// Visible labels of `root` whose object name is `name`.
QStringList labelTexts(QWidget* root, const QString& name) {
    QStringList texts;
    // findChildren goes through all depths. isVisibleTo asks whether the label would show if root
    // did, so the host need not be on screen.
    for (QLabel* label : root->findChildren<QLabel*>(name))
        if (label->isVisibleTo(root))
            texts.append(label->text());
    return texts;
}

qsizetype visibleCount(QWidget* root, const QString& name) {
    qsizetype count = 0;
    for (QWidget* widget : root->findChildren<QWidget*>(name))
        if (widget->isVisibleTo(root))
            ++count;
    return count;
}

class MachinesPaneTest : public ::testing::Test {
protected:
    MachinesPaneTest() {
        Preferences defaults;
        defaults.setValue("demoMode", false);
        defaults.setValue("watchThisMac", false);
        defaults.sync();
        m_store = std::make_unique<QuillmoorStore>(false, m_clock.environment());
        ViewContext::attach(&m_host, &m_context);
        new QVBoxLayout(&m_host);
    }
    ~MachinesPaneTest() override {
        m_store->stop();
        settle(*m_store);
    }

    // The host owns the pane. A caller that wraps the result in a unique_ptr may delete it
    // earlier, since a deleted widget leaves its parent and layout by itself.
    MachinesPane* pane(MachinesPane::RefreshSteps steps = {}) {
        auto* made = new MachinesPane(*m_store, std::move(steps), &m_host);
        m_host.layout()->addWidget(made);
        return made;
    }
    void setCurtain(bool up) {
        m_context.setCurtain(up ? Curtain(CurtainLevel::details, {}, u"Show machines"_s) : Curtain());
    }

    // Destroyed from the bottom up: m_host deletes the panes while the store they refer to is
    // still there.
    TempHome m_home;
    FakeClock m_clock;
    std::unique_ptr<QuillmoorStore> m_store;
    ViewContext m_context;
    QWidget m_host;
};

struct SourceCase {
    const char* name;
    bool snapshot;
    QString destination;
    bool error;  // the store's error of a start without any source
    bool curtain;
    QString source;  // empty: a curtain bar instead
    QString waiting;  // empty: no waiting sentence
    bool settingsButton;
    // Counts the CurtainBar widgets: one covers the source name, a second one the error text.
    qsizetype bars;
    qsizetype readingRows;
};

TEST_F(MachinesPaneTest, SourceLineAndReadingsFollowTheSnapshotErrorAndCurtain) {
    const QString noSourceError = u"Turn on This computer or add an SSH machine in Settings."_s;
    const QString waiting = u"Readings will appear when this source connects."_s;
    // A destination is named only until a snapshot arrives; from then on the snapshot's host wins.
    // Readings also remove the waiting sentence and the settings button.
    const SourceCase cases[] = {
        {"nothing yet", false, {}, false, false, u"No source selected"_s, waiting, true, 0, 0},
        {"a destination without readings", false, u"build-box"_s, false, false, u"build-box"_s, waiting, true, 0, 0},
        {"the snapshot's host beats the destination", true, u"build-box"_s, false, false, u"lab-7"_s, {}, false, 0,
         4},
        {"an error replaces the waiting sentence", false, {}, true, false, u"No source selected"_s, noSourceError,
         true, 0, 0},
        {"curtain with an error: two bars, no button", false, {}, true, true, {}, {}, false, 2, 0},
        {"curtain without an error keeps the sentence", false, {}, false, true, {}, waiting, true, 1, 0},
        {"curtain with readings hides only the name", true, {}, false, true, {}, {}, false, 1, 4},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new store, so no error, snapshot or destination carries over. The pane
        // of the case before is already deleted by then, as it was built on the store replaced
        // here.
        m_store = std::make_unique<QuillmoorStore>(false, m_clock.environment());
        m_store->setDestination(c.destination);
        // With no destination and local watching off, start finds nothing to watch and sets the
        // error.
        if (c.error)
            m_store->start();
        if (c.snapshot)
            m_store->receive(machinesSnapshot(m_clock.now, u"lab-7"_s), std::nullopt);
        setCurtain(c.curtain);
        std::unique_ptr<MachinesPane> view(pane());
        QWidget* content = view->content();
        EXPECT_EQ(labelTexts(content, u"machinesSource"_s), c.source.isEmpty() ? QStringList{} : QStringList{c.source});
        EXPECT_EQ(labelTexts(content, u"machinesWaiting"_s), c.waiting.isEmpty() ? QStringList{} : QStringList{c.waiting});
        EXPECT_EQ(visibleCount(content, u"machinesConnectionSettings"_s), c.settingsButton ? 1 : 0);
        EXPECT_EQ(content->findChildren<CurtainBar*>().size(), c.bars);
        EXPECT_EQ(visibleCount(content, u"machinesReading"_s), c.readingRows);
        // The actions are always there, curtain or not.
        EXPECT_EQ(visibleCount(content, u"machinesSignals"_s), 1);
        EXPECT_EQ(visibleCount(content, u"machinesDiskCleanup"_s), 1);
        m_store->stop();
        settle(*m_store);
    }
}

TEST_F(MachinesPaneTest, ReadingRowsShowTheFormattedValues) {
    Snapshot snapshot = machinesSnapshot(m_clock.now, u"lab-7"_s);
    QList<MachinesPane::Reading> rows = MachinesPane::readings(snapshot);
    // The rows have a fixed order: CPU, memory, tokens, temperature. The test that clicks a
    // reading relies on index 1 being memory.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows.at(0).label, u"CPU"_s);
    EXPECT_EQ(rows.at(0).value, u"38%"_s);
    EXPECT_EQ(rows.at(0).detail, u"Utilization across all CPUs"_s);
    EXPECT_EQ(rows.at(1).value, u"8.0 GB"_s);
    EXPECT_EQ(rows.at(1).detail, u"of 16.0 GB"_s);
    EXPECT_EQ(rows.at(2).label, u"Reported lifetime tokens"_s);
    EXPECT_EQ(rows.at(2).value, u"1.23M"_s);
    EXPECT_EQ(rows.at(3).value, u"61°C"_s);
    EXPECT_EQ(rows.at(3).symbol, u"thermometer.medium"_s);

    // Absent readings: the dash alone, memory with its unit; tokens need a known usage.
    snapshot.system.cpuPercent.reset();
    snapshot.system.memoryUsedBytes.reset();
    // Not-a-number counts as absent, just like an empty optional.
    snapshot.system.cpuCelsius = std::numeric_limits<double>::quiet_NaN();
    snapshot.codex.usageKnownThreads = 0;
    rows = MachinesPane::readings(snapshot);
    EXPECT_EQ(rows.at(0).value, u"—"_s);
    EXPECT_EQ(rows.at(1).value, u"— GB"_s);
    EXPECT_EQ(rows.at(2).value, u"—"_s);
    EXPECT_EQ(rows.at(3).value, u"—"_s);
}

TEST_F(MachinesPaneTest, RefreshCallsMachinesMixpanelAndRevenueOnceEachInOrder) {
    QStringList calls;
    // The three steps are given in the order they must run. Comparing the whole list catches a
    // wrong order, a missing call and a double one alike.
    MachinesPane* view = pane({[&] { calls.append(u"fleet"_s); }, [&] { calls.append(u"mixpanel"_s); },
                               [&] { calls.append(u"revenue"_s); }});
    EXPECT_EQ(view->refreshButton()->toolTip(), u"Refresh machines and signals"_s);
    EXPECT_EQ(view->refreshButton()->accessibleName(), u"Refresh machines and signals"_s);
    view->refreshButton()->click();
    EXPECT_EQ(calls, (QStringList{u"fleet"_s, u"mixpanel"_s, u"revenue"_s}));
}

TEST_F(MachinesPaneTest, AReadingOpensWithMachinesAsParentAndSignalsWithNone) {
    m_store->receive(machinesSnapshot(m_clock.now, u"lab-7"_s), std::nullopt);
    // Opened first, so that the machines page is where Back from a reading has to return.
    m_store->showDetail(QuillmoorDetail::machines());
    MachinesPane* view = pane();
    const QList<QuillmoorButton*> rows = view->content()->findChildren<QuillmoorButton*>(u"machinesReading"_s);
    ASSERT_EQ(rows.size(), 4);
    rows.at(1)->click();
    EXPECT_EQ(m_store->detail(), QuillmoorDetail::metric(QuillmoorMetric::memory));
    m_store->goBack();
    EXPECT_EQ(m_store->detail(), QuillmoorDetail::machines());

    // The host now holds two panes; searching from the new one's content keeps the old one's
    // widgets out.
    view = pane();
    view->content()->findChild<QuillmoorButton*>(u"machinesSignals"_s)->click();
    EXPECT_EQ(m_store->detail(), QuillmoorDetail::signals());
    // A sibling page: Back leaves it for the inbox, never for the machines page.
    m_store->goBack();
    EXPECT_EQ(m_store->detail(), std::nullopt);
}

TEST_F(MachinesPaneTest, ConnectionSettingsRunsTheStoresAction) {
    int opened = 0;
    MachinesPane* view = pane();
    auto* button = view->content()->findChild<QuillmoorButton*>(u"machinesConnectionSettings"_s);
    ASSERT_NE(button, nullptr);
    button->click();  // no action installed: nothing happens
    m_store->onSettings = [&] { ++opened; };
    button->click();
    EXPECT_EQ(opened, 1);
}

TEST_F(MachinesPaneTest, RendersWithItsDevicesAndReadsAsOneHeading) {
    applyDarkAppearance();
    // A self-check store: it takes a fixed machine list.
    m_store = std::make_unique<QuillmoorStore>(true, m_clock.environment());
    m_store->setDestination(u"lab-7"_s);
    m_store->receive(machinesSnapshot(m_clock.now, u"lab-7"_s), std::nullopt);
    ListedMachine here = ListedMachine::seed(u"workstation"_s);
    here.cpuPercent = 12;
    here.memoryPercent = 41.6;
    // Filled by position: after the address come two flags, the second for online, then CPU at
    // 23.4 and an empty memory reading. A field added in the middle would shift the rest.
    ListedMachine lab{u"tailscale:1"_s, u"lab-7"_s, u"linux"_s, u"100.64.0.7"_s, false, true, 23.4, std::nullopt,
                     std::nullopt, u"CPU & memory via lab-7"_s, u"lab-7"_s};
    ListedMachine phone{u"tailscale:2"_s, u"pocket"_s, u"ios"_s, u"100.64.0.9"_s, false, false, std::nullopt,
                       std::nullopt, std::nullopt, QString(), std::nullopt};
    m_store->setDiagnosticMachines(QList<ListedMachine>{phone, here, lab});
    MachinesPane* view = pane();
    QImage shot = savePictures(m_host, u"machines-pane"_s, 440, 720);
    EXPECT_FALSE(shot.isNull());
    const QStringList dump = accessibleDump(m_host, u"machines-pane"_s);
    EXPECT_TRUE(dumpHolds(dump, u"Machines | Readings are from one selected SSH source."_s));
    // The row shows the snapshot's 37.6, the lab-7 tile the machine list's 23.4: the two come from
    // separate data.
    EXPECT_TRUE(dumpHolds(dump, u"CPU, 38%"_s));
    EXPECT_TRUE(dumpHolds(dump, u"lab-7, Source, CPU 23% · memory —, CPU & memory via lab-7 | Use this SSH machine as the source"_s));
    EXPECT_TRUE(dumpHolds(dump, u"[selected]"_s));
    ASSERT_EQ(view->overview()->tiles().size(), 3);

    setCurtain(true);
    view->refresh();
    // The pane and its overview are refreshed one by one; both have to follow the new curtain
    // before the dump is taken.
    view->overview()->refresh();
    savePictures(m_host, u"machines-pane-curtain"_s, 440, 720);
    EXPECT_FALSE(dumpHolds(accessibleDump(m_host, u"machines-pane-curtain"_s), u"100.64.0.7"_s));
}

}  // namespace
