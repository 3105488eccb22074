#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QThread>

#include "app/controllers/lifecycle/main_thread_watchdog.h"
#include "support/hang_guard.h"
#include "support/temp_home.h"

using namespace quillmoor;

namespace {

// A watchdog on a hand-driven clock whose beats wait until the test delivers them.
class WatchdogTest : public ::testing::Test {
protected:
    std::unique_ptr<MainThreadWatchdog> make(const QString& directory) {
        auto watchdog = std::make_unique<MainThreadWatchdog>(
            directory, [this] { return now; }, [this](std::function<void()> beat) { beats.push_back(std::move(beat)); });
        watchdog->onStall([this] { ++stalls; });
        return watchdog;
    }
    // The GUI thread frees up: every beat posted so far runs.
    void deliverBeats() {
        auto pending = std::exchange(beats, {});
        for (auto& beat : pending)
            beat();
    }
    QStringList lines() const {
        QFile file(dir.path() + QStringLiteral("/hangs.log"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    quillmoor::testing::TempHome dir;
    double now = 100;
    std::vector<std::function<void()>> beats;
    int stalls = 0;
};

TEST_F(WatchdogTest, AStallShorterThanFourSecondsIsNotReported) {
    auto watchdog = make(dir.path());
    now = 103.99;
    watchdog->tick();
    EXPECT_EQ(stalls, 0);
    EXPECT_TRUE(lines().isEmpty());
}

TEST_F(WatchdogTest, ALongStallIsReportedOnceWithItsRecovery) {
    auto watchdog = make(dir.path());
    for (int second = 1; second <= 10; ++second) {
        now = 100 + second;  // the GUI thread is blocked: no beat runs
        watchdog->tick();
    }
    EXPECT_EQ(stalls, 1);
    now = 110.4;
    deliverBeats();

    const QStringList log = lines();
    ASSERT_EQ(log.size(), 2);
    const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ main thread "));
    EXPECT_TRUE(stamp.match(log[0]).hasMatch()) << log[0].toStdString();
    EXPECT_TRUE(log[0].endsWith(QStringLiteral(" main thread stalled for at least 4 s")));
    EXPECT_TRUE(log[1].endsWith(QStringLiteral(" main thread recovered after 10 s")));

    struct stat info{};
    ASSERT_EQ(::stat(QFile::encodeName(watchdog->logFile()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(WatchdogTest, TwoStallsLeaveTwoPairsAndAppendToAnExistingLog) {
    {
        QFile existing(dir.path() + QStringLiteral("/hangs.log"));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("earlier line\n");
    }
    auto watchdog = make(dir.path());
    for (int stall = 0; stall < 2; ++stall) {
        now += 5;
        watchdog->tick();
        deliverBeats();
    }
    EXPECT_EQ(stalls, 2);
    const QStringList log = lines();
    ASSERT_EQ(log.size(), 5);
    EXPECT_EQ(log[0], QStringLiteral("earlier line"));
    EXPECT_TRUE(log[3].endsWith(QStringLiteral("stalled for at least 5 s")));
}

// An odd entry at the log's name (a FIFO nobody reads, which open() would wait on for
// good; a link, dangling or not) is set aside unopened and a fresh log written; what a
// link points to is never added to.
TEST_F(WatchdogTest, AnOddEntryAtTheLogIsSetAsideNeverWaitedOn) {
    const QString log = dir.path() + QStringLiteral("/hangs.log");
    const QByteArray name = QFile::encodeName(log);
    const QString elsewhere = dir.path() + QStringLiteral("/elsewhere");
    const QByteArray target = QFile::encodeName(elsewhere);
    const QByteArray missing = QFile::encodeName(dir.path() + QStringLiteral("/missing.log"));
    const struct {
        const char* kind;
        std::function<int()> make;
        mode_t type;
    } cases[] = {
        {"fifo", [&] { return ::mkfifo(name.constData(), 0600); }, S_IFIFO},
        {"link", [&] { return ::symlink(target.constData(), name.constData()); }, S_IFLNK},
        {"dangling link", [&] { return ::symlink(missing.constData(), name.constData()); }, S_IFLNK},
        {"folder", [&] { return ::mkdir(name.constData(), 0700); }, S_IFDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        for (const QString& entry : QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            const QString path = dir.path() + u'/' + entry;
            if (!QFile::remove(path))
                QDir(path).removeRecursively();
        }
        {
            QFile other(elsewhere);
            ASSERT_TRUE(other.open(QIODevice::WriteOnly));
            other.write("theirs\n");
        }
        ASSERT_EQ(c.make(), 0);
        auto watchdog = make(dir.path());
        {
            const quillmoor::testing::HangGuard guard("logging a stall", std::chrono::seconds(10));
            now += 5;
            watchdog->tick();
        }
        EXPECT_EQ(stalls, 1);
        stalls = 0;
        struct stat info {};
        ASSERT_EQ(::lstat(name.constData(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        ASSERT_EQ(lines().size(), 1);
        EXPECT_TRUE(lines()[0].endsWith(QStringLiteral("stalled for at least 5 s")));
        struct stat aside {};
        ASSERT_EQ(::lstat(QFile::encodeName(dir.path() + QStringLiteral("/hangs.unreadable.log")).constData(), &aside), 0);
        EXPECT_EQ(aside.st_mode & S_IFMT, c.type);
        QFile other(elsewhere);
        ASSERT_TRUE(other.open(QIODevice::ReadOnly));
        EXPECT_EQ(other.readAll(), QByteArray("theirs\n"));
        EXPECT_FALSE(QFile::exists(QFile::decodeName(missing)));
        deliverBeats();
    }
}

TEST_F(WatchdogTest, WithoutALogDirectoryOnlyHandlersAndTheLogRun) {
    auto watchdog = make(QString());
    now += 4;
    watchdog->tick();
    EXPECT_EQ(stalls, 1);
    EXPECT_TRUE(watchdog->logFile().isEmpty());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(WatchdogTest, StartResetsTheLastBeatAndRunsOneBeatThread) {
    auto watchdog = make(dir.path());
    now += 60;  // a long pause while stopped
    watchdog->start();
    watchdog->start();
    EXPECT_TRUE(watchdog->running());
    watchdog->stop();
    EXPECT_FALSE(watchdog->running());
    watchdog->tick();
    EXPECT_EQ(stalls, 0);
}

// A test's own ticker held to a short threshold: a GUI thread that does not run its
// beats is a stall, a ticker that was itself not scheduled is not.
TEST_F(WatchdogTest, ATickerThatWokeLateIsNotAStallOfTheGuiThread) {
    const struct {
        const char* what;
        double tickerLate;  // seconds past its period the ticker woke
        bool guiRuns;       // the GUI thread runs the beats between ticks
        int stalls;
    } cases[] = {
        {"the ticker woke 0.15 s late, the GUI thread free", 0.15, true, 0},
        {"the GUI thread held 0.15 s, the ticker on time", 0, false, 1},
        {"the ticker 0.02 s late, within the unseen gap, the GUI thread held", 0.02, false, 1},
    };
    for (const auto& c : cases) {
        now = 100;
        stalls = 0;
        beats.clear();
        auto watchdog = std::make_unique<MainThreadWatchdog>(
            QString(), [this] { return now; }, [this](std::function<void()> beat) { beats.push_back(std::move(beat)); },
            0.1);
        watchdog->onStall([this] { ++stalls; });
        watchdog->tick(0.01);
        deliverBeats();
        if (c.tickerLate > 0) {
            now += 0.01 + c.tickerLate;
            watchdog->tick(0.01);
        }
        for (int i = 0; i < 16; ++i) {
            now += 0.01;
            watchdog->tick(0.01);
            if (c.guiRuns)
                deliverBeats();
        }
        EXPECT_EQ(stalls, c.stalls) << c.what;
    }
}

// The real thread and the real event queue: beats keep a free GUI thread out of trouble.
TEST(MainThreadWatchdog, BeatsReachAFreeGuiThread) {
    std::atomic<int> stalls = 0;
    std::atomic<double> clock = 0;
    MainThreadWatchdog watchdog(QString(), [&] { return clock.load(); });
    watchdog.onStall([&] { ++stalls; });
    watchdog.start();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 3300) {
        clock = clock + 0.1;  // two seconds of uptime pass for every wall second
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    watchdog.stop();
    EXPECT_EQ(stalls.load(), 0);
}

}  // namespace

namespace {

// The whole process held (SIGSTOP, a debugger): the watchdog thread sees the gap in its
// own ticks, so the time is not a stall of the GUI thread. Here the clock jumps 30 s
// between two ticks while beats keep reaching the GUI thread.
TEST(MainThreadWatchdog, AStopOfTheWholeProcessIsNoStall) {
    // The clock moves with the GUI thread's turns, never faster than real time, so a busy
    // machine that delays a turn delays the clock with it: only the jump is a gap.
    std::atomic<int> stalls = 0;
    std::atomic<double> clock = 0;
    MainThreadWatchdog watchdog(QString(), [&] { return clock.load(); });
    watchdog.onStall([&] { ++stalls; });
    watchdog.start();
    QElapsedTimer elapsed;
    elapsed.start();
    bool jumped = false;
    while (elapsed.elapsed() < 4000) {
        if (!jumped && elapsed.elapsed() >= 1500) {
            clock = clock + 30.0;
            jumped = true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
        clock = clock + 0.02;
    }
    watchdog.stop();
    EXPECT_TRUE(jumped);
    EXPECT_EQ(stalls.load(), 0);
}

}  // namespace
