/*
 * Puts a store through opening, collapsing, paging and peeking, and checks the module, page, armed
 * request and crown width that result. The fixture builds the store on a fake clock, feeds it a
 * sample snapshot together with local approval requests, and records each panel opening in a list.
 * The requests sit in the shared ApprovalCenter rather than in the store, so tests set them there
 * and the fixture empties it at the end. Tests that need rows or waiting requests call receive
 * first. Tests that need another starting state build their own store and settle it before it goes
 * out of scope.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>

#include "app/store/approvals/approval_center.h"
#include "app/controllers/inbox/voice_prompt_controller.h"
#include "app/controllers/curtain/share_state_monitor.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/flights/flights_controller.h"
#include "app/controllers/today/day_plan_voice_controller.h"
#include "app/controllers/recording/screen_recording_controller.h"
#include "app/store/quillmoor_store.h"
#include "core/curtain/share_state.h"
#include "store_test_support.h"
#include "support/temp_home.h"

using namespace quillmoor;
using namespace quillmoor::testing;
using namespace Qt::StringLiterals;

namespace {

// A request of `session` by `agent`, waiting from `created` for ten minutes.
PendingApproval request(const QString& id, const QString& session, Agent agent, double created) {
    // The id is repeated to fill 32 characters, so "a" becomes 32 letters a. It must not be empty,
    // and its length must divide 32 for the result to be exactly that long.
    PendingApproval::Parts parts;
    parts.id = id.repeated(32 / id.size());
    parts.agent = toRaw(agent);
    parts.sessionId = session;
    parts.toolName = u"Bash"_s;
    parts.summary = u"ls"_s;
    parts.createdAt = created;
    // Expiry follows from the creation time, so a caller makes an expired request by choosing an
    // early one: created 700 seconds ago, it ran out 100 seconds ago.
    parts.expiresAt = created + 600;
    return PendingApproval(std::move(parts));
}

class PanelNavigationTest : public ::testing::Test {
protected:
    PanelNavigationTest() : m_store(false, m_clock.environment()) {
        // Each opening appends one entry, true if the panel was collapsed just before. A test can
        // thus check both how often the panel opened and from which state.
        m_store.onPanelOpen = [this](bool wasCollapsed) { m_opened.append(wasCollapsed); };
    }
    ~PanelNavigationTest() override {
        // The center is shared by the whole process, so requests left here would still be waiting
        // in the next test.
        ApprovalCenter::shared().setLocal({});
        settle(m_store);
    }

    // A snapshot with `threads` working sessions, and this machine's waiting requests.
    void receive(int threads, const QList<PendingApproval>& requests = {}) {
        // The requests are in place before the snapshot arrives, so whatever the store works out
        // on receiving it already sees them.
        ApprovalCenter::shared().setLocal(requests);
        m_store.receive(sampleSnapshot(m_clock.now, threads), std::nullopt);
    }
    // Reads the armed request itself, not armedID, which stays empty until the guard has passed. A
    // card therefore counts as armed here from the moment of arming.
    std::optional<QString> armed() const {
        const auto& armed = ApprovalCenter::shared().arming().armed();
        return armed ? std::optional<QString>(armed->id) : std::nullopt;
    }

    // Members are built in this order and destroyed in reverse: the home and the clock exist
    // before the store is built from the clock's environment, and both outlive it.
    TempHome m_home;
    FakeClock m_clock;
    QuillmoorStore m_store;
    QList<bool> m_opened;
};

const QuillmoorDetail kPanelMachines = QuillmoorDetail::machines();
const QuillmoorDetail kPanelMetric = QuillmoorDetail::metric(QuillmoorMetric::cpu);

// The rows fix the order of precedence. A given module wins over everything and arms nothing; then
// a waiting request, if arming is asked for, leads to the inbox; then an open panel or the
// preserving flag leaves things as they are; what remains, a plain opening of a collapsed panel,
// goes back to the inbox.
TEST_F(PanelNavigationTest, OpeningFollowsTheModuleTheRequestAndWhetherThePanelWasOpen) {
    struct Case {
        const char* name;
        bool open;  // the panel is open before the call
        std::optional<QuillmoorModuleID> module;
        bool arms;
        bool preserving;
        bool requestWaits;
        QuillmoorModuleID selected;
        // Stands for the page, its history, the palette and the catalogue together, which are kept
        // or cleared as one.
        bool keepsPage;
        bool wasCollapsed;
        // The expected result, where arms is only the wish: the last row asks with a request
        // waiting and still arms nothing.
        bool armsRequest;
    };
    using M = QuillmoorModuleID;
    const Case cases[] = {
        {"collapsed, back to the inbox", false, std::nullopt, false, false, false, M::inbox, false, true, false},
        {"open, nothing changes", true, std::nullopt, false, false, false, M::weather, true, false, false},
        {"open, a request waits", true, std::nullopt, true, false, true, M::inbox, false, false, true},
        {"open, no request to arm", true, std::nullopt, true, false, false, M::weather, true, false, false},
        {"collapsed, preserving", false, std::nullopt, false, true, false, M::weather, true, true, false},
        {"a module wins over preserving", false, M::today, false, true, true, M::today, false, true, false},
        {"a module with arming arms nothing", true, M::today, true, false, true, M::today, false, false, false},
    };
    const PendingApproval waiting = request(u"a"_s, u"t0"_s, Agent::codex, m_clock.now - 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store, so an empty list is needed to take away the request of the
        // case before.
        receive(1, c.requestWaits ? QList<PendingApproval>{waiting} : QList<PendingApproval>{});
        // Weather is neither the inbox nor a module that a row asks for, so finding it selected
        // afterwards means that the tested call left the module alone.
        m_store.openPanel(QuillmoorModuleID::weather, false, false);
        if (!c.open)
            m_store.collapse();
        // Set after the collapse on purpose. None of these three calls opens the panel, so a
        // closed case is still closed when the tested call comes.
        m_store.showDetail(kPanelMetric, kPanelMachines);
        m_store.setPaletteVisible(true);
        m_store.setCatalogueVisible(true);
        // Drops the opening recorded while arranging, so the list holds only what the tested call
        // reports.
        m_opened.clear();

        m_store.openPanel(c.module, c.arms, c.preserving);
        EXPECT_TRUE(m_store.expanded());
        EXPECT_EQ(m_store.selectedModule(), c.selected);
        EXPECT_EQ(m_store.detail().has_value(), c.keepsPage);
        EXPECT_EQ(m_store.detailHistory().isEmpty(), !c.keepsPage);
        EXPECT_EQ(m_store.paletteVisible(), c.keepsPage);
        EXPECT_EQ(m_store.catalogueVisible(), c.keepsPage);
        // Exactly one report for each call, even when the panel was already open; only the flag
        // differs.
        EXPECT_EQ(m_opened, QList<bool>{c.wasCollapsed});
        EXPECT_EQ(armed(), c.armsRequest ? std::optional<QString>(waiting.id) : std::nullopt);
    }
}

TEST_F(PanelNavigationTest, CollapseClearsPinPeekDictationAndTheArmedCardButKeepsThePage) {
    receive(1, {request(u"a"_s, u"t0"_s, Agent::codex, m_clock.now - 5)});
    m_store.openPanel(std::nullopt, true, false);
    // Without a card armed at this point, the later check that none is armed would prove nothing.
    ASSERT_TRUE(armed());
    // Shown after the opening, because an opening that arms a request goes to the inbox and clears
    // the page.
    m_store.showDetail(kPanelMachines);
    m_store.setPinned(true);
    m_store.voice().setListening(true);
    // The intent is an id, not a flag, so a change shows only against the value from before the
    // collapse.
    const QUuid before = m_store.navigationIntent();

    m_store.collapse();
    EXPECT_FALSE(m_store.expanded());
    EXPECT_FALSE(m_store.pinned());
    EXPECT_FALSE(m_store.peeking());
    EXPECT_FALSE(m_store.voice().isListening());
    EXPECT_FALSE(armed());
    EXPECT_EQ(m_store.detail(), kPanelMachines);
    EXPECT_NE(m_store.navigationIntent(), before);
}

TEST_F(PanelNavigationTest, TheCrownOpensThroughThePointerAndThePeekNeedsRowsAndAClosedPanel) {
    m_store.beginPeek();
    EXPECT_FALSE(m_store.peeking());  // nothing to show
    receive(2);
    // Proves that there are rows to show, so the refusal at the end of the test can only come from
    // the open panel.
    ASSERT_GT(m_store.inbox(m_clock.now).peekCount(), 0);
    m_store.beginPeek();
    EXPECT_TRUE(m_store.peeking());

    m_store.openFromCrown();
    EXPECT_TRUE(m_store.pointerOpenedPanel);
    EXPECT_TRUE(m_store.expanded());
    EXPECT_FALSE(m_store.peeking());
    // A peek does not count as an open panel: opening from it is reported as opening a collapsed
    // one.
    EXPECT_EQ(m_opened, QList<bool>{true});
    m_store.beginPeek();
    EXPECT_FALSE(m_store.peeking());  // the panel is open
}

// Two fake times matter here: the guard is measured on uptime, while the wait that announces its
// end runs on the timers. The test moves each of them itself.
TEST_F(PanelNavigationTest, TheArmedCardAnswersKeysOnlyAfterItsGuard) {
    const PendingApproval waiting = request(u"a"_s, u"t0"_s, Agent::codex, m_clock.now - 5);
    receive(1, {waiting});
    int ready = 0;
    ApprovalCenter::shared().armedReady = [&ready] { ++ready; };
    m_store.openPanel(std::nullopt, true, false);
    const ApprovalArming& arming = ApprovalCenter::shared().arming();
    EXPECT_EQ(arming.armedID(m_clock.uptime), std::nullopt);
    // The bound is inclusive: exactly one guard interval after arming, the card already answers.
    EXPECT_EQ(arming.armedID(m_clock.uptime + ApprovalArming::guardInterval), waiting.id);
    // The arming wait, on the store's timers, tells the panel once the guard has passed.
    m_clock.timers->advance(ApprovalArming::guardInterval - 0.05);
    EXPECT_EQ(ready, 0);
    // Uptime moves before the timers cover their last 0.05, so the guard has already passed on
    // that clock when the wait ends and the callback runs.
    m_clock.uptime += ApprovalArming::guardInterval;
    m_clock.timers->advance(0.05);
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(ApprovalCenter::shared().armedID(), waiting.id);
    // The center outlives this test and the callback refers to the local counter, so it has to be
    // taken out before that counter is gone.
    ApprovalCenter::shared().armedReady = nullptr;
}

// Does without the fixture, whose store is built before a test body could save the curtain
// setting.
TEST(PanelNavigationCurtain, UnderAFullCurtainNothingOpensOrPeeks) {
    TempHome home;
    {
        // The inner scope ends before the store is built, so the setting is written and synced by
        // the time the store needs it.
        Preferences defaults;
        saveCurtainSetting(defaults, CurtainSetting::hideEverything);
        defaults.sync();
    }
    FakeClock clock;
    QuillmoorStore store(false, clock.environment());
    // Reports a call as the reason for the curtain, on top of the saved setting. The assertion
    // then confirms that everything is hidden before an opening is tried.
    store.curtain().update({ShareTrigger::call}, clock.now);
    ASSERT_TRUE(store.curtainPolicy().hidesEverything());
    QList<bool> opened;
    store.onPanelOpen = [&opened](bool wasCollapsed) { opened.append(wasCollapsed); };
    // Set directly, since beginPeek would refuse without rows. It lets the test tell a call that
    // does nothing from one that ends the peek, as openFromCrown does when it succeeds.
    store.setPeeking(true);

    store.openPanel(QuillmoorModuleID::weather, false, false);
    store.openFromCrown();
    store.beginPeek();
    EXPECT_FALSE(store.expanded());
    EXPECT_TRUE(store.peeking());  // a peek already showing stays
    EXPECT_FALSE(store.pointerOpenedPanel);
    // Inbox is where a new store starts, so the refused opening did not even select weather.
    EXPECT_EQ(store.selectedModule(), QuillmoorModuleID::inbox);
    EXPECT_TRUE(opened.isEmpty());
    settle(store);
}

TEST_F(PanelNavigationTest, PaletteCatalogueVoiceAndSettingsKeepTheirPartOfTheState) {
    // The palette lies over the page on an open panel and starts empty.
    m_store.openPanel(std::nullopt, false, false);
    m_store.showDetail(kPanelMachines);
    // Leftover text and an open catalogue give showPalette something to clear.
    m_store.setSearchQuery(u"cpu"_s);
    m_store.setCatalogueVisible(true);
    m_opened.clear();
    m_store.showPalette();
    EXPECT_EQ(m_store.detail(), kPanelMachines);
    EXPECT_TRUE(m_store.paletteVisible());
    EXPECT_FALSE(m_store.catalogueVisible());
    EXPECT_TRUE(m_store.searchQuery().isEmpty());
    // The palette goes through a panel opening too, so it is reported although the panel was
    // already open.
    EXPECT_EQ(m_opened, QList<bool>{false});

    // On the voice page the prompt only closes the palette; the stack does not grow.
    m_store.showVoicePrompt();
    ASSERT_EQ(m_store.detail(), QuillmoorDetail::voice());
    const QList<QuillmoorDetail> stack = m_store.detailHistory();
    // The history holds only the pages below; the voice page itself is the current detail and is
    // not in it.
    EXPECT_EQ(stack, QList<QuillmoorDetail>{kPanelMachines});
    m_store.setPaletteVisible(true);
    // Collapsing keeps the page, so the next call finds the voice page already current but has to
    // open the panel again.
    m_store.collapse();
    m_store.showVoicePrompt();
    EXPECT_FALSE(m_store.paletteVisible());
    EXPECT_EQ(m_store.detailHistory(), stack);
    EXPECT_TRUE(m_store.expanded());

    // The catalogue alone on a closed panel.
    m_store.collapse();
    m_store.showCatalogue();
    EXPECT_TRUE(m_store.catalogueVisible());
    EXPECT_FALSE(m_store.expanded());

    // Settings: the page is asked for and the window opened, the panel stays.
    int settings = 0;
    m_store.onSettings = [&settings] { ++settings; };
    m_store.openPanel(std::nullopt, false, true);
    m_store.requestSettings(QuillmoorSettingsPage::general);
    EXPECT_EQ(m_store.settingsPageRequest(), QuillmoorSettingsPage::general);
    EXPECT_EQ(settings, 1);
    EXPECT_TRUE(m_store.expanded());
}

TEST_F(PanelNavigationTest, SelectingAModuleClearsThePageOrPaletteAndTheCatalogue) {
    m_store.showDetail(kPanelMetric, kPanelMachines);
    m_store.setCatalogueVisible(true);
    m_store.setSearchQuery(u"mem"_s);
    m_store.selectModule(QuillmoorModuleID::weather);
    EXPECT_EQ(m_store.selectedModule(), QuillmoorModuleID::weather);
    EXPECT_FALSE(m_store.detail());
    EXPECT_TRUE(m_store.detailHistory().isEmpty());
    EXPECT_FALSE(m_store.catalogueVisible());
    // Unlike showPalette, which empties the query, selecting a module leaves it alone.
    EXPECT_EQ(m_store.searchQuery(), u"mem"_s);  // the search text stays
}

TEST_F(PanelNavigationTest, ThePeekAnswersOnlyARequestOfARowItShows) {
    receive(3);
    // Three sessions and two rows leave one session that the peek does not show; the loop below
    // finds its id.
    const QList<InboxItem> rows = m_store.inbox(m_clock.now).peekRows(2);
    ASSERT_EQ(rows.size(), 2);
    QString unlisted;
    for (const CodexThread& thread : m_store.snapshot()->codex.threads) {
        if (thread.id != rows[0].id && thread.id != rows[1].id)
            unlisted = thread.id;
    }
    ASSERT_FALSE(unlisted.isEmpty());

    // Rows A then B; the request for B is older, so it waits first.
    const PendingApproval forB = request(u"b"_s, rows[1].id, rows[1].agent, m_clock.now - 20);
    const PendingApproval forA = request(u"a"_s, rows[0].id, rows[0].agent, m_clock.now - 10);
    receive(3, {forB, forA});
    // Both requests wait, so which of them is answered is decided by the peek alone.
    ASSERT_EQ(ApprovalCenter::shared().waiting(m_store, m_clock.now).size(), 2);
    // Row order decides, not age: B has waited 20 seconds and A only 10, but A's row comes first.
    EXPECT_EQ(m_store.peekApproval(), forA);

    // Another agent's request for the same session id is not the row's.
    const Agent other = rows[0].agent == Agent::claude ? Agent::codex : Agent::claude;
    receive(3, {request(u"c"_s, rows[0].id, other, m_clock.now - 10)});
    EXPECT_EQ(m_store.peekApproval(), std::nullopt);

    // A permission request of a session the peek does not show is never answered from it.
    receive(3, {request(u"d"_s, unlisted, Agent::codex, m_clock.now - 10)});
    // The request does wait in the center; it is only the peek that must not offer it.
    EXPECT_EQ(ApprovalCenter::shared().waiting(m_store, m_clock.now).size(), 1);
    EXPECT_EQ(m_store.peekApproval(), std::nullopt);
}

TEST_F(PanelNavigationTest, AnExpiredOrMalformedRequestDoesNotWait) {
    PendingApproval expired = request(u"e"_s, u"t0"_s, Agent::codex, m_clock.now - 700);
    // Recent enough to wait, so only its id can rule it out.
    PendingApproval badID = request(u"f"_s, u"t0"_s, Agent::codex, m_clock.now - 10);
    // Replaced after construction, because the helper would have stretched it to 32 characters.
    badID.id = u"../x"_s;
    receive(1, {expired, badID});
    EXPECT_TRUE(ApprovalCenter::shared().waiting(m_store, m_clock.now).isEmpty());
    EXPECT_EQ(ApprovalCenter::shared().current(m_store), std::nullopt);
    m_store.openPanel(QuillmoorModuleID::weather, false, false);
    // Asks to arm while the panel is open. As nothing counts as waiting, the module stays; a valid
    // request would have moved it to the inbox.
    m_store.openPanel(std::nullopt, true, false);
    EXPECT_EQ(m_store.selectedModule(), QuillmoorModuleID::weather);
}

TEST_F(PanelNavigationTest, TheClosedCrownIsAsWideAsWhatItShows) {
    struct Case {
        const char* name;
        // The notch width given to the store, which is also the full width of a crown with nothing
        // to show.
        double housing;
        std::function<void(QuillmoorStore&)> show;
        double width;
    };
    // The two drop rows belong together. At a housing of 200 the drop adds 256, giving 456. The
    // same 256 on a housing of 180 would give only 436, so the 440 expected there is the least
    // width.
    const Case cases[] = {
        {"bare", 180, [](QuillmoorStore&) {}, 180},
        {"recording", 180,
         [](QuillmoorStore& store) { store.screenRecording().setState(ScreenRecordingState::recording(1)); }, 404},
        {"full", 180, [](QuillmoorStore& store) { store.setWaitingApprovals(1); }, 768},
        {"drop", 180, [](QuillmoorStore& store) { store.modules().setDropTargeted(true); }, 440},
        {"drop past the least width", 200, [](QuillmoorStore& store) { store.modules().setDropTargeted(true); },
         456},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        // A new store for each case, since a recording or waiting approvals set by one case would
        // widen the next.
        QuillmoorStore store(false, clock.environment());
        store.setNotchWidth(c.housing);
        c.show(store);
        EXPECT_EQ(store.collapsedWidth(), c.width);
        settle(store);
    }

    // A compact crown takes the wider wing on both sides.
    QuillmoorEvent event;
    event.id = u"n"_s;
    event.title = u"Battery low"_s;
    event.crown = CrownNotice::lowBattery;
    m_store.setNotchWidth(180);
    m_store.setCurrentEvent(event);
    const CrownPresentation presentation = m_store.crownPresentation(m_clock.now);
    ASSERT_EQ(presentation.width(), CrownPresentation::Width::compact);
    const QuillmoorStore::CrownWings wings = m_store.crownWings(presentation, m_clock.now);
    // With equal wings, the sum of both and twice the wider one would be the same, and the check
    // below could not tell them apart.
    ASSERT_NE(wings.leading.width, wings.trailing.width);
    EXPECT_EQ(m_store.collapsedWidth(), 180 + 2 * std::max(wings.leading.width, wings.trailing.width));
}

TEST(QuillmoorDetailTitles, PagesCompareByCaseAndValueAndNameThemselves) {
    using D = QuillmoorDetail;
    // The unequal pairs differ either in the value alone, as cpu and memory do, or in the case
    // alone, as machines and signals do.
    const struct {
        D a;
        D b;
        bool equal;
    } pairs[] = {
        {D::metric(QuillmoorMetric::cpu), D::metric(QuillmoorMetric::cpu), true},
        {D::metric(QuillmoorMetric::cpu), D::metric(QuillmoorMetric::memory), false},
        {D::thread(u"x"_s), D::thread(u"x"_s), true},
        {D::thread(u"x"_s), D::thread(u"y"_s), false},
        {D::machines(), D::machines(), true},
        {D::machines(), D::signals(), false},
        {D::recap(), D::voice(), false},
    };
    for (const auto& pair : pairs)
        EXPECT_EQ(pair.a == pair.b, pair.equal) << pair.a.title().toStdString() << " " << pair.b.title().toStdString();

    // A metric page is named after its metric, while a session page has a fixed title that does
    // not show its id.
    const struct {
        D page;
        const char* title;
    } titles[] = {
        {D::metric(QuillmoorMetric::cpu), "CPU"},          {D::metric(QuillmoorMetric::memory), "Memory"},
        {D::metric(QuillmoorMetric::tokens), "Tokens"},    {D::metric(QuillmoorMetric::temperature), "Temperature"},
        {D::thread(u"t"_s), "Session details"},            {D::machines(), "Machines"},
        {D::signals(), "Signals"},                         {D::recap(), "Weekly recap"},
        {D::voice(), "Voice prompt"},                      {D::music(), "Music"},
    };
    for (const auto& entry : titles)
        EXPECT_EQ(entry.page.title(), QString::fromUtf8(entry.title));
}

TEST_F(PanelNavigationTest, BackNamesThePageBelowOrTheInbox) {
    EXPECT_EQ(m_store.backTitle(), u"Inbox"_s);
    m_store.showDetail(kPanelMachines);
    m_store.showDetail(kPanelMetric, kPanelMachines);
    m_store.showDetail(QuillmoorDetail::thread(u"t0"_s), kPanelMetric);
    // The session page lies on the metric page, which lies on machines. Back therefore names CPU
    // first, and Machines once the session page is gone.
    EXPECT_EQ(m_store.backTitle(), u"CPU"_s);
    m_store.goBack();
    EXPECT_EQ(m_store.backTitle(), u"Machines"_s);
}

TEST_F(PanelNavigationTest, ADayPlanConversationStartingStopsFlightCallOuts) {
    QuillmoorModuleSettings settings = m_store.modules().settings();
    // The flights module is switched on through the settings, because the assertion below needs
    // its controller enabled.
    settings.set(QuillmoorModuleID::flights, true);
    m_store.modules().setSettings(settings);
    m_store.setDemoMode(true);
    m_store.start();
    FlightsController& flights = m_store.modules().flights();
    ASSERT_TRUE(flights.enabled());
    int stops = 0;
    flights.stopSpeech = [&stops] { ++stops; };

    m_store.modules().dayPlanner().setConversation(true);
    // The change may reach the flights controller through the event loop, so pending events run
    // before the stops are counted.
    QCoreApplication::processEvents();
    // At least one, because repeated stops are harmless to this check and their number is not part
    // of it.
    EXPECT_GE(stops, 1);

    stops = 0;
    m_store.modules().dayPlanner().setConversation(false);
    m_store.modules().dayPlanner().setLeadIn(true);
    QCoreApplication::processEvents();
    EXPECT_GE(stops, 1);  // the lead-in holds the audio too
    m_store.stop();
}

}  // namespace
