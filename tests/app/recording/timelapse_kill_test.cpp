/*
 * Kills a process in the middle of a timelapse and checks that a fresh controller finds the run
 * and turns it into a movie. One test binary plays both parts: the parent starts its own
 * executable again with a filter and an environment variable, and the child then records until it
 * is killed. The two share nothing but the home directory, so all that the parent learns comes
 * from the frame files and the manifest. The order matters: wait for frames, kill, wait for the
 * exit, count, and only then relaunch.
 */
#include <csignal>
#include <memory>

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtTest/QTest>

#include "app/controllers/recording/screen_recording_controller.h"
#include "app/controllers/recording/screen_recording_preferences.h"
#include "app/controllers/recording/timelapse_storage.h"
#include "core/foundation/preferences.h"
#include "recording_fixtures.h"
#include "support/fake_timers.h"
#include "support/hang_guard.h"
#include "support/temp_home.h"

namespace quillmoor::timelapse_kill_test {
namespace {

// Without this variable the child test skips itself. In an ordinary run of the whole binary it
// would otherwise record for a minute and then fail, as nobody is there to kill it.
constexpr char kChildVariable[] = "QUILLMOOR_TIMELAPSE_CHILD";

// Runs in the child process only: a one-second timelapse of a changing screen that
// goes on until the parent kills it. Its clock is a fake one it moves itself, a second
// whenever the next frame waits, so frames follow each other as fast as they are taken.
TEST(TimelapseKilledChild, RecordsUntilKilled) {
    if (!qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "runs only as the child of TimelapseKilled";
    Preferences defaults = Preferences::inMemory();
    ScreenRecordingEnvironment environment = ScreenRecordingEnvironment::system();
    auto screen = std::make_shared<testing::FakeScreen>();
    environment.grabber = screen;
    const auto timers = std::make_shared<FakeTimers>();
    environment.timers = timers;
    // The stream clock reads the same fake timers that the loop below advances, so frame times and
    // timer deadlines cannot drift apart.
    environment.streamClock = [timers] { return timers->now(); };
    ScreenRecordingController controller(defaults, false, environment);
    controller.preferences().setMode(ScreenRecordingMode::timelapse);
    controller.preferences().setInterval(1);
    // With idle frames off, the number of files does not depend on how much the fake screen
    // changes from one frame to the next.
    controller.preferences().setIdleFrames(IdleFrameSensitivity::off);
    controller.setTargetDisplay(screen->display);
    controller.start();
    // This limit runs on real time. The fake clock jumps a second at a time and would reach any
    // limit far too soon.
    QElapsedTimer bound;
    bound.start();
    while (bound.elapsed() < 60'000) {  // wait: hang guard: the parent kills this run
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        if (timers->pending() > 0)
            timers->advance(1);
    }
    FAIL() << "the parent never killed this run";
}

// Gives the largest count found in a single run folder, not the sum over all of them. A root that
// does not exist yet has no entries and gives 0, so the parent can poll before the child has made
// its folder.
qsizetype timelapseFramesOnDisk(const QString& root) {
    qsizetype count = 0;
    for (const QString& name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        count = std::max(count, TimelapseStorage::frames(root + u'/' + name).size());
    return count;
}

TEST(TimelapseKilled, ARunKilledMidwayIsOfferedWithItsFramesAndFinishing) {
    testing::TempHome home;
    const QString root = TimelapseStorage::runsRoot();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    // The child must use the parent's temporary home, or its frames would land under another root
    // and the wait below would never see them.
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=TimelapseKilledChild.*")});
    ASSERT_TRUE(child.waitForStarted(60'000));
    // Three frames make sure the kill lands in a run that has something to recover. SIGKILL cannot
    // be caught, so the child gets no chance to save its state or clean up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return timelapseFramesOnDisk(root) >= 3; }, 60'000));
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(60'000));
    // Counted again after the child has gone, because it may have written more frames between the
    // poll and the kill. Only now is the number final.
    const qsizetype frames = timelapseFramesOnDisk(root);

    // No new recording starts in this controller, so its clocks can stand still at zero. It only
    // scans the disk and finishes the old run.
    ScreenRecordingEnvironment fake;
    fake.grabber = std::make_shared<testing::FakeScreen>();
    fake.timers = std::make_shared<FakeTimers>();
    fake.streamClock = [] { return 0.0; };
    fake.wallClock = [] { return 0.0; };
    Preferences defaults = Preferences::inMemory();
    ScreenRecordingController relaunched(defaults, false, fake);
    {
        testing::HangGuard guard("the scan after the relaunch");
        while (!relaunched.unfinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_TRUE(relaunched.state().is<ScreenRecordingState::Idle>());
    EXPECT_TRUE(relaunched.showsStatus());
    EXPECT_EQ(relaunched.unfinished()->frameCount, frames);
    // A copy, because the start time and id are still needed for the path check after the run has
    // been finished and is no longer on offer.
    const TimelapseManifest manifest = *relaunched.unfinished();
    relaunched.finishUnfinishedTimelapse();
    {
        testing::HangGuard guard("finishing the killed run");
        while (relaunched.busy())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    const auto* saved = relaunched.state().as<ScreenRecordingState::Saved>();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->url.toLocalFile(), TimelapseStorage::outputPath(manifest.startedAt, manifest.id));
    // The last check is on disk: a run folder left behind could be offered again at the next
    // launch.
    EXPECT_TRUE(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

}  // namespace
}  // namespace quillmoor::timelapse_kill_test
