/*
 * Drives an AlertSoundGate with notices, lock and unlock signals, calls and a focus flag, and
 * checks which sounds come out. GateBench hands the gate a Platform whose presence, focus and
 * clock belong to the test, so a lock is a signal emission and time passes by changing a number.
 * The play hook appends to a list instead of making a sound. The store supplies theme, volume, the
 * sound switch and the call state, while the gate writes the store's away flag. The order of lock,
 * notice and unlock decides whether a sound is held for the return.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QSet>

#include "app/store/crown/alert_sound_gate.h"
#include "app/controllers/curtain/share_state_monitor.h"
#include "app/platform/session_presence.h"
#include "app/store/quillmoor_store.h"
#include "support/temp_home.h"

namespace quillmoor {
namespace {

class FakePresence : public SessionPresence {};

// Stands in for the desktop: every presence the gate made hears each lock and unlock,
// as long as it exists.
struct Desktop {
    // Counts creations and never goes down, so a restart shows as 2 even when one presence is
    // left.
    int made = 0;
    QList<QPointer<FakePresence>> presences;

    std::unique_ptr<SessionPresence> make() {
        ++made;
        auto presence = std::make_unique<FakePresence>();
        // The weak pointer is taken before ownership leaves with the return. It turns null when
        // the gate drops the presence, and the entry stays in the list.
        presences.append(presence.get());
        return presence;
    }
    void send(bool away) {
        for (const QPointer<FakePresence>& presence : std::as_const(presences)) {
            // A stopped gate leaves null entries behind, and a handler may stop it while this loop
            // is running.
            if (presence)
                Q_EMIT presence->awayChanged(away);
        }
    }
    void lock() { send(true); }
    void unlock() { send(false); }
    int alive() const {
        int count = 0;
        for (const QPointer<FakePresence>& presence : presences)
            count += presence ? 1 : 0;
        return count;
    }
};

struct Played {
    QuillmoorEventKind kind;
    AlertSoundTheme theme;
    double volume;
    // Volume is compared exactly, so the store has to hand back the 0.6 it was given without
    // rounding.
    bool operator==(const Played&) const = default;
};

// A diagnostics store, a fake desktop and a gate that records what it plays.
struct GateBench {
    GateBench() : gate(platform()) {
        gate.play = [this](QuillmoorEventKind kind, AlertSoundTheme theme, double volume) {
            played.append({kind, theme, volume});
        };
    }

    AlertSoundGate::Platform platform() {
        AlertSoundGate::Platform p;
        p.presence = [this] { return desktop.make(); };
        p.systemFocus = [this] { return focus; };
        p.now = [this] { return now; };
        return p;
    }

    void needsYou() { gate.alert(CrownNotice::needsYou); }
    void callStarts() { store.curtain().update({ShareTrigger::call}, now); }
    // The curtain lets go after its release hold.
    void callEnds() {
        // The first update only starts the release; the second, one releaseDelay later, completes
        // it. The bench's own clock does not move, so the spacing between sounds is unaffected.
        store.curtain().update({}, now);
        store.curtain().update({}, now + ShareState::releaseDelay);
    }

    testing::TempHome home;
    QuillmoorStore store{true};
    Desktop desktop;
    double now = 1'700'000'000;
    bool focus = false;
    QList<Played> played;
    // Declared last, so it is built after and destroyed before the members that its platform and
    // play callbacks reach through this.
    AlertSoundGate gate;
};

// The bench is a base class so that fixture tests use its members directly, while the table test
// below can build a separate bench for each case.
class AlertSoundGateTest : public ::testing::Test, public GateBench {};

TEST_F(AlertSoundGateTest, PlaysTheAttentionCueWithTheStoresThemeAndVolume) {
    store.setSoundTheme(AlertSoundTheme::pixel);
    store.setSoundVolume(0.6);
    gate.start(store);
    needsYou();
    EXPECT_EQ(played, (QList<Played>{{QuillmoorEventKind::needsAttention, AlertSoundTheme::pixel, 0.6}}));
}

TEST_F(AlertSoundGateTest, PlaysNothingWhileNotStarted) {
    needsYou();
    gate.start(store);
    gate.stop();
    needsYou();
    EXPECT_TRUE(played.isEmpty());
    EXPECT_FALSE(gate.running());
}

TEST_F(AlertSoundGateTest, StartingTwiceFollowsThePresenceOnce) {
    gate.start(store);
    gate.start(store);
    EXPECT_EQ(desktop.made, 1);
    EXPECT_TRUE(gate.running());

    // A restart after stop follows anew, and only the new one.
    gate.stop();
    EXPECT_EQ(desktop.alive(), 0);
    gate.start(store);
    EXPECT_EQ(desktop.made, 2);
    EXPECT_EQ(desktop.alive(), 1);
}

TEST_F(AlertSoundGateTest, NeedsYouWhileLockedPlaysOnceOnUnlock) {
    gate.start(store);
    desktop.lock();
    EXPECT_TRUE(store.away());
    EXPECT_TRUE(gate.away());
    // Two notices while away leave one missed flag, not a count, so the unlock plays one sound.
    needsYou();
    needsYou();
    EXPECT_TRUE(played.isEmpty());

    now += 120;
    desktop.unlock();
    EXPECT_EQ(played.size(), 1);
    EXPECT_FALSE(store.away());

    // A second return without a new needs-you plays nothing.
    now += 120;
    // The clock is now 120 seconds past the last sound, beyond the 30-second spacing, so silence
    // here can only mean that nothing was missed.
    desktop.lock();
    desktop.unlock();
    EXPECT_EQ(played.size(), 1);
}

TEST(AlertSoundGate, ReturnAfterAMissedNoticeIsSilencedByTheConditionsOfThatMoment) {
    const struct {
        const char* name;
        std::function<void(GateBench&)> atReturn;
    } cases[] = {
        {"sounds off", [](GateBench& b) { b.store.setSoundEnabled(false); }},
        {"call", [](GateBench& b) { b.callStarts(); }},
        {"focus", [](GateBench& b) { b.focus = true; }},
    };
    for (const auto& c : cases) {
        GateBench b;
        b.gate.start(b.store);
        b.desktop.lock();
        b.needsYou();
        // The condition starts after the notice was missed and before the unlock, so only the
        // check made at the return can silence it.
        c.atReturn(b);
        b.desktop.unlock();
        EXPECT_TRUE(b.played.isEmpty()) << c.name;
        EXPECT_FALSE(b.store.away()) << c.name;
        // The missed sound is given up, not kept for a later return.
        EXPECT_FALSE(b.gate.rule().missed) << c.name;
    }
}

TEST_F(AlertSoundGateTest, ReturnSoonAfterTheLastSoundStaysSilent) {
    gate.start(store);
    needsYou();
    desktop.lock();
    now += 10;
    needsYou();
    now += 10;
    // The first sound was 20 seconds ago, less than the required 30, so the return is silent and
    // the missed notice is dropped.
    desktop.unlock();
    EXPECT_EQ(played.size(), 1);
    EXPECT_FALSE(gate.rule().missed);
}

TEST_F(AlertSoundGateTest, NeedsYouDuringACallPlaysNothingAndNothingLater) {
    gate.start(store);
    callStarts();
    needsYou();
    callEnds();
    // A lock and unlock would release a remembered sound, so this pair shows that the call left
    // none.
    desktop.lock();
    desktop.unlock();
    EXPECT_TRUE(played.isEmpty());

    // Once the call is over, a new needs-you sounds at once: nothing held it back.
    needsYou();
    EXPECT_EQ(played.size(), 1);
}

TEST_F(AlertSoundGateTest, SoundsAreThirtySecondsApart) {
    gate.start(store);
    const double first = now;
    needsYou();
    now = first + 10;
    needsYou();
    EXPECT_EQ(played.size(), 1);
    // Exactly 30 seconds is enough. The notice refused at 10 did not restart the wait, or only 20
    // seconds would have passed.
    now = first + 30;
    needsYou();
    EXPECT_EQ(played.size(), 2);
}

TEST_F(AlertSoundGateTest, FocusHoldsTheSoundBackWithoutRememberingIt) {
    gate.start(store);
    focus = true;
    needsYou();
    EXPECT_TRUE(played.isEmpty());
    // Comparing the whole rule with a fresh one catches any trace of the held-back notice, not
    // just the missed flag.
    EXPECT_EQ(gate.rule(), AlertSoundRule());

    // Read anew on every notice.
    focus = false;
    needsYou();
    EXPECT_EQ(played.size(), 1);
}

TEST_F(AlertSoundGateTest, OnlyNeedsYouEverSounds) {
    gate.start(store);
    desktop.lock();
    for (CrownNotice notice : kAllCrownNotices) {
        if (notice != CrownNotice::needsYou)
            gate.alert(notice);
    }
    desktop.unlock();
    for (CrownNotice notice : kAllCrownNotices) {
        if (notice != CrownNotice::needsYou)
            gate.alert(notice);
    }
    EXPECT_TRUE(played.isEmpty());
}

TEST_F(AlertSoundGateTest, SoundsOffPlaysNothingAndRemembersNothing) {
    gate.start(store);
    store.setSoundEnabled(false);
    needsYou();
    desktop.lock();
    needsYou();
    // Sounds are back on before the unlock, so silence shows that the locked notice was not
    // remembered.
    store.setSoundEnabled(true);
    desktop.unlock();
    EXPECT_TRUE(played.isEmpty());
}

TEST_F(AlertSoundGateTest, AfterStopALockNoLongerChangesAway) {
    gate.start(store);
    gate.stop();
    desktop.lock();
    EXPECT_FALSE(store.away());
    EXPECT_FALSE(gate.away());
}

TEST_F(AlertSoundGateTest, StopKeepsAwayAndTheMissedSoundForTheNextRun) {
    gate.start(store);
    desktop.lock();
    needsYou();
    gate.stop();
    EXPECT_TRUE(gate.away());
    EXPECT_TRUE(gate.rule().missed);

    gate.start(store);
    desktop.unlock();
    EXPECT_EQ(played.size(), 1);
    EXPECT_FALSE(store.away());
}

TEST_F(AlertSoundGateTest, AGoneStoreSilencesTheGateAndANewStoreCanBeAttached) {
    auto first = std::make_unique<QuillmoorStore>(true);
    gate.start(*first);
    // The store goes away while the gate is still running, with no stop in between; the next start
    // must work without one too.
    first.reset();
    needsYou();
    EXPECT_TRUE(played.isEmpty());
    EXPECT_FALSE(gate.running());

    gate.start(store);
    EXPECT_EQ(desktop.made, 2);
    // The first run's presence is gone, so a lock is handled once.
    EXPECT_EQ(desktop.alive(), 1);
    desktop.lock();
    EXPECT_TRUE(store.away());
}

TEST_F(AlertSoundGateTest, StoppingFromInsideAReturnIsSafe) {
    gate.start(store);
    desktop.lock();
    needsYou();
    // The handler runs inside the unlock signal, so stop is called while the presence is still
    // emitting.
    QObject::connect(&store, &QuillmoorStore::changed, &store, [this] {
        if (!store.away())
            gate.stop();
    });
    desktop.unlock();
    EXPECT_EQ(played.size(), 1);
    EXPECT_FALSE(gate.running());

    // The presence is let go once the event loop comes round, and hears nothing more.
    desktop.lock();
    EXPECT_FALSE(gate.away());
    // Deferred deletions are delivered by hand because no event loop runs in the test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(desktop.alive(), 0);
}

}  // namespace
}  // namespace quillmoor
