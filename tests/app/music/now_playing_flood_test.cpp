// A player that floods change signals, as some do when their position moves, run as a
// process of its own on a private bus, so the CPU time this test process spends is the
// controller's (and Qt's D-Bus thread's) alone.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QProcess>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtTest/QTest>

#include "app/controllers/music/now_playing_controller.h"
#include "support/bus_turns.h"
#include "support/fake_timers.h"
#include "support/private_bus.h"

// A namespace of its own: the unity build puts this file beside the controller's tests.
namespace quillmoor::flood_test {
namespace {

// Counts the marker the player sends after a flood; it comes on the controller's own
// connection, after every signal of the flood has been handed to the controller.
class FloodMarks : public QObject {
    Q_OBJECT

public:
    int seen = 0;

public Q_SLOTS:
    void flooded() { ++seen; }
};

double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

using testing::drain;


class NowPlayingFloodTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_bus.running())
            GTEST_SKIP() << "dbus-daemon is not available";
        m_connection = m_bus.connect();
        ASSERT_TRUE(m_connection.connect(QString(), NowPlayingController::playerPath,
                                         QStringLiteral("app.quillmoor.FloodTest"), QStringLiteral("Flooded"),
                                         &m_marks, SLOT(flooded())));
        m_player.start(QStringLiteral(QUILLMOOR_FAKE_MPRIS_FLOOD), {QStringLiteral("--address"), m_bus.address()});
        ASSERT_EQ(line(), "ready");
    }
    void TearDown() override {
        m_player.closeWriteChannel();
        if (!m_player.waitForFinished(60'000))
            m_player.kill();
        m_player.waitForFinished(60'000);
    }

    // `timers` none: the real ones.
    std::unique_ptr<NowPlayingController> controller(std::shared_ptr<TimerSource> timers) {
        NowPlayingPlatform platform;
        platform.bus = m_connection;
        platform.timers = std::move(timers);
        // A loaded machine must not make the player look slow: these tests count its reads.
        platform.requestTimeoutMs = 60'000;
        return std::make_unique<NowPlayingController>(NowPlayingController::ReadOverride(), platform);
    }

    // The player's next line, while the controller goes on working.
    // Waits on the player's output itself, not by polling, so the wait costs this process
    // no CPU time of its own while a storm is measured.
    QByteArray line() {
        const auto ready = [&] { return m_player.canReadLine() || m_player.state() == QProcess::NotRunning; };
        if (!ready()) {
            QEventLoop loop;
            QObject::connect(&m_player, &QProcess::readyReadStandardOutput, &loop, [&] {
                if (ready())
                    loop.quit();
            });
            QObject::connect(&m_player, &QProcess::finished, &loop, &QEventLoop::quit);
            QTimer::singleShot(60000, &loop, &QEventLoop::quit);  // wait: hang guard
            loop.exec();
        }
        EXPECT_TRUE(ready());
        return m_player.readLine().trimmed();
    }

    // Skips the player's lines up to the next one that starts with `prefix`; what follows it.
    std::optional<QByteArray> lineAfter(const QByteArray& prefix) {
        while (true) {
            const QByteArray said = line();
            if (said.startsWith(prefix))
                return said.mid(prefix.size());
            // The player says nothing empty: it ended, or said nothing for a minute.
            if (said.isEmpty())
                return std::nullopt;
        }
    }

    // Sends `count` signals from the player ("owner") or from a stranger ("impostor") and
    // waits until all have reached the controller; the player's signals so far.
    int flood(const char* who, int count) {
        const int marks = m_marks.seen;
        m_player.write(QByteArray(who) + ' ' + QByteArray::number(count) + '\n');
        const std::optional<QByteArray> said = lineAfter("flooded ");
        EXPECT_TRUE(said);
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_marks.seen > marks; }, 60'000)) << who;
        return said.value_or(QByteArray()).toInt();
    }

    // The player's properties read so far.
    int reads() {
        m_player.write("reads\n");
        const std::optional<QByteArray> said = lineAfter("reads ");
        EXPECT_TRUE(said);
        return said.value_or(QByteArray()).toInt();
    }

    static inline const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.flood");

    // Whether the pause after a read is armed: a read ended since the clock last moved
    // past the pause before it.
    static bool pausing(const FakeTimers& timers) {
        return std::ranges::any_of(timers.waits(), [](double wait) {
            return std::abs(wait - NowPlayingController::noticeSpacing) < 1e-6;
        });
    }

    static bool shows(const NowPlayingController& music, int announced) {
        return music.track() && music.track()->title == QStringLiteral("owner %1").arg(announced);
    }

    testing::PrivateBus m_bus;
    QDBusConnection m_connection{QString()};
    FloodMarks m_marks;
    QProcess m_player;
};

TEST_F(NowPlayingFloodTest, ChangeNoticesAreReadAtMostOncePerSpacingAndTheLastOneIsShown) {
    auto timers = std::make_shared<FakeTimers>();
    auto music = controller(timers);
    music->watch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(*music, 0) && music->listensTo(kPlayer); }, 60'000));
    drain();
    const int first = reads();

    // A burst just short of a flood, right after a read, waits out the pause that follows
    // it: nothing is read.
    constexpr int kBurst = NowPlayingController::floodSignals - 1;
    ASSERT_EQ(flood("owner", kBurst), kBurst);
    drain();
    EXPECT_EQ(reads(), first);
    EXPECT_TRUE(shows(*music, 0));

    // The pause ends: one read, of the last state.
    timers->advance(NowPlayingController::noticeSpacing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(*music, kBurst); }, 60'000));
    drain();
    EXPECT_EQ(reads(), first + 1);

    // Without a notice nothing is read when the next pause ends.
    timers->advance(NowPlayingController::noticeSpacing);
    drain();
    EXPECT_EQ(reads(), first + 1);

    // A lone change after a quiet while is read at once.
    ASSERT_EQ(flood("owner", 1), kBurst + 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(*music, kBurst + 1); }, 60'000));
    drain();
    EXPECT_EQ(reads(), first + 2);
}

