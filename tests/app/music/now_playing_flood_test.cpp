// A player that floods change signals, as some do when their position moves, run as a
// process of its own on a private bus, so the CPU time this test process spends is the
// controller's (and Qt's D-Bus thread's) alone.

#include <cstdio>
#include <ctime>
#include <memory>

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QThread>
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
        if (!m_player.waitForFinished(5000))
            m_player.kill();
        m_player.waitForFinished(5000);
    }

    // `timers` none: the real ones.
    std::unique_ptr<NowPlayingController> controller(std::shared_ptr<TimerSource> timers) {
        NowPlayingPlatform platform;
        platform.bus = m_connection;
        platform.timers = std::move(timers);
        return std::make_unique<NowPlayingController>(NowPlayingController::ReadOverride(), platform);
    }

    // The player's next line, while the controller goes on working.
    QByteArray line() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_player.canReadLine() || m_player.state() == QProcess::NotRunning; }, 60'000));
        return m_player.readLine().trimmed();
    }

    // Sends `count` signals from the player ("owner") or from a stranger ("impostor") and
    // waits until all have reached the controller; the player's signals so far.
    int flood(const char* who, int count) {
        const int marks = m_marks.seen;
        m_player.write(QByteArray(who) + ' ' + QByteArray::number(count) + '\n');
        const QByteArray said = line();
        EXPECT_TRUE(said.startsWith("flooded ")) << said.constData();
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_marks.seen > marks; }, 60'000)) << who;
        return said.mid(8).toInt();
    }

    // The player's properties read so far.
    int reads() {
        m_player.write("reads\n");
        const QByteArray said = line();
        EXPECT_TRUE(said.startsWith("reads ")) << said.constData();
        return said.mid(6).toInt();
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(*music, 0); }, 60'000));
    drain();
    const int first = reads();

    // A flood right after a read waits out the pause that follows it: nothing is read.
    ASSERT_EQ(flood("owner", 300), 300);
    drain();
    EXPECT_EQ(reads(), first);
    EXPECT_TRUE(shows(*music, 0));

    // The pause ends: one read, of the last state.
    timers->advance(NowPlayingController::noticeSpacing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(*music, 300); }, 60'000));
    drain();
    EXPECT_EQ(reads(), first + 1);

    // Without a notice nothing is read when the next pause ends.
    timers->advance(NowPlayingController::noticeSpacing);
    drain();
    EXPECT_EQ(reads(), first + 1);

    // A lone change after a quiet while is read at once.
    ASSERT_EQ(flood("owner", 1), 301);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(*music, 301); }, 60'000));
    drain();
    EXPECT_EQ(reads(), first + 2);
}

// The controller's CPU time through a flood from the player itself, against the same
// flood from a connection that owns no player, which it only receives and drops: both in
// the same run, so a loaded machine moves both.
TEST_F(NowPlayingFloodTest, AFloodingPlayerCostsLittleMoreThanReceivingItsSignals) {
    auto music = controller(nullptr);
    music->watch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(*music, 0); }, 60'000));
    drain();
    constexpr int kSignals = 2000;

    double cpu = processSeconds();
    QElapsedTimer wall;
    wall.start();
    flood("impostor", kSignals);
    const double droppedCpu = processSeconds() - cpu;
    const double droppedSeconds = double(wall.elapsed()) / 1000.0;
    EXPECT_TRUE(shows(*music, 0));

    const int before = reads();
    cpu = processSeconds();
    wall.restart();
    const int last = flood("owner", kSignals);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(*music, last); }, 60'000));
    const double ownCpu = processSeconds() - cpu;
    const double ownSeconds = double(wall.elapsed()) / 1000.0;
    const int during = reads() - before;

    std::printf("flood of %d signals: dropped %.1f ms CPU in %.2f s (%.1f ms/s), the player's own %.1f ms CPU in "
                "%.2f s (%.1f ms/s), %d reads\n",
                kSignals, droppedCpu * 1e3, droppedSeconds, droppedCpu * 1e3 / droppedSeconds, ownCpu * 1e3,
                ownSeconds, ownCpu * 1e3 / ownSeconds, during);
    // At most one read per pause after a read, and the last one.
    EXPECT_GE(during, 1);
    EXPECT_LE(during, ownSeconds / NowPlayingController::noticeSpacing + 2);
    EXPECT_LT(ownCpu, 1.5 * droppedCpu);
}

}  // namespace
}  // namespace quillmoor::flood_test

#include "now_playing_flood_test.moc"
