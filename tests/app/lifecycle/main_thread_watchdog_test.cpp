#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include "app/controllers/lifecycle/main_thread_watchdog.h"
#include "app/platform/event_loop_wait.h"
#include "support/fake_timers.h"
#include "support/hang_guard.h"
#include "support/temp_home.h"

using namespace quillmoor;

namespace {

// A watchdog on a hand-driven clock whose GUI thread beats only when the test says so.
class WatchdogTest : public ::testing::Test {
protected:
    std::unique_ptr<MainThreadWatchdog> make(const QString& directory, MainThreadWatchdog::Timing timing = {}) {
        auto watchdog = std::make_unique<MainThreadWatchdog>(
            directory, [this] { return now; },
            [this](std::function<void()> beat, double period) {
                ++beatSources;
                beatPeriod = period;
                this->beat = std::move(beat);
                return std::function<void()>([this] { this->beat = {}; });
            },
            timing);
        watchdog->onStall([this] {
            ++stalls;
            stallTimes.push_back(now);
        });
        return watchdog;
    }
    // The GUI thread frees up and its beat runs.
    static void deliverBeats(MainThreadWatchdog& watchdog) { watchdog.beat(); }

    // Runs the clock on from `now` to `until` in steps of a millisecond. The GUI thread
    // beats every period while `guiRuns` says it runs (at once when it comes free after a
    // missed beat); the watchdog thread checks when its last check said, `late` after
    // that, while `watchdogRuns`. Returns the number of checks.
    int run(MainThreadWatchdog& watchdog, double until, const std::function<bool(double)>& guiRuns,
            double periodSeconds, double late = 0, const std::function<bool(double)>& watchdogRuns = {}) {
        const long long period = std::llround(periodSeconds * 1000);
        const long long from = std::llround(now * 1000);
        const long long to = std::llround(until * 1000);
        int checks = 0;
        for (long long ms = from; ms <= to; ++ms) {
            now = double(ms) / 1000;
            if (guiRuns(now) && ms - lastGuiBeat >= period) {
                watchdog.beat();
                lastGuiBeat = ms;
            }
            if (due < 0) {
                due = watchdog.tick();
                ++checks;
            } else if ((!watchdogRuns || watchdogRuns(now)) && now >= due + late - 1e-9) {
                due = watchdog.tick();
                ++checks;
            }
        }
        return checks;
    }
    QStringList lines() const {
        QFile file(dir.path() + QStringLiteral("/hangs.log"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    quillmoor::testing::TempHome dir;
    double now = 100;
    int stalls = 0;
    int beatSources = 0;
    double beatPeriod = 0;
    std::function<void()> beat;  // the running beat source's, between start and stop
    std::vector<double> stallTimes;  // when each stall was reported
    long long lastGuiBeat = -1'000'000;  // run(): the GUI thread's last beat, in ms
    double due = -1;                     // run(): the watchdog's next check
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
    deliverBeats(*watchdog);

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
        deliverBeats(*watchdog);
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
            const quillmoor::testing::HangGuard guard("logging a stall", std::chrono::minutes(1));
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
        deliverBeats(*watchdog);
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
    EXPECT_EQ(beatSources, 1);
    EXPECT_EQ(beatPeriod, MainThreadWatchdog::kBeatPeriod);
    EXPECT_TRUE(beat);
    watchdog->stop();
    EXPECT_FALSE(watchdog->running());
    EXPECT_FALSE(beat) << "the GUI thread's beats go on after stop";
    watchdog->tick();
    EXPECT_EQ(stalls, 0);
}

// A free GUI thread beats every second and each beat moves the next check on: the
// watchdog thread wakes at most once per three seconds, not once a second.
TEST_F(WatchdogTest, AFreeGuiThreadWakesTheWatchdogAtMostOncePerThreeSeconds) {
    auto watchdog = make(dir.path());
    const int checks = run(*watchdog, now + 60, [](double) { return true; }, MainThreadWatchdog::kBeatPeriod);
    EXPECT_EQ(stalls, 0);
    EXPECT_GE(checks, 15);
    EXPECT_LE(checks, 21) << "checks in a minute of a free GUI thread";
}

// However a stall falls between the beats, it is reported once the last beat is the
// threshold old, not a beat period or more later; a shorter one is not reported at all.
TEST_F(WatchdogTest, AStallOfTheThresholdIsNoticedWhenTheLastBeatIsThatOld) {
    const struct {
        const char* what;
        double heldFrom;  // the GUI thread held from here (beats fall on whole seconds)
        double heldFor;
        int stalls;
    } cases[] = {
        {"3.9 s just after a beat", 110.001, 3.9, 0},
        {"4 s just after a beat", 110.001, 4.0, 1},
        {"4 s from half a second after a beat", 110.5, 4.0, 1},
        {"4 s from just before a beat", 110.999, 4.0, 1},
        {"a minute", 110.001, 60, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        now = 100;
        stalls = 0;
        stallTimes.clear();
        lastGuiBeat = -1'000'000;
        due = -1;
        auto watchdog = make(QString());
        const double end = c.heldFrom + c.heldFor;
        run(*watchdog, end + 10, [&](double t) { return t < c.heldFrom || t >= end; }, MainThreadWatchdog::kBeatPeriod);
        ASSERT_EQ(stalls, c.stalls);
        if (c.stalls > 0) {
            const double lastBeat = std::floor(c.heldFrom);
            EXPECT_NEAR(stallTimes[0], lastBeat + MainThreadWatchdog::kStallThreshold, 0.0015);
        }
    }
}

// A short threshold: a GUI thread that does not beat is a stall; a watchdog thread that
// was itself not scheduled, with the rest of the process, is not.
TEST_F(WatchdogTest, ACheckThatCameLateIsNotAStallOfTheGuiThread) {
    const struct {
        const char* what;
        bool processHeld;  // the whole process held from 100.05 to 100.25, then all runs
        bool guiHeld;      // the GUI thread alone held from 100.05
        double late;       // each check this much after it was due
        int stalls;
    } cases[] = {
        {"the whole process held 0.2 s", true, false, 0, 0},
        {"the GUI thread held, the checks on time", false, true, 0, 1},
        {"the GUI thread held, the checks 0.02 s late, within the unseen gap", false, true, 0.02, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        now = 100;
        stalls = 0;
        lastGuiBeat = -1'000'000;
        due = -1;
        auto watchdog = make(QString(), MainThreadWatchdog::Timing{0.01, 0.1});
        const auto held = [&](double t) { return t >= 100.05 && (c.guiHeld || t < 100.25); };
        const auto processHeld = [&](double t) { return c.processHeld && held(t); };
        run(*watchdog, 101, [&](double t) { return !held(t); }, 0.01, c.late, [&](double t) { return !processHeld(t); });
        EXPECT_EQ(stalls, c.stalls);
    }
}

// Read from the GUI event loop: a thread waiting for events is free, so nothing is due
// and nothing counts however long it waits; out of its wait it is looked at every beat
// period, a turn since the last look is a beat, and no turn for the threshold is the
// stall, reported once with its recovery.
TEST_F(WatchdogTest, AGuiThreadWaitingForEventsIsLeftAloneAndAFrozenOneIsReported) {
    MainThreadWatchdog::LoopReading loop{true, 7};
    MainThreadWatchdog watchdog(dir.path(), [this] { return now; }, {}, {}, [&] { return loop; });
    watchdog.onStall([this] {
        ++stalls;
        stallTimes.push_back(now);
    });
    for (now = 100; now <= 3700; now += 600)
        EXPECT_EQ(watchdog.tick(), MainThreadWatchdog::kNoLookDue) << "a look due while it waits, at " << now;

    // Out of its wait and busy, but turning: looked at every second, never a stall.
    now = 3700.25;
    loop = {false, 8};
    double due = watchdog.tick();
    for (int look = 0; look < 60; ++look) {
        ASSERT_EQ(due, now + MainThreadWatchdog::kBeatPeriod);
        now = due;
        ++loop.turns;
        loop.waiting = false;
        due = watchdog.tick();
    }
    EXPECT_EQ(stalls, 0);

    // It turns once more and freezes out of its wait: reported when that look is the
    // threshold old.
    ++loop.turns;
    now = due;
    const double lastTurnSeen = now;
    due = watchdog.tick();
    while (stalls == 0 && now < lastTurnSeen + 60) {
        now = due;
        due = watchdog.tick();
    }
    ASSERT_EQ(stalls, 1);
    EXPECT_EQ(stallTimes[0], lastTurnSeen + MainThreadWatchdog::kStallThreshold);
    for (int look = 0; look < 6; ++look) {
        now = due;
        due = watchdog.tick();
    }
    EXPECT_EQ(stalls, 1) << "one report per stall";

    // Back in its wait: the next look ends the stall.
    loop.waiting = true;
    now = lastTurnSeen + 10.5;
    EXPECT_EQ(watchdog.tick(), MainThreadWatchdog::kNoLookDue);
    const QStringList log = lines();
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].endsWith(QStringLiteral(" main thread stalled for at least 4 s"))) << log[0].toStdString();
    EXPECT_TRUE(log[1].endsWith(QStringLiteral(" main thread recovered after 10 s"))) << log[1].toStdString();
}

// The real GUI event loop: while it waits for events the watchdog posts nothing to it,
// however short its beat period, and once it stops turning the stall is reported.
TEST(MainThreadWatchdog, AnIdleGuiThreadIsNotWokenAndAFrozenOneIsReported) {
    if (!EventLoopWait::watch())
        GTEST_SKIP() << "this GUI event loop does not wait through GLib";
    std::atomic<int> stalls = 0;
    MainThreadWatchdog watchdog(QString(), {}, {}, MainThreadWatchdog::Timing{0.01, 1.0});
    watchdog.onStall([&] { ++stalls; });
    QCoreApplication::processEvents();
    int wakes = 0;
    const QMetaObject::Connection counting =
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&] { ++wakes; });
    watchdog.start();
    {
        // Half a second in the event loop with nothing to do: beats every 10 ms would
        // wake it about fifty times.
        QEventLoop idle;
        QTimer::singleShot(500, &idle, &QEventLoop::quit);  // wait: quiet
        idle.exec();
    }
    QObject::disconnect(counting);
    EXPECT_LE(wakes, 5);
    EXPECT_EQ(stalls.load(), 0);
    {
        const quillmoor::testing::HangGuard guard("reporting the frozen GUI thread", std::chrono::minutes(1));
        while (stalls.load() == 0) {
        }
    }
    watchdog.stop();
    EXPECT_EQ(stalls.load(), 1);
}

// Beats on a timer of the GUI thread come from the timer source given: they keep a free
// GUI thread out of trouble as long as its clock moves, none come while it stands, and the
// stall is reported a threshold after the last one. Stopped, nothing waits on it.
TEST(MainThreadWatchdog, TimerBeatsComeOnlyWhenTheirClockMoves) {
    auto timers = std::make_shared<FakeTimers>();
    std::atomic<double> now = 100;
    std::atomic<int> stalls = 0;
    MainThreadWatchdog watchdog(QString(), [&] { return now.load(); }, MainThreadWatchdog::timerBeats(timers));
    watchdog.onStall([&] { ++stalls; });
    watchdog.start();
    ASSERT_EQ(timers->waits(), std::vector<double>{MainThreadWatchdog::kBeatPeriod});

    // Half-second steps of the watchdog's clock, each check made when it is due; the beats'
    // clock moves with it only while the GUI thread runs.
    double due = watchdog.tick();
    const auto step = [&](bool guiRuns) {
        now = now + 0.5;
        if (guiRuns)
            timers->advance(0.5);
        if (now >= due)
            due = watchdog.tick();
    };
    for (int i = 0; i < 120; ++i)
        step(true);
    EXPECT_EQ(stalls.load(), 0) << "a minute of beats";
    const double lastBeat = now;
    while (now + 0.5 < lastBeat + MainThreadWatchdog::kStallThreshold)
        step(false);
    EXPECT_EQ(stalls.load(), 0);
    step(false);
    EXPECT_EQ(stalls.load(), 1);
    timers->advance(MainThreadWatchdog::kBeatPeriod);
    for (int i = 0; i < 20; ++i)
        step(true);
    EXPECT_EQ(stalls.load(), 1);

    watchdog.stop();
    EXPECT_EQ(timers->pending(), 0);
}

// The real thread and the GUI thread's real timer: beats keep a free GUI thread out of
// trouble, and once it stops turning its event loop the stall is reported.
TEST(MainThreadWatchdog, BeatsReachAFreeGuiThreadAndAHeldOneIsReported) {
    // The clock moves with the test's turns, never faster than real time, so a busy
    // machine that delays a turn delays the clock with it.
    std::atomic<int> stalls = 0;
    std::atomic<double> clock = 0;
    MainThreadWatchdog watchdog(QString(), [&] { return clock.load(); }, {}, MainThreadWatchdog::Timing{0.05, 0.5});
    watchdog.onStall([&] { ++stalls; });
    watchdog.start();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 2000) {  // wait: quiet: two seconds of a free GUI thread, which no stall may cross
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);  // wait: poll: the real watchdog thread and timers, turned for two seconds
        clock = clock + 0.02;
    }
    EXPECT_EQ(stalls.load(), 0);
    {
        const quillmoor::testing::HangGuard guard("reporting the held GUI thread", std::chrono::minutes(1));
        while (stalls.load() == 0) {
            QThread::msleep(20);  // wait: poll: the GUI thread held until the real watchdog reports it
            clock = clock + 0.02;
        }
    }
    watchdog.stop();
    EXPECT_EQ(stalls.load(), 1);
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
    MainThreadWatchdog watchdog(QString(), [&] { return clock.load(); }, {}, MainThreadWatchdog::Timing{0.05, 0.5});
    watchdog.onStall([&] { ++stalls; });
    watchdog.start();
    QElapsedTimer elapsed;
    elapsed.start();
    bool jumped = false;
    while (elapsed.elapsed() < 4000) {  // wait: quiet: a whole-process stop, which no stall may cross
        if (!jumped && elapsed.elapsed() >= 1500) {
            clock = clock + 30.0;
            jumped = true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);  // wait: poll: the real watchdog thread and timers, turned for four seconds
        clock = clock + 0.02;
    }
    watchdog.stop();
    EXPECT_TRUE(jumped);
    EXPECT_EQ(stalls.load(), 0);
}

}  // namespace
