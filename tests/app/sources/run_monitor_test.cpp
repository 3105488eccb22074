/*
 * Drives RunMonitor, which keeps a JSON record of the current run, reads the one left by the
 * previous run and turns what it finds into notices. Tests lay down an earlier record or
 * preferences, build a monitor from an Environment and call start(). Notices are then compared,
 * while the record is read after waitForWrites() or stop(), because it is written on another
 * thread. MonitorFixture supplies a settable clock and FakeTimers, which move independently of
 * each other. It has to outlive the monitor, whose environment points into it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSemaphore>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtTest/QTest>

#include "app/controllers/lifecycle/login_item.h"
#include "app/store/sources/run_monitor.h"
#include "core/foundation/paths.h"
#include "core/foundation/preferences.h"
#include "core/sessions/app_run.h"
#include "support/fake_timers.h"
#include "support/private_bus.h"
#include "support/hang_guard.h"
#include "support/temp_home.h"

namespace quillmoor {
namespace {

// Leaves a record broken off after its first key, dated ageSeconds back. The flush has to come
// before setFileTime: bytes still buffered would be written at close and date the file now again.
void leave(const QString& path, int ageSeconds) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"pid\":");
    ASSERT_TRUE(file.flush());
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
}

// A record write cut short by a kill leaves its temporary; the next run removes it
// (once a minute old) before writing its own record.
TEST(RunMonitor, LeftoversOfAnInterruptedRecordWriteGoAtStart) {
    testing::TempHome home;
    const QString record = AppRun::path(paths::home());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(record).absolutePath()));
    // 120 seconds is past the one-minute limit and 5 is not. A temporary that young could belong
    // to a write still under way, so it stays.
    leave(record + QStringLiteral(".tmp-1f3a"), 120);
    leave(record + QStringLiteral(".tmp-2b"), 5);

    // A monitor of its own: the shared one starts once per process, and a repeated run of
    // the test would find it started.
    Preferences defaults = Preferences::inMemory();
    RunMonitor::Environment environment;
    environment.defaults = &defaults;
    environment.timers = std::make_shared<FakeTimers>();
    RunMonitor monitor(environment);
    monitor.start(nullptr);
    // The clean-up and the new record are not finished when start() returns, so the disk is looked
    // at after this wait.
    monitor.waitForWrites(std::chrono::seconds(60));
    EXPECT_FALSE(QFileInfo::exists(record + QStringLiteral(".tmp-1f3a")));
    EXPECT_TRUE(QFileInfo::exists(record + QStringLiteral(".tmp-2b")));
    EXPECT_TRUE(QFileInfo::exists(record));
}

}  // namespace
}  // namespace quillmoor

namespace quillmoor {
namespace {

using Notice = RunMonitor::Notice;
using Problem = RunMonitor::UpdateProblem;
constexpr double kRunNow = 1800000000;
// Qt's "user" bits repeat the owner's for our own files; these are the mode bits.
constexpr int kOwnerGroupOther = 0x7077;
// 10000 seconds before kRunNow. The oldest run that leaveUnfinishedRun() is asked for, 93 minutes
// plus 600 seconds, began 6180 seconds before kRunNow and so still after this boot.
constexpr qint64 kBoot = 1799990000;

// A monitor of the test's own: fixed clocks and versions, in-memory defaults, a login
// item whose entry runs /bin/sh, and no system bus unless the test gives one.
struct MonitorFixture {
    testing::TempHome home;
    Preferences defaults = Preferences::inMemory();
    // Built from defaults, so it has to be declared after it: members are initialised in the order
    // of their declaration.
    LoginItem loginItem{defaults, QStringLiteral("/bin/sh")};
    bool hookWarning = false;
    std::shared_ptr<FakeTimers> timers = std::make_shared<FakeTimers>();
    // Read through a lambda at each call, so a test moves the monitor's clock by assigning here.
    // The timers do not follow; they move by advance().
    double now = kRunNow;

    // The default version equals the one leaveUnfinishedRun() writes, so a system update is seen
    // just where a test passes another version or leaves another record. The result holds this and
    // pointers to members, so the fixture must be declared before the monitor.
    RunMonitor::Environment environment(qint64 boot = kBoot, QString version = QStringLiteral("12 6.1.0-1")) {
        RunMonitor::Environment environment;
        environment.now = [this] { return now; };
        environment.boot = [boot] { return boot; };
        environment.osVersion = [version] { return version; };
        environment.showsHookWarning = [this] { return hookWarning; };
        environment.defaults = &defaults;
        environment.loginItem = &loginItem;
        // With no delay the check after an update can fall due within start(), and tests may read
        // its notice straight afterwards. The test of the delays sets its own values.
        environment.afterUpdateDelay = 0;
        environment.repairDelay = 0;
        environment.timers = timers;
        return environment;
    }
    QString recordPath() const { return AppRun::path(paths::home()); }
    QByteArray record() const {
        QFile file(recordPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void leaveRecord(const QByteArray& json) const {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(recordPath()).absolutePath()));
        QFile file(recordPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }
    // A previous run that ended without an exit, its last heartbeat `age` seconds ago.
    void leaveUnfinishedRun(double age, qint64 boot = kBoot) const {
        // There is no "exit" key, which is what marks the run as unfinished. Format 'f' with no
        // decimals writes whole seconds, where the default would give an exponent: an age of 120
        // becomes heartbeat 1799999880 and startedAt 1799999280.
        leaveRecord(QStringLiteral(R"({"boot":%1,"heartbeat":%2,"hint":true,"osVersion":"12 6.1.0-1","pid":7,"startedAt":%3})")
                        .arg(boot)
                        .arg(kRunNow - age, 0, 'f', 0)
                        .arg(kRunNow - age - 600, 0, 'f', 0)
                        .toUtf8());
    }
};

// The heartbeat marks the record a minute apart on the monitor's own timers, and ends
// with it.
TEST(RunMonitorRecord, TheHeartbeatMarksTheRecordEachMinute) {
    MonitorFixture f;
    RunMonitor monitor(f.environment());
    monitor.start(nullptr);
    monitor.waitForWrites(std::chrono::seconds(60));
    // Without an update to check, the heartbeat is the one timer asked for.
    ASSERT_EQ(f.timers->waits(), std::vector<double>{AppRun::heartbeatInterval});
    for (const double at : {kRunNow + 60, kRunNow + 120}) {
        // The clock is set before the timers reach the interval, so a mark made too early would
        // already carry the new time and be caught by the first check. One more second of timer
        // time then brings the write.
        f.now = at;
        f.timers->advance(AppRun::heartbeatInterval - 1);
        monitor.waitForWrites(std::chrono::seconds(60));
        EXPECT_FALSE(f.record().contains(QStringLiteral(R"("heartbeat":%1)").arg(at, 0, 'f', 0).toUtf8()));
        f.timers->advance(1);
        monitor.waitForWrites(std::chrono::seconds(60));
        EXPECT_TRUE(f.record().contains(QStringLiteral(R"("heartbeat":%1)").arg(at, 0, 'f', 0).toUtf8()))
            << f.record().toStdString();
    }
    monitor.stop();
    // A heartbeat still pending after stop() could write to the record again and undo the end of
    // the run.
    EXPECT_EQ(f.timers->pending(), 0);
}

TEST(RunMonitorRecord, WrittenWithSortedKeysAndMarkedAtQuit) {
    MonitorFixture f;
    RunMonitor monitor(f.environment());
    monitor.start(nullptr);
    monitor.waitForWrites(std::chrono::seconds(60));
    const QString pid = QString::number(::getpid());
    // The comparison is byte for byte, so key order and the lack of spaces count too. While the
    // run lasts there is no "exit" key, and the first heartbeat equals startedAt.
    EXPECT_EQ(f.record(), QStringLiteral(R"({"boot":1799990000,"heartbeat":1800000000,"hint":true,)"
                                         R"("osVersion":"12 6.1.0-1","pid":%1,"startedAt":1800000000})")
                              .arg(pid)
                              .toUtf8());
    // Equality after masking also demands that no group or other bit is set, so the mode is 0600.
    EXPECT_EQ(QFileInfo(f.recordPath()).permissions() & kOwnerGroupOther, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // The status-line switch reaches the record at once.
    f.defaults.setValue("statusLineOpenHint", false);
    // Here the stored value is changed first and the monitor told afterwards, so the write it
    // queues carries the new setting.
    monitor.hintChanged();
    monitor.waitForWrites(std::chrono::seconds(60));
    EXPECT_TRUE(f.record().contains(R"("hint":false)"));

    monitor.stop();
    // Sorted, "exit" falls between "boot" and "heartbeat", so the prefix shows both its value and
    // its place. No wait is needed, as stop() itself waits for the last write.
    EXPECT_TRUE(f.record().startsWith(R"({"boot":1799990000,"exit":"quit","heartbeat":1800000000,)"));
    // A second start in the same run changes nothing.
    const QByteArray stopped = f.record();
    monitor.start(nullptr);
    monitor.waitForWrites(std::chrono::seconds(60));
    EXPECT_EQ(f.record(), stopped);
}

// The record's writes wait on the disk off the GUI thread, in order: a launch (and so
// the crown) never waits for them, and the quit waits for the last one.
TEST(RunMonitorRecord, ASlowDiskHoldsNeitherTheLaunchNorTheOrderOfTheWrites) {
    MonitorFixture f;
    // Starts without permits, so the first write stops in the callback until the test releases
    // some. The callback refers to these locals, so they are declared before the monitor.
    QSemaphore disk;
    QList<QByteArray> written;
    // Set on the writing thread and read by the test, hence atomic. The list needs no lock because
    // the test reads it while the writer is held by the semaphore, and again after stop() has
    // waited for it.
    std::atomic<bool> onGuiThread = false;
    RunMonitor::Environment environment = f.environment();
    environment.writeRecord = [&](const QByteArray& bytes, const QString&) {
        // Once true it stays true, so a single write on the GUI thread is enough to fail the test.
        onGuiThread = onGuiThread || QThread::currentThread() == QCoreApplication::instance()->thread();
        // A hang guard, not a pace: the test releases the disk once the launch is past.
        if (!disk.tryAcquire(1, 60000))
            return false;
        written.append(bytes);
        return true;
    };
    RunMonitor monitor(environment);
    monitor.start(nullptr);
    f.defaults.setValue("statusLineOpenHint", false);
    monitor.hintChanged();
    // A zero timeout asks without waiting: the first write is held and the second queued behind
    // it, so the answer is false.
    EXPECT_FALSE(monitor.waitForWrites(std::chrono::milliseconds(0)));
    EXPECT_TRUE(written.isEmpty());

    // One permit for each expected write: the launch, the changed hint and the mark at quit. They
    // are given before stop(), which would otherwise wait on a disk that nobody releases.
    disk.release(3);
    monitor.stop();
    EXPECT_FALSE(onGuiThread);
    ASSERT_EQ(written.size(), 3);
    EXPECT_TRUE(written[0].contains(R"("hint":true)"));
    EXPECT_TRUE(written[1].contains(R"("hint":false)"));
    EXPECT_TRUE(written[2].contains(R"("exit":"quit")"));
}

// A FIFO or a link in place of the run record neither holds the launch nor keeps the
// record from being written for good: it is moved aside unopened, a fresh record is
// written, and what a link points to is left as it was.
TEST(RunMonitorRecord, AnOddEntryInPlaceOfTheRecordIsSetAsideUnopened) {
    const struct {
        const char* kind;
        mode_t type;
    } cases[] = {{"fifo", S_IFIFO}, {"link", S_IFLNK}};
    // Each round has its own fixture and thus its own home, so the entry set aside by the FIFO
    // round is not there for the link round.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        MonitorFixture f;
        const QByteArray name = QFile::encodeName(f.recordPath());
        const QString elsewhere = f.home.path() + QStringLiteral("/elsewhere.json");
        {
            QFile other(elsewhere);
            ASSERT_TRUE(other.open(QIODevice::WriteOnly));
            other.write("theirs");
        }
        ASSERT_TRUE(QDir().mkpath(QFileInfo(f.recordPath()).absolutePath()));
        if (c.type == S_IFIFO)
            ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
        else
            ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), name.constData()), 0);
        RunMonitor monitor(f.environment());
        {
            // Opening a FIFO for reading blocks while it has no writer, and none comes here; the
            // guard covers a start() that would try.
            const testing::HangGuard guard("starting with an odd entry in place of the run record");
            monitor.start(nullptr);
            monitor.waitForWrites(std::chrono::seconds(60));
        }
        EXPECT_TRUE(monitor.notices().isEmpty());  // nothing read, so no crash to report
        struct stat info {};
        // lstat looks at the entry itself. A plain stat would follow a link left in place and
        // could report the regular file behind it.
        ASSERT_EQ(::lstat(name.constData(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_TRUE(f.record().contains(R"("heartbeat":1800000000)")) << f.record().toStdString();
        struct stat aside {};
        const QString asideName = QFileInfo(f.recordPath()).absolutePath() + QStringLiteral("/run.unreadable.json");
        ASSERT_EQ(::lstat(QFile::encodeName(asideName).constData(), &aside), 0);
        // The entry set aside keeps its type, FIFO or link, which shows that it was renamed and
        // not copied. S_IFMT strips the permission bits before comparing.
        EXPECT_EQ(aside.st_mode & S_IFMT, c.type);
        QFile other(elsewhere);
        ASSERT_TRUE(other.open(QIODevice::ReadOnly));
        EXPECT_EQ(other.readAll(), QByteArray("theirs"));
        monitor.stop();
    }
}

TEST(RunMonitorRecord, HintChangedBeforeStartWritesNothing) {
    MonitorFixture f;
    RunMonitor monitor(f.environment());
    // Before start() there is no run to record, so neither this call nor stop() may create the
    // file.
    monitor.hintChanged();
    monitor.stop();
    EXPECT_FALSE(QFileInfo::exists(f.recordPath()));
}

TEST(RunMonitorRecord, BootTimeWithinFiveSecondsOfThePreviousRecordIsTheSameBoot) {
    MonitorFixture f;
    f.leaveUnfinishedRun(120, kBoot - 3);
    RunMonitor monitor(f.environment(kBoot));
    monitor.start(nullptr);
    // The run takes over the boot time of the earlier record, not its own reading three seconds
    // later. Because the two count as one boot, the unfinished run is also reported as a crash.
    EXPECT_EQ(monitor.run()->boot, kBoot - 3);
    EXPECT_EQ(monitor.notices(), QList<Notice>{Notice::crashed(120)});
}

// Quitting while logind prepares the power-off marks the run "system".
TEST(RunMonitorRecord, PowerOffAnnouncedByLogindEndsTheRunAsSystem) {
    testing::PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon is not installed";
    // Two connections to one private bus: this one owns logind's name and sends the signal, the
    // other is handed to the monitor as its system bus.
    QDBusConnection logind = bus.connect();
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));

    MonitorFixture f;
    RunMonitor::Environment environment = f.environment();
    const QDBusConnection system = bus.connect();
    environment.systemBus = [system] { return system; };
    RunMonitor monitor(environment);
    monitor.start(nullptr);
    // The monitor learns who owns logind's name before it trusts a signal from it, in its
    // own time: the announcement is sent again until it counts (a minute at most).
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForShutdown"));
    // In logind's signal, true means the shutdown is about to begin; false is sent when it is
    // over.
    signal << true;
    const QDeadlineTimer guard(60'000);
    while (!monitor.systemEnding() && !guard.hasExpired()) {
        // A signal sent before the monitor knows the owner of the name is lost, so each round
        // sends another and gives the event loop up to 50 ms to deliver it.
        ASSERT_TRUE(logind.send(signal));
        if (QTest::qWaitFor([&] { return monitor.systemEnding(); }, 50))  // wait: poll
            break;
    }
    ASSERT_TRUE(monitor.systemEnding());
    // stop() has to follow systemEnding(), since the reason for the exit is settled here; earlier
    // it would have been recorded as "quit".
    monitor.stop();
    EXPECT_TRUE(f.record().contains(R"("exit":"system")"));
}

TEST(RunMonitorNotices, CrashOfTheSameBootAtLeastAMinuteOld) {
    // The limit is inclusive: 60 seconds is reported, 59 is not. Boots 600 seconds apart lie well
    // outside the five allowed. A boot time of 0 stands for unknown, and then no crash is claimed,
    // whichever side lacks it.
    const struct {
        const char* name;
        double age;
        qint64 previousBoot;
        qint64 boot;
        QList<Notice> notices;
    } cases[] = {
        {"a minute", 60, kBoot, kBoot, {Notice::crashed(60)}},
        {"59 seconds", 59, kBoot, kBoot, {}},
        {"93 minutes", 93 * 60, kBoot, kBoot, {Notice::crashed(93 * 60)}},
        {"another boot", 3600, kBoot - 600, kBoot, {}},
        {"boot unknown now", 3600, kBoot, 0, {}},
        {"boot unknown before", 3600, 0, kBoot, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MonitorFixture f;
        f.leaveUnfinishedRun(c.age, c.previousBoot);
        RunMonitor monitor(f.environment(c.boot));
        monitor.start(nullptr);
        // The previous record has been judged by the time start() returns, so there is no waiting
        // for writes before this comparison.
        EXPECT_EQ(monitor.notices(), c.notices);
        // Dismissing (or the crash's only action) removes it.
        monitor.dismiss();
        EXPECT_TRUE(monitor.notices().isEmpty());
    }
}

TEST(RunMonitorNotices, OpenAtLoginChosenButOffIsANoticeAndDismissingStoresNotNow) {
    MonitorFixture f;
    f.defaults.setValue("loginItemChoice", QStringLiteral("openAtLogin"));
    RunMonitor monitor(f.environment());
    monitor.start(nullptr);
    // The temporary home has no autostart entry, so the stored choice and the actual state
    // disagree.
    ASSERT_EQ(monitor.notices(), QList<Notice>{Notice::loginItemProblem(LoginItemWatch::Problem::turnedOff)});
    monitor.dismiss();
    EXPECT_TRUE(monitor.notices().isEmpty());
    // Dismissing changes the stored choice as well as the list, so the wish to open at login is
    // withdrawn.
    EXPECT_EQ(f.defaults.string(QStringLiteral("loginItemChoice")), QStringLiteral("notNow"));
}

TEST(RunMonitorNotices, TurnOnWritesTheAutostartEntryAndRemovesTheNotice) {
    MonitorFixture f;
    f.defaults.setValue("loginItemChoice", QStringLiteral("openAtLogin"));
    RunMonitor monitor(f.environment());
    monitor.start(nullptr);
    ASSERT_EQ(monitor.notices().size(), 1);
    // Acts on the notice being shown, here the login item, by writing the missing autostart entry.
    monitor.perform();
    EXPECT_TRUE(QFileInfo::exists(LoginItem::entryPath()));
    EXPECT_TRUE(monitor.notices().isEmpty());
}

TEST(RunMonitorNotices, NoChoiceOrAnEnabledItemIsNoProblem) {
    MonitorFixture f;
    RunMonitor monitor(f.environment());
    monitor.start(nullptr);
    // No choice is stored, so a missing autostart entry contradicts nothing.
    EXPECT_TRUE(monitor.notices().isEmpty());
}

TEST(RunMonitorNotices, SystemUpdateChecksOpenAtLoginInsteadOfTheLoginNotice) {
    MonitorFixture f;
    f.defaults.setValue("loginItemChoice", QStringLiteral("openAtLogin"));
    // The earlier run ended with "quit", so no crash is reported. Its osVersion ends in -1 while
    // the monitor is told -2, and that difference is what counts as a system update.
    f.leaveRecord(R"({"boot":1799990000,"exit":"quit","heartbeat":1799999000,"hint":true,"osVersion":"12 6.1.0-1",)"
                  R"("pid":7,"startedAt":1799990000})");
    RunMonitor monitor(f.environment(kBoot, QStringLiteral("12 6.1.0-2")));
    monitor.start(nullptr);
    // One notice in all: the login item appears as a problem inside the update notice, not a
    // second time as a notice of its own.
    EXPECT_EQ(monitor.notices(), QList<Notice>{Notice::afterUpdate({Problem::loginItem})});
}

// The check after a system update and the one after a repair wait on the monitor's own
// timers: only the test's clock brings them.
TEST(RunMonitorNotices, TheChecksAfterAnUpdateAndAfterARepairWaitOnTheMonitorsTimers) {
    MonitorFixture f;
    f.defaults.setValue("loginItemChoice", QStringLiteral("openAtLogin"));
    f.leaveRecord(R"({"boot":1799990000,"exit":"quit","heartbeat":1799999000,"hint":true,"osVersion":"12 6.1.0-1",)"
                  R"("pid":7,"startedAt":1799990000})");
    RunMonitor::Environment environment = f.environment(kBoot, QStringLiteral("12 6.1.0-2"));
    environment.afterUpdateDelay = 20;
    environment.repairDelay = 2;
    RunMonitor monitor(environment);
    monitor.start(nullptr);
    // Two timers are waiting, the heartbeat and the check after the update. The repair timer is
    // not among them, as nothing has been repaired yet.
    EXPECT_EQ(f.timers->waits(), (std::vector<double>{AppRun::heartbeatInterval, 20}));
    // Gives a real timer or a queued call the chance to run; the notice must still be missing,
    // since the fake clock has not moved.
    QCoreApplication::processEvents();
    EXPECT_TRUE(monitor.notices().isEmpty());
    f.timers->advance(19.9);
    EXPECT_TRUE(monitor.notices().isEmpty());
    f.timers->advance(0.1);
    ASSERT_EQ(monitor.notices(), QList<Notice>{Notice::afterUpdate({Problem::loginItem})});

    // Turning Open at Login on is checked again two seconds later.
    monitor.perform();
    EXPECT_TRUE(QFileInfo::exists(LoginItem::entryPath()));
    QCoreApplication::processEvents();
    // The entry already exists, but the notice stays until the check has confirmed it. The repair
    // delay of 2 is reached by 1.9 and then 0.1.
    EXPECT_EQ(monitor.notices(), QList<Notice>{Notice::afterUpdate({Problem::loginItem})});
    f.timers->advance(1.9);
    EXPECT_EQ(monitor.notices(), QList<Notice>{Notice::afterUpdate({Problem::loginItem})});
    f.timers->advance(0.1);
    EXPECT_TRUE(monitor.notices().isEmpty());
}

TEST(RunMonitorNotices, StatusLineCountsOnlyWhenTheAppInstalledTheHelper) {
    MonitorFixture f;
    f.leaveRecord(R"({"boot":1799990000,"exit":"quit","heartbeat":1799999000,"hint":true,"osVersion":"12 6.1.0-1",)"
                  R"("pid":7,"startedAt":1799990000})");
    {
        // No recorded command: a missing settings.json is no problem.
        RunMonitor monitor(f.environment(kBoot, QStringLiteral("12 6.1.0-2")));
        monitor.start(nullptr);
        // Lets a queued result of the check arrive, so that the empty list means no problem and
        // not merely an answer still to come.
        QCoreApplication::processEvents();
        EXPECT_TRUE(monitor.notices().isEmpty());
    }
    // The second monitor needs to find version -1 again; a record from the first one would carry
    // -2, and no update would be noticed.
    QFile::remove(f.recordPath());
    f.leaveRecord(R"({"boot":1799990000,"exit":"quit","heartbeat":1799999000,"hint":true,"osVersion":"12 6.1.0-1",)"
                  R"("pid":7,"startedAt":1799990000})");
    // The recorded command is what says that the app installed the helper. With it, the same bare
    // home now counts as a status-line problem.
    f.defaults.setValue("statusLineHelperCommand",
                        QStringLiteral("/usr/bin/python3 ~/.quillmoor/bin/quillmoor_statusline.py"));
    RunMonitor monitor(f.environment(kBoot, QStringLiteral("12 6.1.0-2")));
    monitor.start(nullptr);
    // This result may come later than start(), unlike that of the login item, so the event loop
    // runs until it is there.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !monitor.notices().isEmpty(); }, 60'000));
    EXPECT_EQ(monitor.notices(), QList<Notice>{Notice::afterUpdate({Problem::statusLine})});
}

TEST(RunMonitorNotices, TheHookProblemShowsOnlyWithTheHookWarning) {
    MonitorFixture f;
    RunMonitor monitor(f.environment());
    // In diagnostic mode fixtureShowsHookWarning decides, not the environment's callback: the
    // fixture's hookWarning stays false throughout, yet the hook problem appears at the end.
    monitor.diagnostic = true;
    monitor.fixtureShowsHookWarning = false;
    monitor.setNotices({Notice::afterUpdate({Problem::approvalHook}), Notice::crashed(120)});
    // The hook problem is hidden, not removed: notices() still holds both entries while shown()
    // moves on to the next one that can be displayed.
    EXPECT_EQ(monitor.shown(), Notice::crashed(120));
    // Dismiss skips the hidden notice and removes the next one.
    monitor.dismiss();
    EXPECT_EQ(monitor.notices(), QList<Notice>{Notice::afterUpdate({Problem::approvalHook})});

    monitor.setNotices({Notice::afterUpdate({Problem::approvalHook, Problem::sessions})});
    // A notice with several problems is shown without the hidden one. Dismissing it removes the
    // whole notice, the hidden hook problem included.
    EXPECT_EQ(monitor.shown(), Notice::afterUpdate({Problem::sessions}));
    monitor.dismiss();
    EXPECT_TRUE(monitor.notices().isEmpty());

    monitor.fixtureShowsHookWarning = true;
    monitor.setNotices({Notice::afterUpdate({Problem::approvalHook})});
    EXPECT_EQ(monitor.shown(), Notice::afterUpdate({Problem::approvalHook}));
}

TEST(RunMonitorNotices, PostKeepsOneOfEachKindInDisplayOrder) {
    MonitorFixture f;
    RunMonitor monitor(f.environment());
    // Posted out of order on purpose. The second login item notice replaces the first although its
    // problem differs, because the kind alone decides; the crash goes last although it was posted
    // first.
    monitor.post(Notice::crashed(60));
    monitor.post(Notice::loginItemProblem(LoginItemWatch::Problem::awaitingApproval));
    monitor.post(Notice::afterUpdate({Problem::statusLine}));
    monitor.post(Notice::loginItemProblem(LoginItemWatch::Problem::turnedOff));
    EXPECT_EQ(monitor.notices(), (QList<Notice>{Notice::afterUpdate({Problem::statusLine}),
                                                Notice::loginItemProblem(LoginItemWatch::Problem::turnedOff),
                                                Notice::crashed(60)}));
}

TEST(RunMonitorHelper, ReplacesOnlyAnInstalledHelperThatDiffers) {
    testing::TempHome home;
    const QString path = home.path() + QStringLiteral("/helper.py");
    // True means that nothing failed, not that something was written: with no helper installed,
    // none is created.
    EXPECT_TRUE(RunMonitor::refreshStatusLineHelper(path, QByteArray("new")));
    EXPECT_FALSE(QFileInfo::exists(path));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old");
    // Closing puts "old" on the disk; while it sat in the buffer, the refresh would find an empty
    // file.
    file.close();
    EXPECT_TRUE(RunMonitor::refreshStatusLineHelper(path, QByteArray("new")));
    QFile read(path);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_EQ(read.readAll(), QByteArray("new"));
    // The new file is 0700: the owner may run it, and group and others get no access.
    EXPECT_EQ(QFileInfo(path).permissions() & kOwnerGroupOther,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(RunMonitorHelper, ALinkOrFifoInPlaceOfTheHelperIsLeftAlone) {
    testing::TempHome home;
    const QString path = home.path() + QStringLiteral("/helper.py");
    // 0700 is also the mode of an installed helper, so the type of the entry alone tells them
    // apart.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0700), 0);
    {
        const testing::HangGuard guard("refreshing a FIFO in place of the status-line helper");
        EXPECT_TRUE(RunMonitor::refreshStatusLineHelper(path, QByteArray("new")));
    }
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_FALSE(QFileInfo(path).isFile());
    // Frees the name for the link in the second half of the test.
    ASSERT_TRUE(QFile::remove(path));
    const QString elsewhere = home.path() + QStringLiteral("/elsewhere.py");
    QFile file(elsewhere);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("theirs");
    file.close();
    ASSERT_TRUE(QFile::link(elsewhere, path));
    // The linked text differs from "new", so a refresh that followed the link would overwrite
    // somebody else's file. Leaving it alone still counts as success.
    EXPECT_TRUE(RunMonitor::refreshStatusLineHelper(path, QByteArray("new")));
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    QFile read(elsewhere);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_EQ(read.readAll(), QByteArray("theirs"));
}

}  // namespace
}  // namespace quillmoor
