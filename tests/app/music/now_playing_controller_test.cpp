/*
 * Checks NowPlayingController from the outside: most tests put fake MPRIS players on a private
 * D-Bus daemon, connect a controller to the same bus and compare the track, error and selected
 * player it shows. Polls run on a fake clock that moves only when a test advances it, while bus
 * replies arrive in real time, so a test moves the clock first and then waits in the Qt event
 * loop. The fakes count the requests they get, which lets a test prove that a player was left
 * alone. The last two tests need no bus: one feeds readings through a read override, the other
 * calls decode directly on property maps.
 */
#include "app/controllers/music/now_playing_controller.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QThread>
#include <QtTest/QTest>

#include "support/bus_turns.h"
#include "support/fake_mpris_player.h"
#include "support/fake_timers.h"
#include "support/private_bus.h"

namespace quillmoor {
namespace {

using testing::FakeMprisPlayer;
using testing::PrivateBus;

using testing::drain;

// Holds the bus and the clock that a test's players and controllers share. Those are locals of the
// test body, so they are gone before the fixture takes down the bus under them.
class NowPlayingControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running at all, so a machine without the
        // daemon reports skipped tests, not failures.
        if (!m_bus.running())
            GTEST_SKIP() << "dbus-daemon is not available";
    }

    // The empty ReadOverride makes the controller read over the bus. The time-out is in real
    // milliseconds and does not follow the fake clock: ASilentPlayerIsReportedByName passes 200
    // and gets its error without moving the clock beyond zero.
    std::unique_ptr<NowPlayingController> controller(int timeoutMs = 4000) {
        NowPlayingPlatform platform;
        platform.bus = m_bus.connect();
        // The same clock object the fixture holds, so advancing m_timers fires this controller's
        // polls.
        platform.timers = m_timers;
        platform.requestTimeoutMs = timeoutMs;
        return std::make_unique<NowPlayingController>(NowPlayingController::ReadOverride(), platform);
    }

    // The suffix decides every name a test later expects: "alpha" gives the identity "ALPHA",
    // which appears in error texts, and "alpha-app", which appears as the track's source. The fake
    // gets a connection of its own, apart from the controller's.
    std::unique_ptr<FakeMprisPlayer> player(const QString& suffix, const QString& status, const QString& title) {
        auto fake = std::make_unique<FakeMprisPlayer>(m_bus.connect(), suffix, suffix.toUpper(), suffix + QStringLiteral("-app"));
        fake->track.title = title;
        fake->track.artists = {QStringLiteral("Band")};
        fake->track.status = status;
        // In microseconds, so 200 s.
        fake->track.length = 200'000'000;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
        // compile in a function that returns one.
        EXPECT_TRUE(fake->join());
        return fake;
    }

