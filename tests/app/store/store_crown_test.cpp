/*
 * Checks how a QuillmoorStore turns snapshots, waiting approvals, focus timers, music, flashes and
 * curtain state into a crown presentation, and how wide the wings beside it become. Tests build
 * their stores on a fake clock and ask for the presentation at an explicit time, so results depend
 * on the time passed in as well as on the store's own status clock. A drop to a less urgent status
 * may be held back for a while, which is why some tests ask twice. Approvals live in a
 * process-wide center shared by all stores, so they must be cleared between tests.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>

#include "app/store/approvals/approval_center.h"
#include "app/ui/crown_wing_text.h"
#include "app/controllers/music/now_playing_controller.h"
#include "app/controllers/curtain/share_state_monitor.h"
#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/sources/live_sources.h"
#include "app/store/quillmoor_store.h"
#include "store_test_support.h"
#include "support/temp_home.h"

using namespace quillmoor;
using namespace quillmoor::testing;
using Kind = AgentStatus::State::Kind;

namespace {

// Builds a request that is ten seconds old and has ten minutes left, so it is still open at `now`.
// The id is n padded on the left with the letter a to 32 characters: n = 1 gives 31 letters and
// then 1, so different n give different ids.
PendingApproval request(const QString& session, const QString& agent, double now, int n) {
    PendingApproval::Parts parts;
    parts.id = QStringLiteral("%1").arg(n, 32, 10, QLatin1Char('a'));
    parts.agent = agent;
    parts.sessionId = session;
    parts.project = QStringLiteral("parser");
    parts.toolName = QStringLiteral("Bash");
    parts.summary = QStringLiteral("make test");
    parts.createdAt = now - 10;
    parts.expiresAt = now + 600;
    return PendingApproval(parts);
}

// The agent is fixed to codex. Tests that pair a thread with a request rely on this: a request for
// the same session but another agent does not match the thread.
CodexThread thread(const QString& id, const QString& status, double at) {
    CodexThread t;
    t.id = id;
    t.agent = QStringLiteral("codex");
    t.title = QStringLiteral("Session ") + id;
    t.status = status;
    t.updatedAt = at;
    return t;
}

class StoreCrownTest : public ::testing::Test {
protected:
    // The approval center outlives the test's store. Resetting it here, not at the end of a test
    // body, also covers a test that left early through a failed ASSERT; otherwise its requests
    // would be counted by the next test.
    ~StoreCrownTest() override {
        ApprovalCenter::shared().setLocal({});
        ApprovalCenter::shared().setYolo(false);
    }

    // Lets queued work and timers due by now run.
    static void turn() { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); }

    // The sample time is read from the fake clock when this is called, so a test that wants an
    // older or newer snapshot must move m_clock first.
    void receive(QuillmoorStore& store, QList<CodexThread> threads) {
        Snapshot snapshot;
        snapshot.sampledAt = m_clock.now;
        snapshot.machine.hostname = QStringLiteral("box");
        snapshot.codex.threads = std::move(threads);
        store.receive(snapshot, std::nullopt);
    }

    // The presentation once the status hold has let a lower status through.
    static CrownPresentation settled(QuillmoorStore& store, double at) {
        // The first answer is dropped on purpose: it lets the store meet the lower status while
        // the hold may still show the old one. The second call asks two hold lengths later, well
        // past the end of the hold, so the new status must show.
        store.crownPresentation(at);
        return store.crownPresentation(at + 2 * StatusHold::seconds);
    }

    // The remote source "box" delivered a snapshot at `at`.
    static void reportSource(QuillmoorStore& store, double at) {
        // Starting is skipped when the sources already run, so a test can call this twice on one
        // store and the second call just delivers another report.
        if (!store.live().running())
            store.live().start(std::nullopt, {}, {});
        LiveSources::Event received;
        received.kind = LiveSources::Event::Kind::received;
        received.snapshot = Snapshot();
        received.source = QStringLiteral("box");
        // `at` is the arrival time and need not be the clock's time. Tests pass a time 100 seconds
        // back to make the source count as lost, and a current one to bring it back.
        store.live().report(received, at);
    }

    TempHome m_home;
    // Stores are locals of the test bodies and are destroyed before the fixture's members, so the
    // clock behind their environment outlives them.
    FakeClock m_clock;
};

// No snapshot has arrived, so the store is offline and no session can vouch for either request.
// Both still count, one per session, and they bring up the approval surface although the crown is
// not alive.
TEST_F(StoreCrownTest, OfflineEveryWaitingRequestCountsAndNothingIsAlive) {
    QuillmoorStore store(false, m_clock.environment());
    const double t = m_clock.now;
    ApprovalCenter::shared().setLocal({request(QStringLiteral("s1"), QStringLiteral("codex"), t, 1),
                                       request(QStringLiteral("s2"), QStringLiteral("claude"), t, 2)});
    ASSERT_FALSE(store.online(t));
    const CrownPresentation p = store.crownPresentation(t);
    EXPECT_EQ(p.agents().state(), AgentStatus::State::needsYou(2));
    EXPECT_FALSE(p.alive());
    EXPECT_EQ(p.surface(), CrownPresentation::Surface::approval);
}

// The thread is a waiting codex session s1. A codex request for s1 is the same wait seen twice and
// counts as 1; a claude request with the same session id belongs to another agent, so thread and
// request add up to 2.
TEST_F(StoreCrownTest, ARequestCountsOnceWithItsOwnSessionAndAgent) {
    const struct {
        const char* agent;
        qint64 needsYou;
    } cases[] = {{"codex", 1}, {"claude", 2}};
    for (const auto& c : cases) {
        QuillmoorStore store(false, m_clock.environment());
        const double t = m_clock.now;
        receive(store, {thread(QStringLiteral("s1"), QStringLiteral("waiting"), t - 5)});
        ApprovalCenter::shared().setLocal({request(QStringLiteral("s1"), QString::fromLatin1(c.agent), t, 1)});
        EXPECT_EQ(store.crownPresentation(t).agents().state(), AgentStatus::State::needsYou(c.needsYou)) << c.agent;
        ApprovalCenter::shared().setLocal({});
    }
}

TEST_F(StoreCrownTest, AMutedSessionAddsNoRowButKeepsTheCrownAlive) {
    QuillmoorStore store(false, m_clock.environment());
    const double t = m_clock.now;
    // The failure is stamped t - 5, after this seen mark at t - 60, so it counts as unseen. With a
    // mark later than the failure there would be nothing to mute.
    store.setInboxSeenAt(t - 60);
    receive(store, {thread(QStringLiteral("s1"), QStringLiteral("failed"), t - 5)});
    // Heard: the failure shows.
    EXPECT_FALSE(store.crownPresentation(t).badges().isEmpty());

    store.setAlertMode(SessionAlertMode::mute, QStringLiteral("s1"));
    // The failure was shown a moment ago, so a single ask could still return it from the hold.
    const CrownPresentation p = settled(store, t);
    EXPECT_TRUE(p.badges().isEmpty());
    EXPECT_FALSE(p.trailing());
    EXPECT_TRUE(p.alive());
    // Its waiting request still counts.
    ApprovalCenter::shared().setLocal({request(QStringLiteral("s1"), QStringLiteral("codex"), t, 1)});
    EXPECT_EQ(store.crownPresentation(t + 2).agents().state(), AgentStatus::State::needsYou(1));
}

TEST_F(StoreCrownTest, DemoModeIsNeverNotWatching) {
    QuillmoorStore store(false, m_clock.environment());
    // A report 100 seconds old is too old to count as watching. This sets up the status that demo
    // mode has to replace; because the change is a drop in urgency, the second check goes through
    // settled().
    reportSource(store, m_clock.now - 100);
    const double t = m_clock.now;
    EXPECT_EQ(store.crownPresentation(t).agents().state().kind(), Kind::notWatching);
    store.setDemoMode(true);
    EXPECT_NE(settled(store, t).agents().state().kind(), Kind::notWatching);
}

TEST_F(StoreCrownTest, AFlashShowsOnlyBeforeItsEnd) {
    QuillmoorStore store(false, m_clock.environment());
    const double t = m_clock.now;
    // The end is exclusive: a flash ending at t is already gone when asked at t, while one ending
    // at t + 0.5 still shows.
    store.modules().setFlash(ModuleFlash{RingState::level(0.4, RingTone::volume), t});
    EXPECT_NE(store.crownPresentation(t).reading(), CrownPresentation::Reading::feedback);
    store.modules().setFlash(ModuleFlash{RingState::level(0.4, RingTone::volume), t + 0.5});
    EXPECT_EQ(store.crownPresentation(t).reading(), CrownPresentation::Reading::feedback);
}

TEST_F(StoreCrownTest, MusicShowsOnlyWhileNothingIsCurtainedAndThePanelIsClosed) {
    QuillmoorStore store(false, m_clock.environment());
    const double t = m_clock.now;
    store.setMusicEnabled(true);
    NowPlayingTrack track;
    track.title = QStringLiteral("Song");
    track.isPlaying = true;
    store.music().publish(track);
    EXPECT_EQ(store.crownPresentation(t).reading(), CrownPresentation::Reading::music);

    store.setExpanded(true);
    EXPECT_NE(store.crownPresentation(t).reading(), CrownPresentation::Reading::music);
    store.setExpanded(false);

    store.curtain().update({ShareTrigger::call}, t);
    // Confirms that the call really raised the curtain, so the missing music below is due to the
    // curtain and not to an update that had no effect.
    ASSERT_NE(store.curtain().state().level(), CurtainLevel::none);
    EXPECT_NE(store.crownPresentation(t).reading(), CrownPresentation::Reading::music);
}

TEST_F(StoreCrownTest, AnEarlierAskedTimeIsEvaluatedAtTheStatusClock) {
    QuillmoorStore store(false, m_clock.environment());
    const double t = m_clock.now;
    // The flash ends at t + 10. Once the status clock stands at t + 20, a question about t is
    // answered for t + 20, so the flash no longer shows although t itself lies before its end.
    store.modules().setFlash(ModuleFlash{RingState::level(0.4, RingTone::volume), t + 10});
    EXPECT_EQ(store.crownPresentation(t).reading(), CrownPresentation::Reading::feedback);
    store.setStatusClock(t + 20);
    EXPECT_NE(store.crownPresentation(t).reading(), CrownPresentation::Reading::feedback);
}

TEST_F(StoreCrownTest, ADroppedStatusIsHeldForItsHoldThenTheClockMovesOn) {
    QuillmoorStore store(false, m_clock.environment());
    const double t = m_clock.now;
    reportSource(store, t - 100);
    EXPECT_EQ(store.crownPresentation(t).agents().state().kind(), Kind::notWatching);

    // The source is back: the crown keeps the more urgent status for 1.5 s.
    m_clock.now = t + 0.1;
    reportSource(store, t + 0.1);
    EXPECT_EQ(store.crownPresentation(t + 0.1).agents().state().kind(), Kind::notWatching);
    const std::optional<double> recheck = store.statusHoldRecheckAt();
    ASSERT_TRUE(recheck);
    // The hold is counted from the moment the lower status turned up, t + 0.1, and not from the
    // last time the old one was shown at t.
    EXPECT_DOUBLE_EQ(*recheck, t + 0.1 + StatusHold::seconds);
    // Asking again for the same recheck time keeps the one pending wait.
    const quint64 armed = m_clock.timers->armed();
    EXPECT_EQ(store.crownPresentation(t + 0.2).agents().state().kind(), Kind::notWatching);
    EXPECT_EQ(m_clock.timers->armed(), armed);
    EXPECT_EQ(store.statusHoldRecheckAt(), recheck);

    // Nothing else changes; at the end of the hold the recheck moves the clock.
    int crownChanges = 0;
    QObject::connect(&store, &QuillmoorStore::crownChanged, [&] { ++crownChanges; });
    // The wall clock is left 30 ms short of the recheck time on purpose. The timer still has to
    // move the status clock to exactly the planned time; taking the clock's reading instead would
    // land just inside the hold and keep the old status.
    m_clock.now = *recheck - 0.03;
    // The two steps bracket the deadline: the first stops 10 ms before the hold length, so nothing
    // may have moved yet, and the second goes 10 ms past it.
    m_clock.timers->advance(StatusHold::seconds - 0.01);
    EXPECT_LT(store.statusClock(), *recheck);
    m_clock.timers->advance(0.02);
    EXPECT_DOUBLE_EQ(store.statusClock(), *recheck);
    EXPECT_FALSE(store.statusHoldRecheckAt());
    turn();
    EXPECT_GE(crownChanges, 1);
    // Asked for an earlier time, the crown is evaluated at the clock: the hold is over.
    EXPECT_EQ(store.crownPresentation(t + 0.2).agents().state().kind(), Kind::calm);
}

TEST_F(StoreCrownTest, NeedsYouGivesWayAtOnce) {
    // The user has just dealt with it, so the hold does not keep it.
    QuillmoorStore store(false, m_clock.environment());
    const double t = m_clock.now;
    ApprovalCenter::shared().setLocal({request(QStringLiteral("s1"), QStringLiteral("codex"), t, 1)});
    EXPECT_EQ(store.crownPresentation(t).agents().state(), AgentStatus::State::needsYou(1));
    // The drop is asked for only 0.1 s later, well within a hold, yet calm shows and no recheck is
    // planned.
    ApprovalCenter::shared().setLocal({});
    EXPECT_EQ(store.crownPresentation(t + 0.1).agents().state().kind(), Kind::calm);
    EXPECT_FALSE(store.statusHoldRecheckAt());
}

TEST_F(StoreCrownTest, CrownChangesAreCoalescedPerTurn) {
    QuillmoorStore store(false, m_clock.environment());
    int crownChanges = 0;
    QObject::connect(&store, &QuillmoorStore::crownChanged, [&] { ++crownChanges; });
    // The four changes come from different places: the store, its modules, the status clock and
    // the shared approval center. None may emit at once; together they give one signal on the next
    // turn of the event loop.
    store.setExpanded(true);
    store.modules().setDropTargeted(true);
    store.setStatusClock(m_clock.now + 1);
    ApprovalCenter::shared().setYolo(true);
    EXPECT_EQ(crownChanges, 0);
    turn();
    EXPECT_EQ(crownChanges, 1);
    // Writing the same clock tells nobody.
    store.setStatusClock(m_clock.now + 1);
    turn();
    EXPECT_EQ(crownChanges, 1);
}

// ---------------------------------------------------------------- wings

TEST_F(StoreCrownTest, ARestingCrownHasAFourteenPointTrailingWing) {
    QuillmoorStore store(false, m_clock.environment());
    const double t = m_clock.now;
    receive(store, {thread(QStringLiteral("s1"), QStringLiteral("working"), t - 5)});
    const CrownPresentation p = store.crownPresentation(t);
    ASSERT_TRUE(p.alive());
    // A working session keeps the crown alive, and the trailing wing then has a width of 14 even
    // with no number to make room for.
    EXPECT_EQ(store.crownWings(p, t).trailing, (CrownWingLayout{14, false}));
}

TEST_F(StoreCrownTest, AMinuteClockReservesTheWidestOfThisMinuteTheNextAndFiftyNineSeconds) {
    QuillmoorStore store(false, m_clock.environment());
    const double t = m_clock.now;
    // This is a copy, so starting it changes nothing in the store until setTimer writes it back.
    FocusTimer timer = store.modules().focus().timer();
    timer.start(FocusMode::timer, t);
    store.modules().focus().setTimer(timer);
    const std::optional<FocusWing> wing = FocusWing::make(store.modules().focus().timer(), t);
    ASSERT_TRUE(wing);
    ASSERT_EQ(wing->count.unit(), FocusWing::Count::Unit::minutes);
    const qint64 m = wing->count.value();
    // If m is 25, the candidates are 25m, 26m and 59s. Taking the widest means the wing keeps its
    // width when the text moves between them, also when the count switches from minutes to
    // seconds.
    const double room = std::max({CrownWingText::measure(CrownWingText::number(FocusWing::Count::minutes(m))),
                                  CrownWingText::measure(CrownWingText::number(FocusWing::Count::minutes(m + 1))),
                                  CrownWingText::measure(QStringLiteral("59s"))});
    const CrownPresentation p = store.crownPresentation(t);
    ASSERT_TRUE(p.leading().contains(CrownPresentation::LeadingMark::focus));
    // One entry per leading mark, in the presentation's order. Marks without a number are passed
    // as nullopt and not left out, since they take part in the layout too.
    QList<std::optional<double>> entries;
    for (CrownPresentation::LeadingMark mark : p.leading())
        entries.append(mark == CrownPresentation::LeadingMark::focus ? std::optional<double>(room) : std::nullopt);
    EXPECT_EQ(store.crownWings(p, t).leading, CrownWingLayout::forNumbers(entries));
}

TEST_F(StoreCrownTest, ANeedsYouMarkSizesItsWingFromTheCountAndAFailedMarkHasNoNumber) {
    QuillmoorStore store(false, m_clock.environment());
    // The presentations here are built directly from an Input, so no hold or approval affects them
    // and the store is used just to measure the wings.
    CrownPresentation::Input input;
    input.agents.needsYou = 3;
    const CrownPresentation needsYou(input);
    ASSERT_TRUE(needsYou.badges().isEmpty());
    EXPECT_EQ(store.crownWings(needsYou, m_clock.now).trailing,
              CrownWingLayout::forNumbers({CrownWingText::measure(QStringLiteral("3"))}));

    CrownPresentation::Input failed;
    failed.agents.unseenFailed = {m_clock.now - 1};
    const CrownPresentation failing(failed);
    ASSERT_EQ(failing.trailing(), CrownPresentation::TrailingMark::failed());
    EXPECT_EQ(store.crownWings(failing, m_clock.now).trailing, CrownWingLayout::forNumbers({std::nullopt}));
}

TEST_F(StoreCrownTest, BadgesOfAHundredAndMoreAreAbbreviatedAsNinetyNinePlus) {
    QuillmoorStore store(false, m_clock.environment());
    CrownPresentation::Input input;
    // The counts lie on both sides of the limit and are not sorted: 1000 and 100 shorten to 99+,
    // while 99 is still written out. The order also shows that each width stays with its own
    // badge.
    const qint64 counts[] = {1000, 99, 100};
    const Agent agents[] = {Agent::claude, Agent::codex, Agent::opencode};
    for (int i = 0; i < 3; ++i) {
        AgentNotificationBadge badge;
        badge.agent = agents[i];
        badge.count = counts[i];
        badge.tone = AgentNotificationBadge::Tone::needsYou;
        input.badges.append(badge);
    }
    const CrownPresentation p(input);
    ASSERT_EQ(p.badges().size(), 3);
    // Full numbers are measured as the default locale writes them. 1000 may carry a group
    // separator there, so a plain digit string could have a different width.
    const QLocale locale;
    const auto width = [&](qint64 n) { return CrownWingText::measure(locale.toString(n)); };
    const double plus = CrownWingText::measure(QStringLiteral("99+"));
    const CrownBadgeLayout layout = store.crownBadgeLayout(p);
    EXPECT_EQ(layout, CrownBadgeLayout::make({width(1000), width(99), width(100)}, {plus, width(99), plus}, false,
                                             false));
    // Three wide counts do not fit the 88-point wing in full.
    EXPECT_NE(layout.numerals, CrownBadgeLayout::Numerals::full);
    EXPECT_LE(store.crownWings(p, m_clock.now).trailing.width, CrownWingLayout::maximum);
}

TEST(CrownWingText, NumbersUseNarrowUnitsAndOnePercentFormat) {
    EXPECT_EQ(CrownWingText::number(FocusWing::Count::minutes(25)), QStringLiteral("25m"));
    EXPECT_EQ(CrownWingText::number(FocusWing::Count::seconds(59)), QStringLiteral("59s"));
    EXPECT_EQ(CrownWingText::number(CrownPresentation::TrailingMark::needsYou(3)), QStringLiteral("3"));
    // Usage is rounded to a whole percent, so 41.6 becomes 42% and not 41%.
    EXPECT_EQ(CrownWingText::number(CrownPresentation::TrailingMark::usage(41.6)), QStringLiteral("42%"));
    EXPECT_EQ(CrownWingText::number(CrownPresentation::TrailingMark::failed()), std::nullopt);
    // Digits sit in cells of one width, so a count never changes the wing by its digits.
    EXPECT_EQ(CrownWingText::measure(QStringLiteral("11")), CrownWingText::measure(QStringLiteral("88")));
    EXPECT_EQ(CrownWingText::font().pixelSize(), 13);
    EXPECT_EQ(CrownWingText::font().weight(), QFont::Medium);
}

}  // namespace
