/*
 * Follows events and module notices through the store to the notice arbiter and out again as a
 * current event, a spoken announcement, a sound or a timer. enqueue sorts a batch by each
 * session's alert mode and sends the arbiter typed inputs, which the fake clock's environment
 * records for these tests to read. Two kinds of time are moved by hand: the clock's uptime, which
 * is passed to the arbiter, and the fake timers, which fire only when advanced. Changes to
 * conditions such as away, sharing and focus are gathered and sent on the next turn of the event
 * loop, so those tests must process events before looking.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtCore/QUuid>

#include "app/store/crown/alert_sound_gate.h"
#include "app/controllers/music/now_playing_controller.h"
#include "app/controllers/curtain/share_state_monitor.h"
#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/platform/power_conditions.h"
#include "app/store/quillmoor_store.h"
#include "core/crown/notice_destination.h"
#include "store_test_support.h"
#include "support/temp_home.h"

using namespace quillmoor;
using namespace quillmoor::testing;
using Input = NoticeArbiter::Input;

namespace {

// The id is built from thread, kind and time, so equal arguments give equal ids and a change of
// kind or time gives another event. QString::number writes six significant digits by default: 10
// becomes "10", but large times that lie close together can come out the same.
QuillmoorEvent sessionEvent(const QString& thread, QuillmoorEventKind kind, double at) {
    QuillmoorEvent event;
    event.id = thread + QStringLiteral(":") + QString::number(int(kind)) + QStringLiteral(":") + QString::number(at);
    event.kind = kind;
    event.threadID = thread;
    event.title = QStringLiteral("Fix the parser");
    event.detail = QStringLiteral("Needs your approval");
    event.occurredAt = at;
    event.agent = Agent::codex;
    return event;
}

// Without a threadID no session's alert mode applies, so such an event arrives whatever the modes
// say.
QuillmoorEvent sessionlessEvent(const QString& id) {
    QuillmoorEvent event;
    event.id = id;
    event.kind = QuillmoorEventKind::completed;
    event.title = QStringLiteral("Card");
    event.detail = QStringLiteral("From the agent");
    return event;
}

// Tests create their own store as a local variable, so it is destroyed before the clock and the
// temporary home it was built on.
class StoreNoticesTest : public ::testing::Test {
protected:
    // Inputs of one kind sent since the last `clearInputs()`.
    template <typename Payload>
    QList<Payload> sent() const {
        QList<Payload> payloads;
        for (const Input& input : m_clock.inputs) {
            // get_if gives null for an input of another kind, which is skipped. The rest are
            // copied in the order sent, so a result stays valid after clearInputs().
            if (const auto* payload = std::get_if<Payload>(&input.payload()))
                payloads.append(*payload);
        }
        return payloads;
    }
    // Forgets the recorded inputs only. The store keeps its current event, modes and settings.
    void clearInputs() { m_clock.inputs.clear(); }

    TempHome m_home;
    FakeClock m_clock;
};

// Muted sessions are dropped from a batch. A watched session's completion goes into a separate
// Watched input, while its need for attention still arrives like any other event. Arrive is sent
// even when nothing is left in it.
TEST_F(StoreNoticesTest, EachBatchSendsOneArriveAfterTheWatchedOnes) {
    QuillmoorStore store(false, m_clock.environment());
    store.setAlertMode(SessionAlertMode::watch, QStringLiteral("watched"));
    store.setAlertMode(SessionAlertMode::mute, QStringLiteral("muted"));

    // The expected ids for one batch, with arrive in the order in which the events should be
    // passed on.
    struct Case {
        const char* name;
        QList<QuillmoorEvent> batch;
        QStringList arrive;
        QStringList watched;  // empty: no watched input at all
    };
    const QuillmoorEvent needs = sessionEvent(QStringLiteral("watched"), QuillmoorEventKind::needsAttention, 10);
    const QuillmoorEvent done = sessionEvent(QStringLiteral("watched"), QuillmoorEventKind::completed, 11);
    const QuillmoorEvent muted = sessionEvent(QStringLiteral("muted"), QuillmoorEventKind::needsAttention, 12);
    const QuillmoorEvent other = sessionEvent(QStringLiteral("other"), QuillmoorEventKind::failed, 13);
    const QuillmoorEvent card = sessionlessEvent(QStringLiteral("card"));
    // In the mixed batch, card and other arrive in their original order, done is set apart as
    // watched, and muted disappears. The event done is used in two cases and is passed on both
    // times, so enqueue does not filter out ids it has seen before.
    const QList<Case> cases{
        {"empty batch", {}, {}, {}},
        {"only muted sessions", {muted}, {}, {}},
        {"watched session", {done, needs}, {needs.id}, {done.id}},
        {"mixed, order kept", {card, done, other, muted}, {card.id, other.id}, {done.id}},
    };
    for (const Case& c : cases) {
        // Removes what the setup or the previous case sent, so the counts below belong to this
        // batch alone.
        clearInputs();
        store.enqueue(c.batch, false);
        const auto arrives = sent<Input::Arrive>();
        const auto watched = sent<Input::Watched>();
        // A fatal check, because the next statement reads the first element.
        ASSERT_EQ(arrives.size(), 1) << c.name;
        QStringList arrived;
        for (const QuillmoorEvent& event : arrives[0].events)
            arrived.append(event.id);
        EXPECT_EQ(arrived, c.arrive) << c.name;
        if (c.watched.isEmpty()) {
            EXPECT_TRUE(watched.isEmpty()) << c.name;
        } else {
            ASSERT_EQ(watched.size(), 1) << c.name;
            EXPECT_EQ(watched[0].events.size(), c.watched.size()) << c.name;
            EXPECT_EQ(watched[0].events[0].id, c.watched[0]) << c.name;
            // The watched input goes first.
            EXPECT_TRUE(std::holds_alternative<Input::Watched>(m_clock.inputs[0].payload())) << c.name;
        }
    }
}

// The session "new" has no mode of its own, so the default of watch applies and its completion is
// not in Arrive. The card has no session, and the default does not touch it.
TEST_F(StoreNoticesTest, TheDefaultModeForNewSessionsComesFromTheModuleSettings) {
    QuillmoorStore store(false, m_clock.environment());
    // This is a copy: changing it has no effect until setSettings hands the whole value back.
    QuillmoorModuleSettings settings = store.modules().settings();
    settings.setNewSessionAlerts(SessionAlertMode::watch);
    store.modules().setSettings(settings);
    clearInputs();
    store.enqueue({sessionEvent(QStringLiteral("new"), QuillmoorEventKind::completed, 5),
                   sessionlessEvent(QStringLiteral("card"))},
                  false);
    ASSERT_EQ(sent<Input::Watched>().size(), 1);
    ASSERT_EQ(sent<Input::Arrive>().size(), 1);
    ASSERT_EQ(sent<Input::Arrive>()[0].events.size(), 1);
    EXPECT_EQ(sent<Input::Arrive>()[0].events[0].id, QStringLiteral("card"));
}

// The first constructor argument makes this a self-check store, and the second argument of enqueue
// marks a batch as diagnostic. An ordinary batch is ignored completely here, without even the
// empty Arrive that a normal store would send.
TEST_F(StoreNoticesTest, SelfCheckStoreTakesOnlyDiagnosticBatches) {
    QuillmoorStore store(true, m_clock.environment());
    clearInputs();
    store.enqueue({sessionlessEvent(QStringLiteral("a"))}, false);
    EXPECT_TRUE(m_clock.inputs.isEmpty());
    store.enqueue({sessionlessEvent(QStringLiteral("b"))}, true);
    ASSERT_EQ(sent<Input::Arrive>().size(), 1);
    ASSERT_EQ(sent<Input::Arrive>()[0].events.size(), 1);
    // A session-less completion is spoken, never shown.
    EXPECT_FALSE(store.currentEvent().has_value());
    ASSERT_EQ(m_clock.announcements.size(), 1);
    // The spoken text is the title and the detail joined by a full stop and a space.
    EXPECT_EQ(m_clock.announcements[0].first, QStringLiteral("Card. From the agent"));
}

// A need for attention is announced at priority 90 and has no time limit, while a completion gets
// 50 and a dwell time. stop() clears either one, including the notice that would otherwise wait to
// be handled.
TEST_F(StoreNoticesTest, ShownNoticeIsAnnouncedAtItsPriorityAndClearedOnStop) {
    QuillmoorStore store(false, m_clock.environment());
    const QuillmoorEvent needs = sessionEvent(QStringLiteral("t1"), QuillmoorEventKind::needsAttention, 10);
    store.enqueue({needs}, false);
    ASSERT_EQ(store.currentEvent(), needs);
    EXPECT_FALSE(store.dwellPending());  // stays until handled
    ASSERT_EQ(m_clock.announcements.size(), 1);
    EXPECT_EQ(m_clock.announcements[0].first, QStringLiteral("Fix the parser. Needs your approval"));
    EXPECT_EQ(m_clock.announcements[0].second, 90);
    store.stop();
    EXPECT_FALSE(store.currentEvent().has_value());

    const QuillmoorEvent finished = sessionEvent(QStringLiteral("t2"), QuillmoorEventKind::completed, 20);
    m_clock.uptime += 100;
    store.enqueue({finished}, false);
    ASSERT_EQ(store.currentEvent(), finished);
    EXPECT_FALSE(store.dwellPending());  // time counts only while the crown shows it
    // Tells the arbiter that the crown now shows this notice, which is what starts the dwell. The
    // id must be that of the current event.
    store.arbitrate(Input::visible(finished.id, true), m_clock.uptime);
    EXPECT_TRUE(store.dwellPending());
    ASSERT_EQ(m_clock.announcements.size(), 2);
    EXPECT_EQ(m_clock.announcements[1].second, 50);
    store.stop();
    EXPECT_FALSE(store.currentEvent().has_value());
    EXPECT_FALSE(store.dwellPending());
}

TEST_F(StoreNoticesTest, DwellTimerEndsTheNoticeOnItsOwnTurn) {
    QuillmoorStore store(false, m_clock.environment());
    const QuillmoorEvent finished = sessionEvent(QStringLiteral("t2"), QuillmoorEventKind::completed, 20);
    store.enqueue({finished}, false);
    store.arbitrate(Input::visible(finished.id, true), m_clock.uptime);
    ASSERT_TRUE(store.dwellPending());
    // Exactly one wait is pending, so the front entry read next has to be the dwell.
    ASSERT_EQ(m_clock.timers->pending(), 1);
    const double dwell = m_clock.timers->waits().front();
    // The arbiter's clock has moved past the dwell by the time the wait fires.
    m_clock.uptime += 3600;
    // Stops just short of the dwell. The notice is still there although uptime is already an hour
    // ahead, so it is the timer firing that ends it and not the clock alone. The next 0.01
    // completes the wait.
    m_clock.timers->advance(dwell - 0.01);
    ASSERT_EQ(store.currentEvent(), finished);
    m_clock.timers->advance(0.01);
    EXPECT_FALSE(store.currentEvent().has_value());
    EXPECT_FALSE(store.dwellPending());
    ASSERT_FALSE(sent<Input::DwellElapsed>().isEmpty());
    // The input names the notice whose time ran out.
    EXPECT_EQ(sent<Input::DwellElapsed>().last().id, finished.id);
}

// The store's own waits are the environment's: started, pulsing and with a notice's dwell
// ahead, it runs no Qt timer of its own that a test cannot move.
TEST_F(StoreNoticesTest, AStartedStoreWaitsOnlyOnItsEnvironmentsTimers) {
    QuillmoorStore store(false, m_clock.environment());
    // Demo mode, the MCP setting and the event below put the store into a state in which both its
    // pulse and a dwell are waiting.
    store.setDemoMode(true);
    store.setMcpEnabled(true);
    store.start();
    const QuillmoorEvent finished = sessionEvent(QStringLiteral("t2"), QuillmoorEventKind::completed, 20);
    store.enqueue({finished}, false);
    store.arbitrate(Input::visible(finished.id, true), m_clock.uptime);
    ASSERT_TRUE(store.pulseActive());
    ASSERT_TRUE(store.dwellPending());
    // At least the pulse and the dwell must be in the fake timers. Other waits are allowed, hence
    // no exact count.
    EXPECT_GE(m_clock.timers->pending(), 2);
    // findChildren searches the whole object tree below the store, so timers owned by its
    // controllers are covered too. A QTimer may exist as long as it is not running.
    for (const QTimer* timer : store.findChildren<QTimer*>())
        EXPECT_FALSE(timer->isActive()) << timer->interval() << " ms";
    store.stop();
}

TEST_F(StoreNoticesTest, AnnouncementsFollowTheCurtain) {
    QuillmoorStore store(false, m_clock.environment());
    // The share trigger has to be set before the event is enqueued, because the announcement is
    // made during enqueue. With the curtain down the text would be "Fix the parser. Needs your
    // approval"; with it up, only the title is spoken.
    store.curtain().update({ShareTrigger::call}, m_clock.now);
    ASSERT_TRUE(store.curtainPolicy().hidesDetails());
    store.enqueue({sessionEvent(QStringLiteral("t1"), QuillmoorEventKind::needsAttention, 10)}, false);
    ASSERT_FALSE(m_clock.announcements.isEmpty());
    EXPECT_EQ(m_clock.announcements.last().first, QStringLiteral("Fix the parser"));
}

// The returned function reveals one pane while something is being shared. Clipboard becomes
// visible and notes stays hidden, and the title of the action names the trigger, here a call.
TEST_F(StoreNoticesTest, RevealingAPaneLiftsTheCurtainForThatPaneOnly) {
    QuillmoorStore store(false, m_clock.environment());
    const RevealCurtainPane reveal = store.revealCurtainPane();
    // Without a trigger there is nothing to reveal.
    reveal(CurtainPane::clipboard);
    EXPECT_TRUE(store.curtainPolicy().revealed.isEmpty());
    store.curtain().update({ShareTrigger::call}, m_clock.now);
    int changes = 0;
    QObject::connect(&store.curtain(), &ShareStateMonitor::changed, [&] { ++changes; });
    reveal(CurtainPane::clipboard);
    EXPECT_EQ(store.curtainPolicy().revealed, QSet<CurtainPane>{CurtainPane::clipboard});
    EXPECT_FALSE(store.curtainPolicy().hides(CurtainPane::clipboard));
    EXPECT_TRUE(store.curtainPolicy().hides(CurtainPane::notes));
    EXPECT_EQ(store.curtainPolicy().revealTitle, QStringLiteral("Show Until Call Ends"));
    // Revealing a pane that is already revealed must not signal again, so the count stays at one.
    reveal(CurtainPane::clipboard);
    EXPECT_EQ(changes, 1);
}

// A completion is not waiting for anyone, so the dismissal sends no input at all. Once a session
// needs attention, clearing its thread sends one Waiting input with the sessions that still wait,
// and here that set is empty.
TEST_F(StoreNoticesTest, DismissingHandledNoticesAsksOnlyWhileASessionWaits) {
    QuillmoorStore store(false, m_clock.environment());
    store.enqueue({sessionlessEvent(QStringLiteral("card"))}, false);
    clearInputs();
    store.dismissHandledNotice(m_clock.now);
    EXPECT_TRUE(m_clock.inputs.isEmpty());

    m_clock.uptime += 100;
    store.enqueue({sessionEvent(QStringLiteral("t1"), QuillmoorEventKind::needsAttention, m_clock.now)}, false);
    // Checks the precondition: if this notice were not waiting, clearThread would have nothing to
    // ask and the result below would mean little.
    ASSERT_TRUE(store.notices().awaitsHandling());
    clearInputs();
    // No snapshot: nothing waits any more, so the needs-you notice can go.
    store.clearThread(QStringLiteral("t1"));
    const auto waiting = sent<Input::Waiting>();
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_TRUE(waiting[0].ids.isEmpty());
}

TEST_F(StoreNoticesTest, ConditionsFollowAwayCurtainAndFocus) {
    QuillmoorStore store(false, m_clock.environment());
    // Returns the conditions sent last, or nothing if none were sent since the last clear. Later
    // steps do not clear in between, so they read the newest of several entries.
    auto latest = [this]() -> std::optional<NoticeArbiter::Conditions> {
        const auto changes = sent<Input::ConditionsChange>();
        if (changes.isEmpty())
            return std::nullopt;
        return changes.last().conditions;
    };
    clearInputs();
    // The three calls are only noted; the state is read when events are processed. One input is
    // sent, carrying the final value, true.
    store.setAway(true);
    store.setAway(false);
    store.setAway(true);
    QCoreApplication::processEvents();
    // A burst of changes is read once.
    ASSERT_EQ(sent<Input::ConditionsChange>().size(), 1);
    EXPECT_TRUE(latest()->away);

    store.curtain().update({ShareTrigger::call}, m_clock.now);
    QCoreApplication::processEvents();
    EXPECT_TRUE(latest()->quiet);
    // The quiet state also reaches the process-wide PowerConditions object, which code without
    // access to this store can ask.
    EXPECT_TRUE(PowerConditions::shared().quiet());

    // Quiet during Focus needs the module on and a focus session running.
    FocusTimer timer;
    timer.start(FocusMode::pomodoro, m_clock.now);
    store.modules().focus().setTimer(timer);
    QuillmoorModuleSettings settings = store.modules().settings();
    // The timer is already running, so with the module off the focus condition is false, and
    // turning the module on is enough to make it true.
    settings.set(QuillmoorModuleID::focus, false);
    store.modules().setSettings(settings);
    QCoreApplication::processEvents();
    EXPECT_FALSE(latest()->focus);
    settings.set(QuillmoorModuleID::focus, true);
    store.modules().setSettings(settings);
    QCoreApplication::processEvents();
    EXPECT_TRUE(latest()->focus);

    clearInputs();
    store.setSoundVolume(0.5);  // unrelated change: nothing is sent
    // Handing back identical settings leaves the conditions as they were, and unchanged conditions
    // are not sent again.
    store.modules().setSettings(settings);
    QCoreApplication::processEvents();
    EXPECT_TRUE(sent<Input::ConditionsChange>().isEmpty());
}

// A module notice belongs to no session, so where it leads is written into the event id. The id
// can be turned back into the focus module and ends with the occurrence id, while symbol and crown
// kind are carried over and the time is the clock's.
TEST_F(StoreNoticesTest, ModuleNoticesCarryTheirDestinationInTheEventID) {
    QuillmoorStore store(false, m_clock.environment());
    ModuleNotice notice;
    notice.symbol = QStringLiteral("timer");
    notice.title = QStringLiteral("Focus done");
    notice.detail = QStringLiteral("Short break next");
    notice.crown = CrownNotice::focusEnded;
    notice.occurrenceID = QStringLiteral("occ-1");
    notice.opens = QuillmoorModuleID::focus;
    store.modules().onNotice(notice);
    ASSERT_TRUE(store.currentEvent().has_value());
    const QuillmoorEvent& event = *store.currentEvent();
    EXPECT_EQ(NoticeDestination::fromEventID(event.id), NoticeDestination::module(QuillmoorModuleID::focus));
    EXPECT_TRUE(event.id.endsWith(QStringLiteral("occ-1")));
    EXPECT_EQ(event.symbol, QStringLiteral("timer"));
    EXPECT_EQ(event.crown, CrownNotice::focusEnded);
    EXPECT_FALSE(event.threadID.has_value());
    EXPECT_EQ(event.occurredAt, m_clock.now);
}

TEST_F(StoreNoticesTest, MusicPeekRaisesANoticeOnlyWhileThePanelIsClosed) {
    QuillmoorStore store(false, m_clock.environment());
    NowPlayingController& music = store.music();
    // Watching has to begin first; the reading after it only sets the starting point for later
    // changes.
    music.watch();
    NowPlayingTrack track;
    track.isPlaying = true;
    // The first reading after music is turned on is never announced.
    track.title = QStringLiteral("Earlier");
    music.publish(track);
    EXPECT_TRUE(m_clock.arrived().isEmpty());
    // The new title is what makes this a change of track and so worth a notice.
    track.title = QStringLiteral("Song");
    music.publish(track);
    auto arrived = m_clock.arrived();
    ASSERT_EQ(arrived.size(), 1);
    EXPECT_EQ(arrived[0].title, QStringLiteral("Song"));
    EXPECT_EQ(arrived[0].detail, QStringLiteral("Now playing"));
    EXPECT_EQ(arrived[0].symbol, QStringLiteral("music.note"));
    // fromString gives a null UUID for text it cannot parse, so this shows that the id is a plain
    // UUID.
    EXPECT_FALSE(QUuid::fromString(arrived[0].id).isNull());

    store.setExpanded(true);
    track.title = QStringLiteral("Other");
    track.artist = QStringLiteral("Band");
    music.publish(track);
    // The list still holds the first notice, so a count of one means that the open panel added
    // none.
    EXPECT_EQ(m_clock.arrived().size(), 1);

    // The panel is closed again first, so that the setting alone accounts for the missing third
    // notice.
    store.setExpanded(false);
    QuillmoorModuleSettings settings = store.modules().settings();
    settings.showMusicActivity = false;
    store.modules().setSettings(settings);
    track.title = QStringLiteral("Third");
    music.publish(track);
    EXPECT_EQ(m_clock.arrived().size(), 1);
}

// Switching the activity setting off stops the watching at once, without restarting the store. The
// player's visible state follows the panel and still turns on when it opens.
TEST_F(StoreNoticesTest, MusicActivitySettingReachesTheRunningPlayer) {
    QuillmoorStore store(false, m_clock.environment());
    store.setDemoMode(true);
    store.setMusicEnabled(true);
    store.start();
    EXPECT_TRUE(store.music().running());
    EXPECT_TRUE(store.music().watching());
    QuillmoorModuleSettings settings = store.modules().settings();
    settings.showMusicActivity = false;
    store.modules().setSettings(settings);
    EXPECT_FALSE(store.music().watching());
    store.setExpanded(true);
    EXPECT_TRUE(store.music().visible());
    store.stop();
}

TEST_F(StoreNoticesTest, ANeedsYouNoticePlaysTheThemesCueThroughTheAppsPlayer) {
    // The app's own store plays through the shared cue player.
    EXPECT_TRUE(StoreEnvironment::system().playSound);

    struct Played {
        QuillmoorEventKind kind;
        AlertSoundTheme theme;
        double volume;
    };
    // Declared before the store, so it outlives the store whose sound callback writes to it.
    QList<Played> played;
    StoreEnvironment environment = m_clock.environment();
    // Replaced before the store is constructed from this environment, so cues are recorded and not
    // played.
    environment.playSound = [&](QuillmoorEventKind kind, AlertSoundTheme theme, double volume) {
        played.append({kind, theme, volume});
    };
    QuillmoorStore store(false, environment);
    // The gate plays nothing until it is started on a store. The theme and volume it passes on are
    // the store's own current values.
    store.alertSoundGate().start(store);
    store.enqueue({sessionEvent(QStringLiteral("t1"), QuillmoorEventKind::needsAttention, m_clock.now)}, false);
    ASSERT_EQ(played.size(), 1);
    EXPECT_EQ(played[0].kind, QuillmoorEventKind::needsAttention);
    EXPECT_EQ(played[0].theme, store.soundTheme());
    EXPECT_EQ(played[0].volume, store.soundVolume());
    // A finished run is no alert.
    store.enqueue({sessionEvent(QStringLiteral("t2"), QuillmoorEventKind::completed, m_clock.now)}, false);
    EXPECT_EQ(played.size(), 1);
    store.alertSoundGate().stop();
}

// The id comes from the occurrence, so raising it twice gives equal ids. Both are still sent to
// the arbiter, because the store itself does not merge them.
TEST_F(StoreNoticesTest, OneFocusCompletionRaisedTwiceGivesOneEventID) {
    QuillmoorStore store(false, m_clock.environment());
    // 299.2 seconds is 4 minutes and 59.2 seconds. The expected text is 05:00 and not 04:59, so
    // the duration is not cut down to whole seconds.
    const FocusCompletionOccurrence done{QUuid::createUuid(), FocusTransition::timerFinished(299.2)};
    store.modules().onNotice(ModuleNotice::completion(done));
    store.modules().onNotice(ModuleNotice::completion(done));
    const QList<QuillmoorEvent> arrived = m_clock.arrived();
    ASSERT_EQ(arrived.size(), 2);
    EXPECT_EQ(arrived[0].id, arrived[1].id);
    EXPECT_EQ(NoticeDestination::fromEventID(arrived[0].id), NoticeDestination::module(QuillmoorModuleID::focus));
    EXPECT_EQ(arrived[0].detail, QStringLiteral("05:00 timer finished"));
}

}  // namespace