// A player that sends change signals as fast as the bus takes them is shut out: the bus
// sends nothing of it for a while, longer at each flood, while the slow reads still show
// what it plays; one that stays calm for the longest hold starts afresh.
TEST_F(NowPlayingFloodTest, AStormingPlayerIsShutOutForLongerEachTimeAndStillRead) {
    auto timers = std::make_shared<FakeTimers>();
    auto music = controller(timers);
    // Moves the clock a slow read at a time (a read under way makes the next one wait out
    // the pause after it) until `done`, within a hold. Each step waits for a read to end,
    // seen as the pause after it armed: moving on sooner would find the pause not yet
    // armed, and the clock past it would wait for a read that never comes.
    const auto readUntil = [&](const std::function<bool()>& done) {
        for (int step = 0; step < 3 && !done(); ++step) {
            timers->advance(NowPlayingController::floodReadInterval);
            if (!QTest::qWaitFor([&] { return pausing(*timers); }, 60'000))
                return false;
        }
        return done();
    };
    const auto shutOut = [&] { return QTest::qWaitFor([&] { return !music->listensTo(kPlayer); }, 60'000); };
    music->watch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(*music, 0) && music->listensTo(kPlayer); }, 60'000));

    m_player.write("storm\n");
    ASSERT_TRUE(lineAfter("storming"));
    ASSERT_TRUE(shutOut());
    // Listened to again after the shortest hold, and shut out again as it still storms.
    timers->advance(NowPlayingController::floodHoldShortest);
    EXPECT_TRUE(music->listensTo(kPlayer));
    ASSERT_TRUE(shutOut());
    // This time for twice as long; meanwhile every player is read on the slow timer.
    double since = timers->now();
    const int before = reads();
    ASSERT_TRUE(readUntil([&] { return reads() > before; }));
    EXPECT_FALSE(music->listensTo(kPlayer));
    timers->advance(since + 2 * NowPlayingController::floodHoldShortest - timers->now());
    EXPECT_TRUE(music->listensTo(kPlayer));
    ASSERT_TRUE(shutOut());

    // It calms down: the slow timer reads its last state, and the hold ends.
    since = timers->now();
    m_player.write("calm\n");
    const std::optional<QByteArray> flooded = lineAfter("flooded ");
    ASSERT_TRUE(flooded);
    const int last = flooded->toInt();
    ASSERT_TRUE(readUntil([&] { return shows(*music, last); }));
    EXPECT_FALSE(music->listensTo(kPlayer));
    timers->advance(since + 4 * NowPlayingController::floodHoldShortest - timers->now());
    EXPECT_TRUE(music->listensTo(kPlayer));
    // Calm for the longest hold: a new storm is shut out for the shortest hold again.
    timers->advance(NowPlayingController::floodHoldLongest);
    m_player.write("storm\n");
    ASSERT_TRUE(lineAfter("storming"));
    ASSERT_TRUE(shutOut());
    m_player.write("calm\n");
    ASSERT_TRUE(lineAfter("flooded "));
    timers->advance(NowPlayingController::floodHoldShortest);
    EXPECT_TRUE(music->listensTo(kPlayer));
}

// Programs that open and close bus connections and take names no player has: the bus
// hands the controller none of it. The share of a core the churn cost is printed.
TEST_F(NowPlayingFloodTest, NamesThatAreNoPlayersReachNothing) {
    auto timers = std::make_shared<FakeTimers>();
    auto music = controller(timers);
    music->watch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(*music, 0) && music->listensTo(kPlayer); }, 60'000));
    drain();
    const quint64 before = music->traffic().ownerChanges;
    constexpr int kRounds = 400;
    const int marks = m_marks.seen;
    const double cpu = processSeconds();
    QElapsedTimer wall;
    wall.start();
    m_player.write("churn " + QByteArray::number(kRounds) + '\n');
    ASSERT_TRUE(lineAfter("churned "));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_marks.seen > marks; }, 60'000));
    drain();
    const double seconds = double(wall.elapsed()) / 1000.0;
    std::printf("%d connections with a name each in %.2f s: %.2f %% of a core here\n", kRounds, seconds,
                100 * (processSeconds() - cpu) / seconds);
    EXPECT_EQ(music->traffic().ownerChanges, before);
    EXPECT_TRUE(music->listensTo(kPlayer));
}

// A player that leaves the bus and comes back on a new connection every 20 ms, chattering
// all the while, floods by its name: it stays shut out whichever connection owns the name,
// so the bus sends little of it, and it is let back in once the hold ends.
TEST_F(NowPlayingFloodTest, APlayerHoppingConnectionsIsShutOutByItsName) {
    auto timers = std::make_shared<FakeTimers>();
    auto music = controller(timers);
    music->watch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(*music, 0) && music->listensTo(kPlayer); }, 60'000));
    drain();
    const NowPlayingController::Traffic before = music->traffic();
    const int readsBefore = reads();
    constexpr int kHops = 40;
    const int marks = m_marks.seen;
    m_player.write("reconnect " + QByteArray::number(kHops) + '\n');
    ASSERT_TRUE(lineAfter("reconnected "));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_marks.seen > marks; }, 60'000));
    drain();
    const NowPlayingController::Traffic after = music->traffic();
    // Every change of hands is seen (they are the player's), but once the name floods no
    // connection that owns it is listened to.
    EXPECT_GE(after.ownerChanges - before.ownerChanges, quint64(2 * kHops));
    EXPECT_LE(after.playerSignals - before.playerSignals, quint64(2 * NowPlayingController::floodSignals));
    EXPECT_FALSE(music->listensTo(kPlayer));
    // Nothing on the clock has moved: the flood itself asked for one read at most.
    EXPECT_LE(reads() - readsBefore, 2);
    timers->advance(NowPlayingController::floodHoldShortest);
    EXPECT_TRUE(music->listensTo(kPlayer));
}