    // One whole read: starts it and waits until the controller is idle again.
    void read(NowPlayingController& music) {
        bool changed = false;
        // Connected before the read is started, so that a change signalled early is not missed.
        auto connection = QObject::connect(&music, &NowPlayingController::changed, [&] { changed = true; });
        if (!music.running()) {
            music.start();
            // start() only arms the first poll; moving the clock by zero makes it fire. A
            // controller that already runs is told of a change instead, which needs no clock.
            m_timers->advance(0);
        } else {
            music.playerChanged();
        }
        // The 60 s are only a ceiling for slow machines. The wait ends as soon as the signal has
        // come, including for a read that ends in an error and no track.
        EXPECT_TRUE(QTest::qWaitFor([&] { return changed; }, 60'000));
        drain();
        // The lambda writes to a local of this function. Left connected, the next change would
        // write to a variable that no longer exists.
        QObject::disconnect(connection);
    }

    // Waits until the controller arms the next poll on the test's clock: the read before
    // it has ended. Moving the clock while that read is still out would arm the poll
    // later than the test reckons, and the read it expects would never come.
    bool pollArmed() {
        return QTest::qWaitFor([&] {
            // Waits are doubles in seconds, so they are matched to within a microsecond, not for
            // equality.
            return std::ranges::any_of(m_timers->waits(), [](double wait) {
                return std::abs(wait - NowPlayingController::pollInterval) < 1e-6;
            });
        }, 60'000);
    }

    PrivateBus m_bus;
    std::shared_ptr<FakeTimers> m_timers = std::make_shared<FakeTimers>();
};

TEST_F(NowPlayingControllerTest, APlayingPlayerWinsThenTheSelectedOneThenTheFirstByName) {
    struct Case {
        const char* name;
        const char* alpha;
        const char* beta;
        const char* shown;
        int betaReads;
    };
    // Nothing is selected yet in any case, so both players are read once and only status and name
    // decide. With both paused, "alpha" wins by name; with alpha stopped, the paused beta is shown
    // although it comes second.
    const Case cases[] = {
        {"paused and playing", "Paused", "Playing", "beta song", 1},
        {"both paused", "Paused", "Paused", "alpha song", 1},
        // All are asked at once until one is selected; a selected one that plays spares the rest.
        {"both playing", "Playing", "Playing", "alpha song", 1},
        {"stopped and paused", "Stopped", "Paused", "beta song", 1},
    };
    // Players and controller are made anew for each case. A controller kept from the case before
    // would bring its selection along and change who wins.
    for (const Case& c : cases) {
        auto alpha = player(QStringLiteral("alpha"), QString::fromLatin1(c.alpha), QStringLiteral("alpha song"));
        auto beta = player(QStringLiteral("beta"), QString::fromLatin1(c.beta), QStringLiteral("beta song"));
        auto music = controller();
        read(*music);
        ASSERT_TRUE(music->track()) << c.name;
        EXPECT_EQ(music->track()->title, QString::fromLatin1(c.shown)) << c.name;
        EXPECT_EQ(beta->reads, c.betaReads) << c.name;
        EXPECT_FALSE(music->lastError()) << c.name;
    }
}

// Walks one controller through a chain of selections, each step building on the player the step
// before selected.
TEST_F(NowPlayingControllerTest, TheSelectedPlayerIsReadFirstAndKeptAmongPausedOnes) {
    auto beta = player(QStringLiteral("beta"), QStringLiteral("Paused"), QStringLiteral("beta song"));
    auto music = controller();
    read(*music);
    ASSERT_EQ(music->selectedPlayer(), beta->name());
    EXPECT_EQ(music->track()->source, QStringLiteral("beta-app"));
    // Alpha joins late and sorts before beta. By name alone it would win among two paused players,
    // so beta staying on shows that the selection counts for more than the name.
    auto alpha = player(QStringLiteral("alpha"), QStringLiteral("Paused"), QStringLiteral("alpha song"));
    // A new title proves that beta was read again; with the old one, a track left over from the
    // first read would pass too.
    beta->track.title = QStringLiteral("beta again");
    read(*music);
    EXPECT_EQ(music->track()->title, QStringLiteral("beta again"));
    // A playing player still wins over the selected paused one.
    alpha->track.status = QStringLiteral("Playing");
    read(*music);
    EXPECT_EQ(music->track()->title, QStringLiteral("alpha song"));
    EXPECT_EQ(music->selectedPlayer(), alpha->name());
    // The selected player still plays: the other one is not read.
    const int betaReads = beta->reads;
    // Beta plays as well now, so its status gives no reason to pass it over. Its unchanged count
    // shows that the selected player was read first and its answer settled the matter.
    beta->track.status = QStringLiteral("Playing");
    alpha->track.title = QStringLiteral("alpha again");
    read(*music);
    EXPECT_EQ(music->track()->title, QStringLiteral("alpha again"));
    EXPECT_EQ(beta->reads, betaReads);
}

TEST_F(NowPlayingControllerTest, APlayerThatNeverAnswersDoesNotHoldUpTheWorkingOne) {
    // Named first, so an old-style read in order would wait for it every time.
    auto hung = player(QStringLiteral("alpha"), QStringLiteral("Playing"), QStringLiteral("never seen"));
    hung->mode = FakeMprisPlayer::Mode::silent;
    auto working = player(QStringLiteral("beta"), QStringLiteral("Paused"), QStringLiteral("song 0"));
    // A time-out no wait of the test reaches: the test decides when the first requests
    // run out, and every request after them stays out for the whole test.
    constexpr int timeoutMs = 600'000;
    // 600,000 ms are ten minutes, far beyond the 60 s limit of the waits below.
    auto music = controller(timeoutMs);
    music->start();
    m_timers->advance(0);
    // The first read cannot know better than to wait for it once, until its time-out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return working->reads == 1 && hung->requests == 2; }, 60'000));
    drain();
    // The working player has answered, but it is paused. The hung one might be playing and would
    // then win, so nothing is shown until its request is settled.
    EXPECT_FALSE(music->track());
    // Ends the outstanding requests as timed out without spending the ten minutes.
    hung->timeOutUnanswered();
    ASSERT_TRUE(QTest::qWaitFor([&] { return music->track().has_value(); }, 60'000));
    EXPECT_EQ(music->track()->title, QStringLiteral("song 0"));
    EXPECT_EQ(music->selectedPlayer(), working->name());

    // Then clicks and the reads after them go through while its next request stays out:
    // a read that waited for it would wait the whole test.
    for (int click = 1; click <= 3; ++click) {
        const QString title = QStringLiteral("song %1").arg(click);
        // Each click gets its own title, so the wait below cannot be met by the track of the click
        // before.
        working->track.title = title;
        music->playerChanged();
        music->playPause();
        // The commands are not cleared between clicks, so their number equals the click's: 1, 2,
        // 3. Both the command and the new title must arrive while the hung player's second read is
        // still open.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return working->commands.size() == click && music->track() && music->track()->title == title;
        }, 60'000)) << click;
    }
    EXPECT_FALSE(music->lastError());
    // Who it is was asked once; its reads never pile up behind each other: the one that
    // ran out and the one still out.
    EXPECT_EQ(hung->identityReads, 1);
    // The fake counts all requests together. Three in total less one for the identity leaves two
    // reads, however many clicks there were.
    EXPECT_EQ(hung->requests - hung->identityReads, 2);
}

TEST_F(NowPlayingControllerTest, APlayerThatAnswersJustInsideTheTimeOutDoesNotHoldUpTheWorkingOne) {
    auto laggard = player(QStringLiteral("alpha"), QStringLiteral("Playing"), QStringLiteral("late song"));
    // In this mode a read stays open until release() answers it, unlike the silent player, which
    // has to be timed out.
    laggard->mode = FakeMprisPlayer::Mode::holdsReads;
    auto working = player(QStringLiteral("beta"), QStringLiteral("Paused"), QStringLiteral("song 0"));
    // A time-out no wait of the test reaches: only the controller's own late mark, on the
    // test's clock, can keep the working player's reads from waiting for the laggard.
    constexpr int timeoutMs = 600'000;
    auto music = controller(timeoutMs);
    music->start();
    m_timers->advance(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return laggard->reads == 0 && working->reads == 1; }, 60'000));
    drain();
    // It answers 585 s after it was asked, just inside the time-out.
    m_timers->advance(585);
    laggard->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return music->track().has_value(); }, 60'000));
    drain();

    // It goes on taking that long; the reads after a change no longer wait for it.
    laggard->mode = FakeMprisPlayer::Mode::holdsReads;
    laggard->track.status = QStringLiteral("Paused");
    working->track.title = QStringLiteral("song 1");
    working->track.status = QStringLiteral("Playing");
    music->playerChanged();
    // The new track shows while the laggard still holds its read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return music->track() && music->track()->title == QStringLiteral("song 1"); }, 60'000));
    laggard->release();
    drain();
}

TEST_F(NowPlayingControllerTest, APlayerWithAnAbsurdReplyIsDroppedUntilMusicIsTurnedOffAndOn) {
    struct Case {
        const char* name;
        // Applied to the fake's track before the controller exists, so the very first read meets
        // the oversized reply.
        std::function<void(FakeMprisPlayer::Track&)> inflate;
    };
    // D-Bus sends strings as UTF-8, so 4 * 1024 * 1024 letters make 4 MiB. The artists are the
    // case of many small strings: 1.2 million letters in all, but each string also carries a
    // 4-byte length and a closing zero, padded to 8 bytes, about 4.8 MB together.
    const Case cases[] = {
        {"a title of 4 MiB", [](auto& track) { track.title = QString(4 * 1024 * 1024, u'x'); }},
        {"an art address of 2 MiB",
         [](auto& track) {
             track.more.insert(QStringLiteral("mpris:artUrl"),
                               QString(QStringLiteral("data:image/png;base64,") + QString(2 * 1024 * 1024, u'A')));
         }},
        {"600000 artists", [](auto& track) { track.artists = QStringList(600'000, QStringLiteral("ab")); }},
    };
    for (const Case& c : cases) {
        auto greedy = player(QStringLiteral("alpha"), QStringLiteral("Playing"), QStringLiteral("alpha song"));
        c.inflate(greedy->track);
        auto music = controller();
        read(*music);
        EXPECT_FALSE(music->track()) << c.name;
        EXPECT_EQ(music->lastError(), QStringLiteral("Could not read ALPHA: The player returned too much data."))
            << c.name;
        // The polls that follow do not ask it again, and a player beside it is shown.
        auto beta = player(QStringLiteral("beta"), QStringLiteral("Paused"), QStringLiteral("beta song"));
        for (int poll = 0; poll < 3; ++poll) {
            // The extra 0.1 s takes the clock past the moment the poll falls due, so rounding
            // cannot leave it just short.
            m_timers->advance(NowPlayingController::pollInterval + 0.1);
            ASSERT_TRUE(QTest::qWaitFor([&] { return beta->reads == poll + 1; }, 60'000)) << c.name;
            // Beta's count goes up before the controller has finished the read. Without this wait
            // the next turn could move the clock too early.
            ASSERT_TRUE(pollArmed()) << c.name;
        }
        // Still the one read from before beta joined, after three polls.
        EXPECT_EQ(greedy->reads, 1) << c.name;
        ASSERT_TRUE(music->track()) << c.name;
        EXPECT_EQ(music->track()->title, QStringLiteral("beta song")) << c.name;
        EXPECT_FALSE(music->lastError()) << c.name;

        // Off and on: it is asked again, and a sensible reply is shown.
        greedy->track = FakeMprisPlayer::Track{};
        greedy->track.title = QStringLiteral("alpha song");
        // Stopping makes the controller forget that it dropped this player; polls alone never
        // brought it back above.
        music->stop();
        read(*music);
        EXPECT_EQ(greedy->reads, 2) << c.name;
        ASSERT_TRUE(music->track()) << c.name;
        EXPECT_EQ(music->track()->title, QStringLiteral("alpha song")) << c.name;
    }
}

TEST_F(NowPlayingControllerTest, NoPlayerMeansNoTrackAndNoError) {
    auto music = controller();
    music->start();
    m_timers->advance(0);
    // Nothing will happen that could be waited for, so the loop is given some turns and then the
    // state is checked. The other tests that expect silence do the same.
    drain(60);
    EXPECT_FALSE(music->track());
    EXPECT_FALSE(music->lastError());
    EXPECT_FALSE(music->selectedPlayer());
}

TEST_F(NowPlayingControllerTest, ASilentPlayerIsReportedByName) {
    auto quiet = player(QStringLiteral("quiet"), QStringLiteral("Playing"), QStringLiteral("song"));
    quiet->mode = FakeMprisPlayer::Mode::silent;
    auto music = controller(200);
    music->start();
    m_timers->advance(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return music->lastError().has_value(); }, 60'000));
    // "Quiet" and not "QUIET": the silent player does not answer the question for its identity
    // either, so the text cannot use the name the fake would have given.
    EXPECT_EQ(*music->lastError(), QStringLiteral("Could not read Quiet: The player did not respond."));
    EXPECT_FALSE(music->track());
}

TEST_F(NowPlayingControllerTest, ARefusingPlayerIsNotAskedAgainUntilMusicIsTurnedOffAndOn) {
    auto alpha = player(QStringLiteral("alpha"), QStringLiteral("Playing"), QStringLiteral("song"));
    auto music = controller();
    read(*music);
    ASSERT_TRUE(music->track());
    alpha->mode = FakeMprisPlayer::Mode::refuses;
    // The player refuses only from here on, so it is the command that meets the refusal, with a
    // track already shown.
    music->playPause();
    ASSERT_TRUE(QTest::qWaitFor([&] { return music->lastError().has_value(); }, 60'000));
    const QString permission =
        QStringLiteral("Quillmoor isn’t allowed to control ALPHA. Check the player’s permissions, then enable music again.");
    EXPECT_EQ(*music->lastError(), permission);
    drain();
    // Taken after the drain, so that requests still under way from the refused command are not
    // mistaken for new ones.
    const int asked = alpha->requests;
    music->playerChanged();
    drain(60);
    music->playPause();
    music->seek(10);
    drain(60);
    // A change notice, a command and a seek have each been tried; none may reach the player, and
    // the message must stay as it was.
    EXPECT_EQ(alpha->requests, asked);
    EXPECT_EQ(music->lastError(), permission);

    // Off and on: the player is asked again.
    alpha->mode = FakeMprisPlayer::Mode::answers;
    music->stop();
    read(*music);
    // More than before, not an exact number, since requests other than reads are counted here too.
    EXPECT_GT(alpha->requests, asked);
    EXPECT_FALSE(music->lastError());
    ASSERT_TRUE(music->track());
}

TEST_F(NowPlayingControllerTest, SeekSendsTheOneDecimalPositionOfTheShownTrack) {
    auto alpha = player(QStringLiteral("alpha"), QStringLiteral("Playing"), QStringLiteral("song"));
    auto music = controller();
    read(*music);
    ASSERT_TRUE(music->track());
    struct Case {
        double seconds;
        // In microseconds as sent on the bus; nullopt means that no command may be sent at all.
        std::optional<qlonglong> sent;
    };
    // 42.46 s is rounded to one decimal, 42.5 s, and sent as 42,500,000 µs. A negative position
    // becomes 0, while NaN and infinity have no sensible position and are not sent.
    const Case cases[] = {
        {42.46, 42'500'000},
        {-3, 0},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const Case& c : cases) {
        // Makes entry 0 the command of this case and not one left from the case before.
        alpha->commands.clear();
        music->seek(c.seconds);
        if (!c.sent) {
            drain(60);
            EXPECT_TRUE(alpha->commands.isEmpty()) << c.seconds;
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !alpha->commands.isEmpty(); }, 60'000)) << c.seconds;
        EXPECT_EQ(alpha->commands[0].first, QStringLiteral("SetPosition"));
        // The track id goes along as a D-Bus object path, so the player can tell which track the
        // position was meant for.
        EXPECT_EQ(alpha->commands[0].second.value(0).value<QDBusObjectPath>().path(), alpha->track.trackId);
        EXPECT_EQ(alpha->commands[0].second.value(1).toLongLong(), *c.sent) << c.seconds;
        drain();
    }
}

TEST_F(NowPlayingControllerTest, ACommandGoesToTheShownPlayerAndIsFollowedByARead) {
    auto alpha = player(QStringLiteral("alpha"), QStringLiteral("Playing"), QStringLiteral("song"));
    auto music = controller();
    // Before any track nothing is sent.
    music->start();
    // The clock has not moved since start(), so the first poll has not fired and there is no track
    // to command.
    music->playPause();
    drain();
    EXPECT_TRUE(alpha->commands.isEmpty());
    m_timers->advance(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return music->track().has_value(); }, 60'000));
    drain();
    const int reads = alpha->reads;
    // Pairs each controller call with the MPRIS method name the player must receive.
    const std::pair<void (NowPlayingController::*)(), const char*> table[] = {
        {&NowPlayingController::playPause, "PlayPause"},
        {&NowPlayingController::nextTrack, "Next"},
        {&NowPlayingController::previousTrack, "Previous"},
    };
    int expectedReads = reads;
    for (const auto& [command, method] : table) {
        alpha->commands.clear();
        (music.get()->*command)();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !alpha->commands.isEmpty(); }, 60'000)) << method;
        EXPECT_EQ(alpha->commands[0].first, QString::fromLatin1(method));
        // The clock stands still in this loop, so no poll can fall due and the added read has to
        // come from the command itself.
        ++expectedReads;
        ASSERT_TRUE(QTest::qWaitFor([&] { return alpha->reads == expectedReads; }, 60'000)) << method;
        drain();
    }
    // A player that quit takes its track along; nothing is sent.
    alpha->leave();
    // Drops the last command of the loop, so the check at the end covers only the press made after
    // the player left.
    alpha->commands.clear();
    music->playPause();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !music->track().has_value(); }, 60'000));
    EXPECT_TRUE(alpha->commands.isEmpty());
}

TEST_F(NowPlayingControllerTest, StoppingDuringAReadPublishesNothing) {
    auto alpha = player(QStringLiteral("alpha"), QStringLiteral("Playing"), QStringLiteral("song"));
    auto music = controller();
    int published = 0;
    music->onPublish = [&] { ++published; };
    music->start();
    m_timers->advance(0);  // the read is under way
    // No event loop has run since the read began, so its replies can only be handled after the
    // stop.
    music->stop();
    // Gives those late replies time to arrive; they must neither set a track nor publish.
    drain(100);
    EXPECT_FALSE(music->track());
    EXPECT_FALSE(music->lastError());
    EXPECT_EQ(published, 0);
}

TEST_F(NowPlayingControllerTest, ChangeSignalsCountOnlyFromAPlayersOwner) {
    auto alpha = player(QStringLiteral("alpha"), QStringLiteral("Playing"), QStringLiteral("song"));
    auto music = controller();
    music->watch();
    // Having the track is not enough: a signal sent before the controller listens to this player
    // would be lost and the test would wait in vain.
    ASSERT_TRUE(QTest::qWaitFor([&] { return music->track().has_value() && music->listensTo(alpha->name()); }, 60'000));
    drain(60);
    const int reads = alpha->reads;
    // Another client sends the same signal from the same path.
    FakeMprisPlayer impostor(m_bus.connect(), QStringLiteral("unused"), {}, {});
    impostor.announce();
    drain(60);
    EXPECT_EQ(alpha->reads, reads);
    // After the pause that follows a read, a change is read at once.
    m_timers->advance(NowPlayingController::noticeSpacing);
    alpha->track.title = QStringLiteral("next song");
    alpha->announce();
    ASSERT_TRUE(QTest::qWaitFor([&] { return music->track() && music->track()->title == QStringLiteral("next song"); }, 60'000));
    EXPECT_EQ(alpha->reads, reads + 1);
}

TEST_F(NowPlayingControllerTest, ClosingThePanelBeforeTheFirstPollReadsNothing) {
    auto alpha = player(QStringLiteral("alpha"), QStringLiteral("Playing"), QStringLiteral("song"));
    auto music = controller();
    music->start();
    music->setVisible(false);
    m_timers->advance(0);
    drain(60);
    // Requests, not reads, so that even asking the player who it is would fail the test.
    EXPECT_EQ(alpha->requests, 0);
    // Open: one read now, the next 5 s after it ended.
    music->setVisible(true);
    // Saying it twice is on purpose: a panel that is already visible must not start a second read,
    // so the count below is 1.
    music->setVisible(true);
    m_timers->advance(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return alpha->reads == 1; }, 60'000));
    ASSERT_TRUE(pollArmed());
    // 4.9 s and then 0.2 s more enclose the 5 s interval: no read just before it, one read just
    // after.
    m_timers->advance(4.9);
    drain();
    EXPECT_EQ(alpha->reads, 1);
    m_timers->advance(0.2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return alpha->reads == 2; }, 60'000));
}

// The announcing rule, fed through a read override.
TEST(NowPlayingAnnounce, TheFirstReadingIsSilentAndOnlyANewPlayingSongIsAnnounced) {
    std::optional<NowPlayingTrack> next;
    // Answers on the spot with whatever next holds. It is declared before the controller, so it
    // outlives the callback that refers to it.
    NowPlayingController music([&](NowPlayingController::ReadAnswer answer) { answer(next); });
    QStringList announced;
    music.onTrackChange = [&](const NowPlayingTrack& track) { announced << track.title; };
    // Plays the part of one poll: sets the reading, reports a change and lets queued events run
    // before the next reading replaces it.
    const auto reading = [&](const char* title, bool playing) {
        NowPlayingTrack track;
        track.title = QString::fromLatin1(title);
        track.artist = QStringLiteral("Band");
        track.isPlaying = playing;
        next = track;
        music.playerChanged();
        QCoreApplication::processEvents();
    };
    music.watch();
    next.reset();
    reading("One", true);  // the first reading
    reading("Two", true);
    reading("Two", false);  // paused
    reading("Two", true);   // resumed
    reading("Three", false);
    // An empty reading between songs does not make the next one count as a first reading, so
    // "Four" is announced.
    next.reset();
    music.playerChanged();
    QCoreApplication::processEvents();
    reading("Four", true);
    // "One" is the first reading, pausing and resuming "Two" brings no new song, and "Three" is
    // not playing. That leaves two of the songs.
    EXPECT_EQ(announced, (QStringList{QStringLiteral("Two"), QStringLiteral("Four")}));
    // Stopping and watching again does start over: "Five" is a first reading once more and the
    // list stays at two.
    music.stop();
    music.watch();
    reading("Five", true);
    EXPECT_EQ(announced.size(), 2);
}

TEST(NowPlayingDecode, TheReplyRules) {
    // Builds a reply with the three properties decode is given here. The defaults, playing at
    // position 0, let a case name only what it is about.
    const auto properties = [](QVariantMap metadata, const QString& status = QStringLiteral("Playing"),
                               QVariant position = qlonglong(0)) {
        return QVariantMap{{QStringLiteral("Metadata"), metadata},
                           {QStringLiteral("PlaybackStatus"), status},
                           {QStringLiteral("Position"), position}};
    };
    const QString t = QStringLiteral("xesam:title");
    const QString length = QStringLiteral("mpris:length");
    struct Case {
        const char* name;
        QVariantMap input;
        std::optional<NowPlayingTrack> expected;
    };
    // Builds the expected track with times in seconds. The source is the same "app" that the loop
    // below hands to decode.
    const auto track = [](QString title, QString artist, bool playing, double progress, double duration) {
        NowPlayingTrack value;
        value.title = std::move(title);
        value.artist = std::move(artist);
        value.isPlaying = playing;
        value.progress = progress;
        value.duration = duration;
        value.source = QStringLiteral("app");
        return value;
    };
    const QString longTitle(2000, u'x');
    // Times come in as microseconds: 200,250,000 becomes 200.25 s. A position of 250 s is cut to a
    // length of 200 s, but with no length the duration is 0 and 30 s stays 30 s. The string with
    // separators is written in two parts because the d would otherwise be read as another digit of
    // the hex escape. The 2000-letter title keeps its first 1024.
    const Case cases[] = {
        {"empty title", properties({{t, QString()}}), std::nullopt},
        {"stopped", properties({{t, QStringLiteral("A")}}, QStringLiteral("Stopped")), std::nullopt},
        {"no status", properties({{t, QStringLiteral("A")}}, QString()), std::nullopt},
        {"paused, µs to s", properties({{t, QStringLiteral("A")}, {length, qlonglong(200'250'000)}},
                                       QStringLiteral("Paused"), qlonglong(12'500'000)),
         track(QStringLiteral("A"), {}, false, 12.5, 200.25)},
        {"artists joined",
         properties({{t, QStringLiteral("A")}, {QStringLiteral("xesam:artist"), QStringList{QStringLiteral("X"), QStringLiteral("Y")}}}),
         track(QStringLiteral("A"), QStringLiteral("X, Y"), true, 0, 0)},
        {"progress held to the duration",
         properties({{t, QStringLiteral("A")}, {length, qlonglong(200'000'000)}}, QStringLiteral("Playing"),
                    qlonglong(250'000'000)),
         track(QStringLiteral("A"), {}, true, 200, 200)},
        {"no duration keeps the progress", properties({{t, QStringLiteral("A")}}, QStringLiteral("Playing"),
                                                      qlonglong(30'000'000)),
         track(QStringLiteral("A"), {}, true, 30, 0)},
        {"negative and infinite times are 0",
         properties({{t, QStringLiteral("A")}, {length, std::numeric_limits<double>::infinity()}},
                    QStringLiteral("Playing"), qlonglong(-5)),
         track(QStringLiteral("A"), {}, true, 0, 0)},
        {"not a number", properties({{t, QStringLiteral("A")}, {length, QStringLiteral("long")}}),
         track(QStringLiteral("A"), {}, true, 0, 0)},
        {"line breaks and separators", properties({{t, QString::fromUtf8("a\nb\rc\x1f" "d")}}),
         track(QStringLiteral("a b c d"), {}, true, 0, 0)},
        {"long title cut", properties({{t, longTitle}}), track(QString(1024, u'x'), {}, true, 0, 0)},
    };
    // Compares whole optionals, so a case fails if a track appears where none is expected as well
    // as when a value differs.
    for (const Case& c : cases)
        EXPECT_EQ(NowPlayingController::decode(c.input, QStringLiteral("app")), c.expected) << c.name;
}

}  // namespace
}  // namespace quillmoor
