/*
 * Drives a real store through its navigation calls and checks which page, overlay and panel state
 * results. showDetail, goBack and resetNavigation move between a current page and a stack of the
 * pages beneath it, while the catalogue and the palette lie above the page as overlays. Time comes
 * from a fake clock and outgoing URLs go to a fake workspace, so results can be read back
 * directly. Leaving a page or closing the panel also has side effects, such as stopping dictation,
 * and the later cases check these along with screen recording and the disk cleanup hand-off.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>

#include "app/controllers/inbox/voice_prompt_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/recording/screen_recording_controller.h"
#include "app/store/quillmoor_store.h"
#include "fake_workspace.h"
#include "store_test_support.h"
#include "support/temp_home.h"

using namespace quillmoor;
using namespace quillmoor::testing;

namespace {

// Members are built in the order declared, so the temporary home and the clock exist before the
// store, which takes its environment from the clock.
class StoreNavigationTest : public ::testing::Test {
protected:
    // The workspace is handed over in the body because it is declared after the store and does not
    // exist yet while the initialiser list builds the store.
    StoreNavigationTest() : m_store(false, m_clock.environment()) { m_store.setWorkspace(m_workspace); }
    // A destructor body runs before the members are destroyed, so the store settles while the
    // clock, workspace and temporary home are still there.
    ~StoreNavigationTest() override { settle(m_store); }

    TempHome m_home;
    FakeClock m_clock;
    QuillmoorStore m_store;
    FakeWorkspace m_workspace;
};

const QuillmoorDetail kMachines = QuillmoorDetail::machines();
const QuillmoorDetail kMetric = QuillmoorDetail::metric(QuillmoorMetric::cpu);
// No snapshot has to contain t0: a thread page is held by its id, and selectedThread() looks the
// thread up separately.
const QuillmoorDetail kThread = QuillmoorDetail::thread(QStringLiteral("t0"));

// The second call names the page already shown but a different parent. That parent is ignored, so
// the history stays {kMachines} instead of becoming {kThread}, and the catalogue stays open,
// unlike on a real page change.
TEST_F(StoreNavigationTest, ShowingThePageOnScreenOnlyHidesThePalette) {
    m_store.showDetail(kMetric, kMachines);
    m_store.setCatalogueVisible(true);
    m_store.setPaletteVisible(true);
    // Read after the setup calls, so the difference checked below can come only from the repeated
    // showDetail, which renews the intent even though the page stays the same.
    const QUuid before = m_store.navigationIntent();
    m_store.showDetail(kMetric, kThread);
    EXPECT_FALSE(m_store.paletteVisible());
    EXPECT_TRUE(m_store.catalogueVisible());
    EXPECT_EQ(m_store.detail(), kMetric);
    EXPECT_EQ(m_store.detailHistory(), QList<QuillmoorDetail>{kMachines});
    EXPECT_NE(m_store.navigationIntent(), before);
}

// A parent equal to the current page is pushed on the stack: the history goes from empty to
// {kMachines} to {kMachines, kMetric}. The current page, kThread, is not part of it.
TEST_F(StoreNavigationTest, DrillingDownBuildsTheStackAndBackUnwindsIt) {
    m_store.showDetail(kMachines);
    m_store.showDetail(kMetric, kMachines);
    m_store.showDetail(kThread, kMetric);
    EXPECT_EQ(m_store.detailHistory(), (QList<QuillmoorDetail>{kMachines, kMetric}));
    EXPECT_TRUE(m_store.goBack());
    EXPECT_EQ(m_store.detail(), kMetric);
    EXPECT_TRUE(m_store.goBack());
    EXPECT_EQ(m_store.detail(), kMachines);
    // The history is empty by now, yet this step still succeeds because it closes the last page.
    // The next call finds nothing to leave and returns false.
    EXPECT_TRUE(m_store.goBack());
    EXPECT_FALSE(m_store.detail().has_value());
    EXPECT_FALSE(m_store.goBack());
}

// When the thread page opens, the metric page is on screen over {kMachines}. The signals page was
// not shown before, so the old stack is dropped and {signals} takes its place rather than being
// appended.
TEST_F(StoreNavigationTest, AParentOffScreenReplacesTheStackAndNoParentEmptiesIt) {
    m_store.showDetail(kMachines);
    m_store.showDetail(kMetric, kMachines);
    m_store.showDetail(kThread, QuillmoorDetail::signals());
    EXPECT_EQ(m_store.detailHistory(), QList<QuillmoorDetail>{QuillmoorDetail::signals()});
    // Opened here so that the page change below can be seen to close it.
    m_store.setCatalogueVisible(true);
    m_store.showDetail(QuillmoorDetail::recap());
    EXPECT_TRUE(m_store.detailHistory().isEmpty());
    EXPECT_FALSE(m_store.catalogueVisible());
}

// One call to goBack undoes one layer. The catalogue goes first although the palette was opened
// before it, and the page beneath survives both steps.
TEST_F(StoreNavigationTest, BackLeavesTheCatalogueThenThePaletteBeforeAnyPage) {
    m_store.showDetail(kMachines);
    m_store.setPaletteVisible(true);
    m_store.setCatalogueVisible(true);
    EXPECT_TRUE(m_store.goBack());
    EXPECT_FALSE(m_store.catalogueVisible());
    EXPECT_TRUE(m_store.paletteVisible());
    EXPECT_TRUE(m_store.goBack());
    EXPECT_FALSE(m_store.paletteVisible());
    EXPECT_EQ(m_store.detail(), kMachines);
}

TEST_F(StoreNavigationTest, LeavingTheVoicePageStopsDictation) {
    // Three ways off the voice page: back, another page, and a full reset. The loop reopens the
    // page and turns listening on again before each one, because the previous step has ended both.
    const std::function<void()> leave[] = {
        [this] { m_store.goBack(); },
        [this] { m_store.showDetail(kMachines); },
        [this] { m_store.resetNavigation(); },
    };
    for (const auto& step : leave) {
        m_store.showDetail(QuillmoorDetail::voice());
        m_store.voice().setListening(true);
        step();
        EXPECT_FALSE(m_store.voice().isListening());
    }
    // Leaving another page leaves dictation alone.
    m_store.showDetail(kMachines);
    // Dictation can run while another page is shown, so what stops it is leaving the voice page
    // and not navigation as such.
    m_store.voice().setListening(true);
    m_store.showDetail(kMetric, kMachines);
    EXPECT_TRUE(m_store.voice().isListening());
}

// A reset clears the page, its history and the palette, but the query is not navigation state and
// has to survive.
TEST_F(StoreNavigationTest, ResetKeepsTheSearchText) {
    m_store.setSearchQuery(QStringLiteral("git"));
    m_store.showDetail(kMetric, kMachines);
    m_store.setPaletteVisible(true);
    m_store.resetNavigation();
    EXPECT_FALSE(m_store.detail());
    EXPECT_TRUE(m_store.detailHistory().isEmpty());
    EXPECT_FALSE(m_store.paletteVisible());
    EXPECT_EQ(m_store.searchQuery(), QStringLiteral("git"));
}

// The selected thread is found by looking up the shown page's id in the snapshot. It is empty in
// two different cases: there is no snapshot yet, or the snapshot lacks that id.
TEST_F(StoreNavigationTest, SelectedThreadIsTheShownSessionWhileTheSnapshotHasIt) {
    m_store.showDetail(kThread);
    EXPECT_FALSE(m_store.selectedThread());  // no snapshot
    m_store.setDemoMode(true);
    // In demo mode the snapshot is there as soon as start() returns, so no event loop turn is
    // needed before reading it.
    m_store.start();
    ASSERT_TRUE(m_store.snapshot());
    // The id is copied out because the snapshot belongs to the store. first() needs at least one
    // thread in the demo data.
    const QString id = m_store.snapshot()->codex.threads.first().id;
    m_store.showDetail(QuillmoorDetail::thread(id));
    ASSERT_TRUE(m_store.selectedThread());
    EXPECT_EQ(m_store.selectedThread()->id, id);
    m_store.showDetail(QuillmoorDetail::thread(QStringLiteral("gone")));
    EXPECT_FALSE(m_store.selectedThread());
    m_store.stop();
}

TEST_F(StoreNavigationTest, OpeningThePanelEndsAPeekAndASecondSetChangesNothing) {
    m_store.setPeeking(true);
    // The opening time is read from this fake uptime, so the exact value can be checked.
    m_clock.uptime = 1234;
    m_store.setExpanded(true);
    EXPECT_FALSE(m_store.peeking());
    EXPECT_TRUE(m_store.panelFit().isOpen());
    EXPECT_EQ(m_store.panelFit().openedAt(), 1234);
    EXPECT_TRUE(m_store.modules().panelVisible());

    int changes = 0;
    // This connection has no context object, so it would last as long as the store, which outlives
    // the local counter. It is cut before the closing call further down, which may emit again.
    const auto counting = QObject::connect(&m_store, &QuillmoorStore::changed, [&changes] { ++changes; });
    // Moved on so that a second stamp would show up as 2000 instead of 1234.
    m_clock.uptime = 2000;
    m_store.setExpanded(true);
    QObject::disconnect(counting);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(m_store.panelFit().openedAt(), 1234);

    m_store.setExpanded(false);
    EXPECT_FALSE(m_store.panelFit().isOpen());
    EXPECT_FALSE(m_store.modules().panelVisible());
}

// The callback reports the state before the call: true for the first opening and false for the
// second, when the panel was already open. The last argument of openPanel decides whether the
// current page is kept.
TEST_F(StoreNavigationTest, OpenPanelSelectsAndTellsWhetherItWasCollapsed) {
    QList<bool> opened;
    m_store.onPanelOpen = [&opened](bool wasCollapsed) { opened.append(wasCollapsed); };
    m_store.openPanel(QuillmoorModuleID::weather, false, false);
    EXPECT_EQ(m_store.selectedModule(), QuillmoorModuleID::weather);
    EXPECT_TRUE(m_store.expanded());
    // Open again keeping the page: nothing is re-selected.
    m_store.showDetail(kMachines);
    m_store.openPanel(std::nullopt, false, true);
    EXPECT_EQ(m_store.selectedModule(), QuillmoorModuleID::weather);
    EXPECT_EQ(m_store.detail(), kMachines);
    EXPECT_EQ(opened, (QList<bool>{true, false}));

    // Opened from closed without keeping navigation: the inbox.
    m_store.collapse();
    EXPECT_FALSE(m_store.expanded());
    m_store.openPanel(std::nullopt, false, false);
    EXPECT_EQ(m_store.selectedModule(), QuillmoorModuleID::inbox);
    EXPECT_FALSE(m_store.detail());
}

// Collapsing gives out a new navigation intent, so whoever holds the earlier id can tell that it
// is out of date. A pin does not hold the panel open against it and is cleared as well.
TEST_F(StoreNavigationTest, CollapseSupersedesNavigationAndStopsDictation) {
    m_store.openPanel(std::nullopt, false, false);
    m_store.setPinned(true);
    m_store.voice().setListening(true);
    const QUuid before = m_store.navigationIntent();
    m_store.collapse();
    EXPECT_FALSE(m_store.expanded());
    EXPECT_FALSE(m_store.pinned());
    EXPECT_FALSE(m_store.voice().isListening());
    EXPECT_NE(m_store.navigationIntent(), before);
}

// The height is the notch height plus one extra: 80 for a drag or 100 for a waiting approval. With
// a base of 32 that gives 112 and 132. The extras do not add up; a drag wins, so both together
// give 112.
TEST_F(StoreNavigationTest, CollapsedHeightFollowsDragThenApproval) {
    struct Case {
        bool drop;
        qint64 approvals;
        double height;
    };
    const Case cases[] = {{false, 0, 32}, {true, 0, 112}, {false, 1, 132}, {true, 1, 112}};
    for (const Case& c : cases) {
        m_store.modules().setDropTargeted(c.drop);
        m_store.setWaitingApprovals(c.approvals);
        EXPECT_EQ(m_store.collapsedHeight(), c.height) << c.drop << " " << c.approvals;
    }
    // The last case is still in force, with a drag and one approval, so 80 is added to the new
    // base and the result is 117.
    m_store.setNotchHeight(37);
    EXPECT_EQ(m_store.collapsedHeight(), 37 + 80);
}

TEST_F(StoreNavigationTest, RecordingToggleCollapsesOnlyWhenStartingARun) {
    ScreenRecordingController& recording = m_store.screenRecording();
    QList<bool> expandedAtToggle;
    // The handler runs while the toggle is being requested, so it records whether the panel had
    // already closed at that moment and not merely afterwards.
    QObject::connect(&recording, &ScreenRecordingController::toggleRequested, &m_store,
                     [this, &expandedAtToggle] { expandedAtToggle.append(m_store.expanded()); });

    m_store.openPanel(std::nullopt, false, false);
    EXPECT_FALSE(m_store.showsCrownRecordingControl());
    m_store.toggleScreenRecording();
    EXPECT_EQ(expandedAtToggle, QList<bool>{false});

    // With a run starting, going on or stopping, the toggle leaves the panel open. It is opened
    // again on each pass so that a collapse would be noticed.
    for (const ScreenRecordingState& busy :
         {ScreenRecordingState::recording(1), ScreenRecordingState::starting(), ScreenRecordingState::stopping()}) {
        recording.setState(busy);
        EXPECT_TRUE(m_store.showsCrownRecordingControl());
        m_store.openPanel(std::nullopt, false, false);
        m_store.toggleScreenRecording();
        EXPECT_TRUE(expandedAtToggle.last());
    }
    // A failed run counts as no run, so the toggle begins a new one and closes the panel that the
    // loop left open.
    recording.setState(ScreenRecordingState::failed(QStringLiteral("x")));
    m_store.toggleScreenRecording();
    EXPECT_FALSE(expandedAtToggle.last());
}

// The hand-off is a codex URL with the host "new", opened through the workspace. Once that
// succeeds the panel closes even though it is pinned.
TEST_F(StoreNavigationTest, DiskCleanupHandsOffAndClosesThePanel) {
    m_store.openPanel(std::nullopt, false, false);
    m_store.setPinned(true);
    m_store.setPaletteVisible(true);
    m_store.openMacDiskCleanup();
    ASSERT_EQ(m_workspace.opened.size(), 1);
    EXPECT_EQ(m_workspace.opened.first().scheme(), QStringLiteral("codex"));
    EXPECT_EQ(m_workspace.opened.first().host(), QStringLiteral("new"));
    EXPECT_FALSE(m_store.diskCleanupError());
    EXPECT_FALSE(m_store.expanded());
    EXPECT_FALSE(m_store.pinned());
    EXPECT_FALSE(m_store.paletteVisible());
}

TEST_F(StoreNavigationTest, DiskCleanupFailuresLeaveThePanelOpenOnTheirMessage) {
    // With no handler for the URL, the store reports the problem without trying to open anything,
    // which is why the workspace's list stays empty.
    m_workspace.handlers = false;
    m_store.openMacDiskCleanup();
    EXPECT_TRUE(m_store.expanded());
    EXPECT_EQ(m_store.diskCleanupError(),
              QStringLiteral("Codex is not available to open this draft. Open or install Codex on this computer, or copy "
                             "the prompt into a local Codex session."));
    EXPECT_TRUE(m_workspace.opened.isEmpty());

    // Closing the panel between cases makes the next expanded() check show that the failure itself
    // opened it.
    m_store.collapse();
    m_workspace.handlers = true;
    m_workspace.opens = false;
    m_store.openMacDiskCleanup();
    EXPECT_TRUE(m_store.expanded());
    EXPECT_EQ(m_store.diskCleanupError(),
              QStringLiteral("Codex could not open the cleanup draft. Try opening Codex on this computer, or copy the "
                             "prompt into a local Codex session."));

    m_store.collapse();
    const QByteArray home = qgetenv("HOME");
    // The workspace still refuses to open URLs here, yet the message is the one about the home
    // folder, so that check comes before the attempt to open.
    qputenv("HOME", QByteArray(m_home.path().toUtf8() + "/missing"));
    m_store.openMacDiskCleanup();
    // HOME belongs to the whole process, so it is put back straight after the call; the last
    // attempt below needs a home folder that exists.
    qputenv("HOME", home);
    EXPECT_TRUE(m_store.expanded());
    EXPECT_EQ(m_store.diskCleanupError(),
              QStringLiteral("Quillmoor could not find your local home folder. Copy the prompt and open a local chat "
                             "in Codex on this computer."));
    // A new attempt clears the old message first.
    m_workspace.opens = true;
    m_store.openMacDiskCleanup();
    EXPECT_FALSE(m_store.diskCleanupError());
}

}  // namespace