// The controller's CPU time a second while a player storms, against reading that player
// once per spacing interval, both measured in the same run: whatever the storm's rate, it
// costs less than ten reads per spacing interval would.
TEST_F(NowPlayingFloodTest, AStormingPlayerCostsLittleMoreThanReadingItEverySpacing) {
    auto music = controller(nullptr);
    music->watch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(*music, 0); }, 60'000));
    drain();
    // The player hears this on its input and the reads on the bus: a read it takes before
    // it has heard this goes untold, so the reads start once it says so.
    m_player.write("tell\n");
    ASSERT_TRUE(lineAfter("telling"));
    // The storm lasts as long as this many slow reads.
    constexpr int kSlowReads = 8;
    // What a storm may cost, in reads per spacing interval.
    constexpr double kReadsPerSpacing = 10;
    const int spaced = int(kSlowReads * NowPlayingController::floodReadInterval / NowPlayingController::noticeSpacing);

    double cpu = processSeconds();
    for (int i = 0; i < spaced; ++i) {
        music->playerChanged();
        ASSERT_TRUE(lineAfter("read "));
    }
    const double readsCpu = processSeconds() - cpu;

    m_player.write("storm\n");
    ASSERT_TRUE(lineAfter("storming"));
    cpu = processSeconds();
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < kSlowReads; ++i)
        ASSERT_TRUE(lineAfter("read "));
    const double stormCpu = processSeconds() - cpu;
    const double stormSeconds = double(wall.elapsed()) / 1000.0;
    m_player.write("calm\n");
    const std::optional<QByteArray> flooded = lineAfter("flooded ");
    ASSERT_TRUE(flooded);
    const int last = flooded->toInt();
    // What it played last is shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(*music, last); }, 60'000));

    // Per second: the storm, and reading the player once per spacing interval.
    const double stormRate = stormCpu / stormSeconds;
    const double readsRate = readsCpu / (spaced * NowPlayingController::noticeSpacing);
    std::printf("storm of %d signals in %.2f s (%.0f a second): %.1f ms CPU a second (%.2f %% of a core); "
                "reading every spacing interval: %.1f ms CPU a second (%.1f ms for %d reads)\n",
                last, stormSeconds, last / stormSeconds, stormRate * 1e3, 100 * stormRate, readsRate * 1e3,
                readsCpu * 1e3, spaced);
    // Receiving the storm would cost hundreds of times the reads; shutting it out leaves
    // the slow reads and a short burst at each look whether it calmed down.
    EXPECT_LT(stormRate, kReadsPerSpacing * readsRate);
}

}  // namespace
}  // namespace quillmoor::flood_test

#include "now_playing_flood_test.moc"
