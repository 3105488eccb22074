/*
 * Takes the ScreenRecordingController through whole recordings, with the display, the capture
 * stream and the clocks replaced by ones the test controls. For a video, start() brings up a
 * HandFedCapture through the environment, and feed() appends frames to the output it was given.
 * For a timelapse, frames are grabbed from the FakeScreen as the fake timers advance. Saving and
 * compiling run on other threads, so a test waits for a state with waitFor() before it checks
 * results. The files are real and lie under a temporary home, which lets the tests check what is
 * left on disk.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include "app/controllers/recording/screen_capture_stream.h"
#include "app/controllers/recording/screen_recording_controller.h"
#include "app/controllers/recording/screen_recording_output.h"
#include "app/controllers/recording/screen_recording_preferences.h"
#include "app/controllers/recording/timelapse_storage.h"
#include "core/foundation/paths.h"
#include "core/foundation/preferences.h"
#include "recording_fixtures.h"
#include "support/fake_timers.h"
#include "support/hang_guard.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor::screen_recording_controller_test {
namespace {

using State = ScreenRecordingState;

// A capture that delivers only the frames the test hands it.
class HandFedCapture final : public ScreenCaptureStream {
public:
    // Shares ownership of the output, so a test can still append a frame after the controller has
    // finished with the recording.
    explicit HandFedCapture(std::shared_ptr<ScreenRecordingOutput> output) : output(std::move(output)) {}
    // Just notes the call and does not block later frames, which lets a test deliver one that
    // arrives too late.
    void stop() override { stopped = true; }
    // Returns at once because there is no capture thread to join.
    void wait() override {}

    std::shared_ptr<ScreenRecordingOutput> output;
    // Atomic so that stop() may come from a different thread than the one that reads the flag.
    std::atomic<bool> stopped = false;
};

class ScreenRecordingControllerTest : public ::testing::Test {
protected:
    // The hooks capture `this` and read the members when they are called, so a test can change
    // streamTime or wayland after this constructor has run. The fixture has to outlive the
    // controllers built from it.
    ScreenRecordingControllerTest() {
        environment.grabber = screen;
        environment.timers = timers;
        // Time on the stream can move in two ways. Advancing the timers also fires whatever is
        // due, while changing streamTime moves the stream alone and leaves timeouts and the wall
        // clock where they are.
        environment.streamClock = [this] { return streamTime + timers->now(); };
        environment.wallClock = [this] { return 1'741'079'107.0 + timers->now(); };
        environment.captureRefused = [this] { return wayland; };
        // Keeps the capture the controller asked for, so that feed() can reach its output. A later
        // start replaces it, and the display area and grabber are ignored.
        environment.startStream = [this](std::shared_ptr<ScreenGrabber>, QRect,
                                         std::shared_ptr<ScreenRecordingOutput> output) {
            capture = std::make_shared<HandFedCapture>(std::move(output));
            return capture;
        };
        // Records the path instead of showing the file, so tests can check what would have been
        // revealed.
        environment.reveal = [this](const QString& path) { revealed.append(path); };
    }

    // Settling here runs what the constructor queued on this thread before the test takes its
    // first step. Runs that the scan at launch should find must be on disk before this is called.
    std::unique_ptr<ScreenRecordingController> make(bool diagnosticsOnly = false) {
        auto controller = std::make_unique<ScreenRecordingController>(defaults, diagnosticsOnly, environment);
        settle();
        return controller;
    }

    // Until `done` holds: the save and the compile run on other threads.
    template <typename Done>
    void waitFor(Done done) {
        // The loop below has no limit of its own; the guard is there for a condition that is not
        // met.
        testing::HangGuard guard("the recording to settle");
        while (!done()) {
            // This returns early when no events are pending, so the loop polls. That way it also
            // notices conditions that another thread changes without posting an event, such as the
            // screen's `holding` flag.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QCoreApplication::sendPostedEvents();
        }
    }
    // For work queued on this thread. It does not wait for the threads that save or compile, so a
    // test that needs their result must use waitFor().
    static void settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // The time is on the stream clock, which begins at 500: a frame at 500.5 comes half a second
    // in. The capture must have been brought up first, by a start and a settle(), because the
    // pointer is null until then.
    void feed(double time) { capture->output->append(testing::solidFrame(320, 200, QColor(200, 10, 10)), time); }

    testing::TempHome home;
    Preferences defaults = Preferences::inMemory();
    std::shared_ptr<testing::FakeScreen> screen = std::make_shared<testing::FakeScreen>();
    std::shared_ptr<FakeTimers> timers = std::make_shared<FakeTimers>();
    double streamTime = 500;
    bool wayland = false;
    std::shared_ptr<HandFedCapture> capture;
    QStringList revealed;
    ScreenRecordingEnvironment environment;
};

// Having no target display and having one that is not connected give the same failure, set before
// start() returns. The check comes before any output is prepared, so not even the movies folder is
// created, and there is no file to reveal.
TEST_F(ScreenRecordingControllerTest, WithoutTheDisplayHostingThePanelAStartFailsAndWritesNothing) {
    auto controller = make();
    const QString text =
        QStringLiteral("The display hosting Quillmoor is unavailable. Reconnect it before starting a recording.");
    controller->start();
    EXPECT_EQ(controller->state(), State::failed(text));
    controller->setTargetDisplay(99);  // not connected
    controller->start();
    EXPECT_EQ(controller->state(), State::failed(text));
    EXPECT_FALSE(QFileInfo::exists(paths::moviesDirectory()));
    controller->revealOutput();
    EXPECT_TRUE(revealed.isEmpty());
    EXPECT_TRUE(controller->showsStatus());
    controller->dismissResult();
    EXPECT_FALSE(controller->showsStatus());
}

TEST_F(ScreenRecordingControllerTest, AVideoIsRecordedFromItsFirstFrameAndSavedUnderItsFinalName) {
    auto controller = make();
    controller->setTargetDisplay(screen->display);
    controller->toggle();
    // The state changes inside toggle(), but the capture is brought up in a later pass of the
    // event loop, which is why settle() comes before the pointer is checked.
    EXPECT_EQ(controller->state(), State::starting());
    settle();
    ASSERT_TRUE(capture);
    EXPECT_EQ(controller->actionTitle(), QStringLiteral("Cancel starting"));
    // The recording begins with this frame and not with the start: it is stopped at 502.5, so the
    // duration is 502.5 - 500.5 = 2.0 s, not 2.5.
    feed(500.5);
    waitFor([&] { return controller->state().is<State::Recording>(); });
    // Moving the panel to another display leaves the recording running.
    controller->setTargetDisplay(12345);
    EXPECT_TRUE(controller->state().is<State::Recording>());
    streamTime = 502.5;
    controller->toggle();
    EXPECT_EQ(controller->state(), State::stopping());
    controller->toggle();  // nothing while saving
    EXPECT_EQ(controller->state(), State::stopping());
    waitFor([&] { return !controller->busy(); });
    // Null unless the state is Saved. The failure's message is printed in that case, since the
    // state alone would not tell why the save went wrong.
    const auto* saved = controller->state().as<State::Saved>();
    ASSERT_TRUE(saved) << controller->state().as<State::Failed>()->message.toStdString();
    EXPECT_NEAR(saved->duration, 2.0, 0.05);
    EXPECT_FALSE(saved->notice);
    const QString name = QFileInfo(saved->url.toLocalFile()).fileName();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^Quillmoor Screen Recording \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d [0-9A-F]{6}\.mov$)"))
                    .match(name)
                    .hasMatch())
        << name.toStdString();
    // Exactly one file may remain, under its final name. A partial file left beside it would fail
    // this comparison.
    EXPECT_EQ(QDir(paths::moviesDirectory()).entryList(QDir::Files), QStringList{name});
    EXPECT_TRUE(capture->stopped);
    controller->revealOutput();
    EXPECT_EQ(revealed, QStringList{saved->url.toLocalFile()});
}

TEST_F(ScreenRecordingControllerTest, NoFrameWithinTenSecondsFailsWithTheNoFramesText) {
    auto controller = make();
    controller->setTargetDisplay(screen->display);
    controller->start();
    settle();
    // 9.9 s is just inside the limit of ten; another 0.2 s makes 10.1 and crosses it.
    timers->advance(9.9);
    EXPECT_EQ(controller->state(), State::starting());
    timers->advance(0.2);
    waitFor([&] { return !controller->busy(); });
    const auto* failed = controller->state().as<State::Failed>();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->message,
              QStringLiteral("No screen frames arrived from the X server. Try again; if it keeps happening, log in to an X11 session."));
    // Missing frames are not reported as a permission problem, and with no frame written there is
    // no partial file to offer.
    EXPECT_FALSE(failed->needsPermission);
    EXPECT_FALSE(failed->recoveryURL);
    // A frame arriving after the stop changes nothing.
    feed(501);
    settle();
    EXPECT_TRUE(controller->state().is<State::Failed>());
}

// Our own windows are looked up when a recording starts and again every 0.2 s of the
// recording's clock while it is busy, never while the clock stands, and no more once idle.
TEST_F(ScreenRecordingControllerTest, OwnWindowsAreLookedUpOnTheRecordingsClockWhileBusy) {
    auto controller = make();
    controller->setTargetDisplay(screen->display);
    EXPECT_EQ(screen->ownWindowUpdates.load(), 0);
    controller->start();
    EXPECT_EQ(screen->ownWindowUpdates.load(), 1);
    settle();  // the capture is brought up, with its own look
    ASSERT_EQ(controller->state(), State::starting());
    // The count is taken after the capture's own lookup, so the checks below measure just the
    // repeats made by the timer.
    const int started = screen->ownWindowUpdates.load();
    settle();
    EXPECT_EQ(screen->ownWindowUpdates.load(), started) << "looked up again with the clock standing";
    // 0.199 s falls short of the 0.2 s period and the next 0.001 s completes it. Two more seconds
    // hold ten periods, giving 11 in total, so a single long advance must fire the timer once per
    // period and not once overall.
    timers->advance(0.199);
    EXPECT_EQ(screen->ownWindowUpdates.load(), started);
    timers->advance(0.001);
    EXPECT_EQ(screen->ownWindowUpdates.load(), started + 1);
    timers->advance(2);
    EXPECT_EQ(screen->ownWindowUpdates.load(), started + 11);
    controller->toggle();
    waitFor([&] { return !controller->busy(); });
    const int updates = screen->ownWindowUpdates.load();
    timers->advance(2);
    EXPECT_EQ(screen->ownWindowUpdates.load(), updates);
}

// A cancelled start is no failure: it ends idle with nothing to dismiss. In the first pass the
// toggle comes before the event loop has run, so the queued bring-up has to notice that it is no
// longer wanted.
TEST_F(ScreenRecordingControllerTest, CancellingBeforeAnyFrameEndsIdleWithNoResult) {
    auto controller = make();
    controller->setTargetDisplay(screen->display);
    // Before the start was brought up, and after.
    for (const bool broughtUp : {false, true}) {
        controller->start();
        if (broughtUp)
            settle();
        controller->toggle();
        waitFor([&] { return !controller->busy(); });
        EXPECT_EQ(controller->state(), State::idle()) << broughtUp;
        EXPECT_FALSE(controller->showsStatus());
    }
    EXPECT_TRUE(QDir(paths::moviesDirectory()).entryList(QDir::Files).isEmpty());
}

TEST_F(ScreenRecordingControllerTest, TheRecordedDisplayGoingAwayStopsAndSavesWithItsNote) {
    auto controller = make();
    controller->setTargetDisplay(screen->display);
    controller->start();
    settle();
    feed(500.2);
    waitFor([&] { return controller->state().is<State::Recording>(); });
    // The display has to be gone before the target is cleared. While the recorded display is still
    // connected, a change of target leaves the recording running, as the first video test shows.
    screen->disconnect();
    // Gives the video some length: the frame came at 500.2, so 0.8 s have passed by the stop.
    streamTime = 501;
    controller->setTargetDisplay(std::nullopt);
    waitFor([&] { return !controller->busy(); });
    const auto* saved = controller->state().as<State::Saved>();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->notice,
              QStringLiteral("The recorded display disconnected. Your captured video has been saved."));
}

TEST_F(ScreenRecordingControllerTest, UnderWaylandAStartFailsWithTheX11SessionText) {
    wayland = true;
    auto controller = make();
    controller->setTargetDisplay(screen->display);
    // Both the video and the timelapse path must refuse in the same way. The second pass starts
    // from the failed state of the first, so a failure does not block a new start.
    for (const ScreenRecordingMode mode : kScreenRecordingModes) {
        controller->preferences().setMode(mode);
        controller->start();
        settle();
        waitFor([&] { return !controller->busy(); });
        EXPECT_EQ(controller->state(),
                  State::failed(QStringLiteral("Screen recording needs an X11 session. Log in to one, then try again."),
                                std::nullopt, false))
            << int(mode);
        controller->openPermissionSettings();
    }
}

TEST_F(ScreenRecordingControllerTest, TitlesFollowTheModeOnlyWhileIdle) {
    auto controller = make();
    EXPECT_EQ(controller->actionTitle(), QStringLiteral("Record screen"));
    controller->preferences().setMode(ScreenRecordingMode::timelapse);
    EXPECT_EQ(controller->actionTitle(), QStringLiteral("Record timelapse"));
    // The mode is still timelapse here, yet the title describes stopping: once a recording runs,
    // its state decides and not the preference.
    controller->setState(State::recording(1));
    EXPECT_EQ(controller->actionTitle(), QStringLiteral("Stop recording"));
    // Dismissing is for finished results. While a recording runs it must change nothing, or the
    // user would lose sight of a recording that goes on.
    controller->dismissResult();
    EXPECT_TRUE(controller->state().is<State::Recording>());
}

TEST_F(ScreenRecordingControllerTest, TheQuitWaitsForTheSave) {
    auto controller = make();
    controller->setTargetDisplay(screen->display);
    controller->start();
    settle();
    feed(500.1);
    waitFor([&] { return controller->state().is<State::Recording>(); });
    bool quit = false;
    streamTime = 501;
    // The callback may run just after the result is in place, since the program can end right
    // there. The state is therefore checked inside it, and the check after the call shows that it
    // did not run early.
    controller->stopAndWait([&] {
        quit = true;
        EXPECT_TRUE(controller->state().is<State::Saved>());
    });
    EXPECT_FALSE(quit);
    waitFor([&] { return quit; });
    bool again = false;
    // With nothing being recorded or saved, the callback runs before stopAndWait() returns, so
    // there is no waitFor() here. A caller must be ready for both cases.
    controller->stopAndWait([&] { again = true; });
    EXPECT_TRUE(again);  // nothing to wait for
}

TEST_F(ScreenRecordingControllerTest, ATimelapseKeepsFramesAndCompilesThemOnStop) {
    defaults.setValue("screenRecordingMode", QStringLiteral("timelapse"));
    // With idle-frame skipping off, a frame cannot be dropped for looking like the one before,
    // which makes the counts below exact.
    defaults.setValue("timelapseIdleFrames", QStringLiteral("off"));
    auto controller = make();
    controller->setTargetDisplay(screen->display);
    controller->start();
    EXPECT_EQ(controller->state(), State::starting());
    ASSERT_TRUE(controller->timelapse());
    EXPECT_EQ(controller->timelapse()->keptFrames, 0);
    waitFor([&] { return controller->state().is<State::Recording>(); });
    // The first frame is taken at the start and not after the first interval, so the count is 1
    // before the timers have moved.
    EXPECT_EQ(controller->timelapse()->keptFrames, 1);
    for (int n = 2; n <= 4; ++n) {
        // One default interval of 2 s per frame. The wait after it matters because the grab runs
        // on another thread; advancing again too soon could reach the next interval with the last
        // frame still under way.
        timers->advance(2);
        waitFor([&] { return controller->timelapse()->keptFrames == n; });
    }
    controller->stop();
    // The progress must outlive the stop, because the card uses it to tell making a timelapse from
    // saving a video. It is cleared once the movie is done.
    EXPECT_TRUE(controller->timelapse().has_value());
    waitFor([&] { return !controller->busy(); });
    const auto* saved = controller->state().as<State::Saved>();
    ASSERT_TRUE(saved) << controller->state().as<State::Failed>()->message.toStdString();
    EXPECT_TRUE(saved->url.toLocalFile().endsWith(QStringLiteral(".mp4")));
    // Four frames at 24 per second last about 0.167 s. One frame more or less shifts that by 0.042
    // s, well beyond the tolerance of 0.01.
    EXPECT_NEAR(saved->duration, 4.0 / 24, 0.01);
    EXPECT_FALSE(controller->timelapse());
    EXPECT_TRUE(QDir(TimelapseStorage::runsRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

// A capture in flight when the user stops is kept in the movie, so the card counts it too.
TEST_F(ScreenRecordingControllerTest, ACaptureInFlightAtStopIsCountedLikeTheMovieHoldsIt) {
    defaults.setValue("screenRecordingMode", QStringLiteral("timelapse"));
    defaults.setValue("timelapseIdleFrames", QStringLiteral("off"));
    auto controller = make();
    controller->setTargetDisplay(screen->display);
    // The progress is gone by the time the controller is no longer busy, so the highest count seen
    // on the way is kept here.
    qint64 shown = 0;
    QObject::connect(controller.get(), &ScreenRecordingController::stateChanged, controller.get(), [&] {
        if (controller->timelapse())
            shown = std::max(shown, controller->timelapse()->keptFrames);
    });
    controller->start();
    waitFor([&] { return controller->state().is<State::Recording>(); });
    // Holding makes the next grab block inside the screen. Once `holding` is true the second
    // capture has begun but has no frame yet, which is the moment the stop has to meet.
    screen->setHold(true);
    timers->advance(2);
    waitFor([&] { return screen->holding.load(); });
    controller->stop();
    EXPECT_EQ(controller->state(), State::stopping());
    // Released after the stop, so the second frame arrives while the controller is already
    // stopping. It must end up both in the movie, 2 / 24 s long, and in the count the card was
    // shown.
    screen->setHold(false);
    waitFor([&] { return !controller->busy(); });
    const auto* saved = controller->state().as<State::Saved>();
    ASSERT_TRUE(saved);
    EXPECT_NEAR(saved->duration, 2.0 / 24, 0.01);
    EXPECT_EQ(shown, 2);
}

// The scan for unfinished runs, at launch or after a run, must leave a starting run be:
// its folder has a manifest and no frame yet, like a run that never kept one.
TEST_F(ScreenRecordingControllerTest, TheUnfinishedScanLeavesARunThatIsStarting) {
    defaults.setValue("screenRecordingMode", QStringLiteral("timelapse"));
    defaults.setValue("timelapseIdleFrames", QStringLiteral("off"));
    auto controller = make();
    controller->setTargetDisplay(screen->display);
    // Set before the start so that the very first grab blocks. The run then stays in the short
    // stage where its folder exists and no frame has been kept.
    screen->setHold(true);
    controller->start();
    waitFor([&] { return screen->holding.load(); });
    const QStringList runs = QDir(TimelapseStorage::runsRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_FALSE(TimelapseStorage::unfinished(TimelapseStorage::runsRoot()).has_value());
    // Not offering the run is not enough: removing its folder as an empty leftover would take it
    // away from the capture that is about to write there. The recording is finished afterwards to
    // show that it still can be.
    EXPECT_TRUE(QFileInfo::exists(TimelapseStorage::runsRoot() + u'/' + runs.front()));
    screen->setHold(false);
    waitFor([&] { return controller->state().is<State::Recording>(); });
    controller->stop();
    waitFor([&] { return !controller->busy(); });
    EXPECT_TRUE(controller->state().is<State::Saved>());
}

TEST_F(ScreenRecordingControllerTest, ATimelapseStoppedBeforeItsFirstFrameLeavesNothing) {
    defaults.setValue("screenRecordingMode", QStringLiteral("timelapse"));
    auto controller = make();
    controller->setTargetDisplay(screen->display);
    controller->start();
    // Stopped with no pass of the event loop in between. The folder that belongs to the run must
    // be gone at the end, or a later scan would come across it.
    controller->stop();
    waitFor([&] { return !controller->busy(); });
    EXPECT_EQ(controller->state(), State::idle());
    EXPECT_TRUE(QDir(TimelapseStorage::runsRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(ScreenRecordingControllerTest, AnUnfinishedRunIsOfferedAndFinished) {
    // The manifest says 0 frames while three are put in the folder, and the offer must say 3: a
    // run that was cut short is counted by its frames, not by what its manifest last recorded.
    const TimelapseManifest manifest = testing::newManifest(1000, TimelapseManifest::State::recording, 0);
    const QString folder = testing::makeRun(TimelapseStorage::runsRoot(), manifest, 3);
    auto controller = make();
    waitFor([&] { return controller->unfinished().has_value(); });
    EXPECT_EQ(controller->unfinished()->frameCount, 3);
    EXPECT_TRUE(controller->showsStatus());
    // "Not now" hides the offer and keeps the run.
    controller->setUnfinished(std::nullopt);
    EXPECT_FALSE(controller->showsStatus());
    EXPECT_TRUE(QFileInfo::exists(folder));
    // The offer was cleared in the controller alone and the run was not marked, so a new scan
    // brings it up again.
    controller->scanForUnfinished();
    waitFor([&] { return controller->unfinished().has_value(); });
    // Goes straight to stopping, since there is nothing left to capture. The progress takes its
    // plan from the run, so the card reads the same as after an ordinary stop.
    controller->finishUnfinishedTimelapse();
    EXPECT_EQ(controller->state(), State::stopping());
    EXPECT_EQ(controller->timelapse(), (TimelapseProgress{TimelapsePlan(2, 24), 3}));
    waitFor([&] { return !controller->busy(); });
    const auto* saved = controller->state().as<State::Saved>();
    ASSERT_TRUE(saved);
    // The name comes from the run's own start time and id, not from the moment it was finished.
    EXPECT_EQ(saved->url.toLocalFile(), TimelapseStorage::outputPath(manifest.startedAt, manifest.id));
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// The display is valid and an unfinished run lies on disk, so the flag alone keeps the controller
// idle. A start is ignored silently and does not turn into a failure.
TEST_F(ScreenRecordingControllerTest, ASelfCheckControllerNeitherStartsNorScans) {
    testing::makeRun(TimelapseStorage::runsRoot(), testing::newManifest(1000, TimelapseManifest::State::recording, 0),
                     2);
    auto controller = make(true);
    controller->setTargetDisplay(screen->display);
    controller->start();
    settle();
    EXPECT_EQ(controller->state(), State::idle());
    EXPECT_FALSE(controller->unfinished());
}

TEST(ScreenRecordingSelfChecks, StartingCancellationAndTheStillFrameBothPass) {
    testing::TempHome home;
    QTemporaryDir folder;
    // The outer optional tells whether the callback has come, the inner expected whether the check
    // passed. That is why the text below takes two dereferences.
    std::optional<std::expected<QString, QString>> result;
    ScreenRecordingController::checkStartingCancellation(folder.path(), [&](std::expected<QString, QString> r) {
        result = std::move(r);
    });
    {
        testing::HangGuard guard("the starting-cancellation check");
        while (!result)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_TRUE(result->has_value()) << result->error().toStdString();
    EXPECT_EQ(**result, QStringLiteral("Allocated writers with no frames: Cancel Starting ends idle; a real "
                                       "first-frame timeout retains its failure. No capture or permission request."));
    // Unlike the check above, this one returns its result directly, so there is no event loop to
    // run for it.
    const auto still = ScreenRecordingController::checkStillFrame(folder.path());
    ASSERT_TRUE(still.has_value()) << still.error().toStdString();
}

}  // namespace
}  // namespace quillmoor::screen_recording_controller_test
