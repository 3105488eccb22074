/*
 * Checks the connections between a QuillmoorStore and the parts around it: the day planner, the
 * shell, flights, the panel, navigation, demo mode and the self-check mode. Most tests change
 * state on one side, often through the store, and read the effect on the other side, so they fail
 * when a hook is not installed or answers from the wrong state. Some reactions arrive through the
 * event loop, which those tests run before looking. Approvals and the welcome tour flag are kept
 * outside the store, so tests that set them must also put them back.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

#include "app/controllers/prompter/prompter_controller.h"
#include "app/store/approvals/approval_center.h"
#include "app/controllers/inbox/voice_prompt_controller.h"
#include "app/controllers/music/now_playing_controller.h"
#include "app/controllers/curtain/share_state_monitor.h"
#include "app/controllers/flights/flights_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/today/day_plan_voice_controller.h"
#include "app/controllers/recording/screen_recording_controller.h"
#include "app/shell/quillmoor_store_shell.h"
#include "app/controllers/sources/live_sources.h"
#include "app/store/quillmoor_store.h"
#include "app/store/welcome/welcome_flow.h"
#include "core/foundation/preferences.h"
#include "core/crown/notice_destination.h"
#include "store_test_support.h"
#include "support/temp_home.h"

using namespace quillmoor;
using namespace quillmoor::testing;
using namespace Qt::StringLiterals;

namespace {

class StoreHooksTest : public ::testing::Test {
protected:
    TempHome m_home;
    FakeClock m_clock;
};

TEST_F(StoreHooksTest, DayPlannerInvitationBecomesATodayNotice) {
    QuillmoorStore store(false, m_clock.environment());
    DayPlanVoiceController& planner = store.modules().dayPlanner();

    // Keeps the handler the store installed, so that it can be removed for the first invitation
    // and put back for the second. The planner must cope with an empty handler by doing nothing.
    const auto onNotice = store.modules().onNotice;
    store.modules().onNotice = nullptr;
    planner.invite();  // nobody to show it: nothing happens
    EXPECT_TRUE(m_clock.arrived().isEmpty());

    store.modules().onNotice = onNotice;
    planner.invite();
    const auto arrived = m_clock.arrived();
    ASSERT_EQ(arrived.size(), 1);
    EXPECT_EQ(arrived[0].title, QStringLiteral("Plan your day"));
    EXPECT_EQ(arrived[0].detail, QStringLiteral("Click to open Today"));
    EXPECT_EQ(arrived[0].symbol, QStringLiteral("sun.max"));
    EXPECT_EQ(arrived[0].kind, QuillmoorEventKind::nudge);
    EXPECT_EQ(arrived[0].crown, CrownNotice::ambient);
    // The event id carries the target of the click: parsing it back must give the Today module.
    EXPECT_EQ(NoticeDestination::fromEventID(arrived[0].id), NoticeDestination::module(QuillmoorModuleID::today));
}

TEST_F(StoreHooksTest, DayPlannerAsksTheStoreAboutThePanelAndWhatTheUserIsDoing) {
    QuillmoorStore store(false, m_clock.environment());
    DayPlanVoiceController& planner = store.modules().dayPlanner();
    EXPECT_FALSE(planner.panelOpen());
    store.setExpanded(true);
    EXPECT_TRUE(planner.panelOpen());
    // The planner holds no pin of its own here: the call has to reach the store, and releasing it
    // must reach the store as well.
    planner.setPinned(true);
    EXPECT_TRUE(store.pinned());
    planner.setPinned(false);
    EXPECT_FALSE(store.pinned());

    using State = ScreenRecordingState;
    // `apply` brings a new store into one situation and `presenting` is the answer the planner
    // must then give. Finished recordings, saved or failed, do not count as presenting, while one
    // that is merely starting already does.
    struct Case {
        const char* name;
        std::function<void(QuillmoorStore&)> apply;
        bool presenting;
    };
    const QList<Case> cases{
        {"idle", [](QuillmoorStore&) {}, false},
        {"saved recording",
         [](QuillmoorStore& s) { s.screenRecording().setState(State::saved(QUrl::fromLocalFile(u"/tmp/a.mp4"_s), 2)); },
         false},
        {"failed recording", [](QuillmoorStore& s) { s.screenRecording().setState(State::failed(u"Stopped"_s)); },
         false},
        {"starting recording", [](QuillmoorStore& s) { s.screenRecording().setState(State::starting()); }, true},
        {"paused teleprompter",
         [](QuillmoorStore& s) {
             // The teleprompter is changed as a copy and has to be set back on the controller to
             // take effect.
             Teleprompter prompter = s.modules().prompter().teleprompter();
             // A nudge leaves a stopped script paused.
             prompter.nudge(1, 0, 500);
             s.modules().prompter().setTeleprompter(prompter);
         },
         true},
        {"call", [this](QuillmoorStore& s) { s.curtain().update({ShareTrigger::call}, m_clock.now); }, true},
        {"welcome on screen", [](QuillmoorStore&) { WelcomeFlow::setTourShowing(true); }, true},
    };
    for (const Case& c : cases) {
        // Each case gets its own store, so an earlier recording or call cannot make a later case
        // look as if it were presenting.
        QuillmoorStore fresh(false, m_clock.environment());
        c.apply(fresh);
        EXPECT_EQ(fresh.modules().dayPlanner().presenting(), c.presenting) << c.name;
        // The tour flag is static and not part of the discarded store, so without this it would
        // stay set for whatever runs next.
        WelcomeFlow::setTourShowing(false);
    }
}

TEST_F(StoreHooksTest, TheShellShowsTheRecordingStateAndItsTitle) {
    QuillmoorStore store(false, m_clock.environment());
    // One shell serves all the rows, so it has to read the store's state on each question and not
    // keep what it saw when it was made.
    const auto shell = makeQuillmoorStoreShell(store);
    using S = ScreenRecordingState;
    using P = ShellRecordingPhase;
    // The last value of each shown recording is true just for the failure that still has a file,
    // part.mp4. The failed row without a file and the saved row both give false.
    const struct {
        S state;
        ShellRecording shown;
    } cases[] = {
        {S::idle(), {P::idle, u"Record screen"_s, false}},
        {S::starting(), {P::starting, u"Cancel starting"_s, false}},
        {S::recording(10), {P::recording, u"Stop recording"_s, false}},
        {S::stopping(), {P::stopping, u"Saving recording\u2026"_s, false}},
        {S::saved(QUrl::fromLocalFile(u"/tmp/a.mp4"_s), 2), {P::saved, u"Record screen"_s, false}},
        {S::failed(u"Stopped"_s), {P::failed, u"Record screen"_s, false}},
        {S::failed(u"Stopped"_s, QUrl::fromLocalFile(u"/tmp/part.mp4"_s)), {P::failed, u"Record screen"_s, true}},
    };
    for (const auto& c : cases) {
        store.screenRecording().setState(c.state);
        EXPECT_EQ(shell->recording(), c.shown) << c.shown.actionTitle.toStdString();
        EXPECT_EQ(store.screenRecording().busy(), c.state.isBusy());
    }
}

// The update hold asks the shell whether approvals wait: it follows the approval
// center's waiting list rather than always answering no.
TEST_F(StoreHooksTest, TheShellSeesApprovalsWaiting) {
    QuillmoorStore store(false, m_clock.environment());
    const auto shell = makeQuillmoorStoreShell(store);
    ApprovalCenter& center = ApprovalCenter::shared();
    // The waiting list is shared by the whole process and this fixture does not reset it, so the
    // test empties it before the first check and again at the end.
    center.setLocal({});
    EXPECT_FALSE(shell->approvalsWaiting());
    const QList<PendingApproval> requests = ApprovalCenter::fixtures(store.environment().now());
    ASSERT_FALSE(requests.isEmpty());
    center.setLocal({requests.first()});
    EXPECT_TRUE(shell->approvalsWaiting());
    center.setLocal({});
    EXPECT_FALSE(shell->approvalsWaiting());
}

TEST_F(StoreHooksTest, FlightsFollowWhoHoldsTheAudio) {
    QuillmoorStore store(false, m_clock.environment());
    QuillmoorModuleSettings settings = store.modules().settings();
    settings.set(QuillmoorModuleID::flights, true);
    store.modules().setSettings(settings);
    store.setDemoMode(true);
    store.start();
    FlightsController& flights = store.modules().flights();
    // Without this precondition the zero count further down would pass for the wrong reason,
    // because flights were never on.
    ASSERT_TRUE(flights.enabled());
    int stops = 0;
    // Replaces the stop hook with a counter, so the test sees each request to stop speaking
    // without any speech being played.
    flights.stopSpeech = [&stops] { ++stops; };

    store.screenRecording().setState(ScreenRecordingState::starting());
    // Runs pending events so that a queued reaction to the new recording state has happened before
    // the counter is read.
    QCoreApplication::processEvents();
    EXPECT_GE(stops, 1);  // the recording took the audio
    EXPECT_TRUE(flights.enabled());

    // The first change may have asked for more than one stop, so the count starts again to judge
    // the second change by itself.
    stops = 0;
    store.screenRecording().setState(ScreenRecordingState::saved(QUrl::fromLocalFile(u"/tmp/a.mp4"_s), 2));
    QCoreApplication::processEvents();
    EXPECT_EQ(stops, 0);  // audio free again: nothing to stop

    // Turning the module off is no condition of the audio test, but admission follows
    // the module center's own settings.
    settings.set(QuillmoorModuleID::flights, false);
    store.modules().setSettings(settings);
    EXPECT_FALSE(flights.enabled());
    store.stop();
}

TEST_F(StoreHooksTest, AudioBusyAnswersFromEverythingThatSpeaksOrShows) {
    QuillmoorStore store(false, m_clock.environment());
    FlightsController& flights = store.modules().flights();
    // The argument decides whether an open panel counts as busy: with false it does not, with true
    // it does. Listening for voice makes the audio busy even with false.
    EXPECT_FALSE(flights.audioBusy(false));
    EXPECT_FALSE(flights.audioBusy(true));
    store.setExpanded(true);
    EXPECT_FALSE(flights.audioBusy(false));  // the user asked: an open panel is fine
    EXPECT_TRUE(flights.audioBusy(true));
    store.setExpanded(false);
    store.voice().setListening(true);
    EXPECT_TRUE(flights.audioBusy(false));
}

TEST_F(StoreHooksTest, OpeningThePanelFitsAndEndsThePeek) {
    QuillmoorStore store(false, m_clock.environment());
    EXPECT_FALSE(store.panelFit().isOpen());
    store.setPeeking(true);
    // The opening time is taken from the clock's uptime, not its wall time, so it must be set
    // before the panel opens to show up in openedAt().
    m_clock.uptime = 2000;
    store.setExpanded(true);
    EXPECT_FALSE(store.peeking());
    EXPECT_TRUE(store.panelFit().isOpen());
    EXPECT_EQ(store.panelFit().openedAt(), 2000);
    EXPECT_TRUE(store.modules().panelVisible());
    store.setExpanded(false);
    EXPECT_FALSE(store.panelFit().isOpen());
    EXPECT_FALSE(store.modules().panelVisible());
}

TEST_F(StoreHooksTest, ResettingNavigationClearsPagesAndOverlays) {
    QuillmoorStore store(false, m_clock.environment());
    store.setDetail(QuillmoorDetail::thread(QStringLiteral("t1")));
    store.setDetailHistory({QuillmoorDetail::recap()});
    store.setPaletteVisible(true);
    store.setCatalogueVisible(true);
    store.setSearchQuery(QStringLiteral("abc"));
    // The store is the parent, so the object is freed with the store at the latest and the test
    // does not delete it.
    auto* handoff = new QObject(&store);
    store.setTerminalHandoff(handoff);
    store.voice().setListening(true);
    const QUuid before = store.navigationIntent();

    store.resetNavigation();
    EXPECT_FALSE(store.detail().has_value());
    EXPECT_TRUE(store.detailHistory().isEmpty());
    EXPECT_FALSE(store.paletteVisible());
    EXPECT_FALSE(store.catalogueVisible());
    // The search text is deliberately not part of the reset: it survives while pages, overlays,
    // handoff and listening are all cleared.
    EXPECT_EQ(store.searchQuery(), QStringLiteral("abc"));
    EXPECT_FALSE(store.terminalHandoffRunning());
    EXPECT_FALSE(store.voice().isListening());
    // The intent is replaced by a different id, so a value remembered from before the reset no
    // longer matches.
    EXPECT_NE(store.navigationIntent(), before);
}

TEST_F(StoreHooksTest, LeavingDemoRestartsOnAUsableSourceElseAsksForSettings) {
    struct Case {
        bool thisMac;
        int settingsAsked;
        bool running;
    };
    // With no usable source, leaving demo asks for settings once and the store stays stopped. With
    // this Mac as a source it asks for nothing and runs again.
    for (const Case& c : {Case{false, 1, false}, Case{true, 0, true}}) {
        QuillmoorStore store(false, m_clock.environment());
        store.setDemoMode(true);
        int settingsAsked = 0;
        store.onSettings = [&] { ++settingsAsked; };
        // Must come before leaveDemo(), which decides by the sources available at that moment.
        store.live().setThisMac(c.thisMac);
        store.leaveDemo();
        EXPECT_FALSE(store.demoMode()) << c.thisMac;
        EXPECT_EQ(settingsAsked, c.settingsAsked) << c.thisMac;
        EXPECT_EQ(store.running(), c.running) << c.thisMac;
        store.stop();
    }
}

TEST_F(StoreHooksTest, DiagnosticMusicActsOnlyOnASelfCheckStore) {
    NowPlayingTrack track;
    track.title = QStringLiteral("Song");
    {
        // The first constructor argument makes this a self-check store. Setting a track switches
        // music on as a side effect and clearing it switches music off; the ordinary store below
        // ignores the same call entirely.
        QuillmoorStore store(true, m_clock.environment());
        store.setDiagnosticMusic(track);
        EXPECT_TRUE(store.musicEnabled());
        EXPECT_EQ(store.diagnosticMusicTrack(), track);
        store.setDiagnosticMusic(std::nullopt);
        EXPECT_FALSE(store.musicEnabled());
        store.setDiagnosticVoiceError(QStringLiteral("No microphone"));
        EXPECT_EQ(store.diagnosticVoiceError(), QStringLiteral("No microphone"));
    }
    {
        QuillmoorStore store(false, m_clock.environment());
        store.setDiagnosticMusic(track);
        EXPECT_FALSE(store.musicEnabled());
        EXPECT_FALSE(store.diagnosticMusicTrack().has_value());
    }
}

TEST_F(StoreHooksTest, ModuleCenterRunsTheWatchdogWhileStarted) {
    QuillmoorStore store(false, m_clock.environment());
    store.setDemoMode(true);
    store.start();
    EXPECT_TRUE(store.modules().watchdogRunning());
    store.stop();
    EXPECT_FALSE(store.modules().watchdogRunning());
}

TEST_F(StoreHooksTest, ASelfCheckStoreNeverStartsItsModules) {
    // The steps match the watchdog test above except for the self-check argument, so a module or
    // watchdog found running here would mean that start() ignored it.
    QuillmoorStore store(true, m_clock.environment());
    store.setDemoMode(true);
    store.start();
    EXPECT_FALSE(store.modules().running());
    EXPECT_FALSE(store.modules().watchdogRunning());
    store.stop();
}

}  // namespace
