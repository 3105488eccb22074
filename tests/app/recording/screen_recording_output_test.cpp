/*
 * Feeds plain grey frames with hand-picked timestamps to a recording output and checks the movie,
 * the error and the files that result. Each test appends frames, calls finish with a stop time on
 * the same clock, and waits on the returned future, which holds either a path and duration or a
 * ScreenRecordingError. The movie is written under a partial name beside the final one and takes
 * the final name only when it is complete. First frames and stream failures come back through
 * callbacks that count into atomics, so the counts can be read whatever thread the callbacks run
 * on.
 */
#include <atomic>

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include "app/controllers/recording/h264_movie_file.h"
#include "app/controllers/recording/screen_recording_output.h"
#include "support/hang_guard.h"

namespace quillmoor::screen_recording_output_test {
namespace {

QImage greyFrame(int width, int height, int grey = 128) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(grey, grey, grey));
    return image;
}

// The callbacks keep the counters as raw pointers, so a counter must outlive the output; the tests
// declare it first for that reason. A null counter means the test does not care about that
// callback. The size must be one that fromPixels accepts, since its result is dereferenced
// unchecked.
std::shared_ptr<ScreenRecordingOutput> makeOutput(const QString& path, int width, int height,
                                                  std::atomic<int>* firstFrames = nullptr,
                                                  std::atomic<int>* failures = nullptr) {
    auto output = ScreenRecordingOutput::create(
        path, *ScreenRecordingDimensions::fromPixels(width, height),
        [firstFrames] {
            if (firstFrames)
                ++*firstFrames;
        },
        [failures](const ScreenRecordingError&) {
            if (failures)
                ++*failures;
        });
    EXPECT_TRUE(output.has_value());
    return output ? *output : nullptr;
}

// waitForFinished has no time limit of its own, so the guard is set up before it and covers the
// whole wait.
ScreenRecordingResult await(QFuture<ScreenRecordingResult> future) {
    testing::HangGuard guard("the movie writer's finish");
    future.waitForFinished();
    return future.result();
}

// The expected numbers fit three bits per pixel, clamped to 4,000,000 and 24,000,000. 1280x720
// would give 2,764,800 and is raised to the floor, 3840x2160 would give 24,883,200 and is cut to
// the ceiling, and the other two fall between: 1920 * 1080 * 3 = 6,220,800.
TEST(ScreenRecordingOutput, BitRateFollowsTheAreaWithinItsFloorAndCeiling) {
    const struct {
        int width, height;
        qint64 bits;
    } cases[] = {{1280, 720, 4'000'000}, {1920, 1080, 6'220'800}, {3840, 2160, 24'000'000}, {2560, 1662, 12'764'160}};
    for (const auto& c : cases)
        EXPECT_EQ(H264MovieFile::bitRate(c.width, c.height), c.bits) << c.width << "x" << c.height;
}

TEST(ScreenRecordingOutput, OneFrameHeldUntilTheStopMakesAVerifiedMovieOfThatLength) {
    QTemporaryDir dir;
    const QString finalPath = dir.filePath(QStringLiteral("still.mov"));
    std::atomic<int> firstFrames = 0;
    auto output = makeOutput(finalPath, 640, 360, &firstFrames);
    EXPECT_EQ(output->partialPath(), dir.filePath(QStringLiteral("still.partial.mov")));
    // The only frame comes at 100.0 and the stop at 102.4, so the movie must hold that picture for
    // 2.4 seconds. Times count from the first frame, not from zero.
    output->append(greyFrame(640, 360), 100.0);
    // Two finishes at once share one run and one result.
    auto first = output->finish(102.4);
    auto second = output->finish(102.4);
    const ScreenRecordingResult a = await(first);
    const ScreenRecordingResult b = await(second);
    ASSERT_TRUE(a.has_value()) << a.error().description().toStdString();
    EXPECT_EQ(a, b);
    EXPECT_EQ(firstFrames.load(), 1);
    EXPECT_EQ(a->path, finalPath);
    EXPECT_NEAR(a->duration, 2.4, 0.05);
    // The partial name must be gone after a success: the movie was moved to its final name, not
    // copied.
    EXPECT_FALSE(QFile::exists(output->partialPath()));
    const auto inspection = inspectMovie(finalPath);
    ASSERT_TRUE(inspection.has_value());
    EXPECT_EQ(inspection->videoStreams, 1);
    EXPECT_EQ(inspection->audioStreams, 0);
    EXPECT_EQ(inspection->size, QSize(640, 360));
    EXPECT_EQ(inspection->lastFrame, QSize(640, 360));
}

// The frames lie at 10.0, 10.1 and 10.2, but the stop says 10.05. Ending there would cut off
// frames already taken, so the movie ends one thirtieth of a second after the last one: 0.2 +
// 0.033 = 0.233 seconds.
TEST(ScreenRecordingOutput, AStopBeforeTheLastFrameEndsOneFrameAfterIt) {
    QTemporaryDir dir;
    auto output = makeOutput(dir.filePath(QStringLiteral("short.mov")), 320, 240);
    // Three frames: the queue's depth, so none is dropped.
    for (int n = 0; n < 3; ++n)
        output->append(greyFrame(320, 240, 40 * n), 10.0 + n * 0.1);
    const ScreenRecordingResult result = await(output->finish(10.05));
    ASSERT_TRUE(result.has_value());
    EXPECT_NEAR(result->duration, 0.2 + 1.0 / 30, 0.02);
}

// Without a first frame the stop time has nothing to count from, so finish reports noFrames. The
// folder must be empty, with neither a final nor a partial file in it.
TEST(ScreenRecordingOutput, NoFrameGivesNoFramesAndNoFile) {
    QTemporaryDir dir;
    auto output = makeOutput(dir.filePath(QStringLiteral("empty.mov")), 640, 360);
    const ScreenRecordingResult result = await(output->finish(5));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), ScreenRecordingError::noFrames());
    EXPECT_EQ(result.error().description(),
              QStringLiteral("No screen frames arrived from the X server. Try again; if it keeps happening, log in to an X11 session."));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST(ScreenRecordingOutput, AnExistingFinalNameIsNeverReplacedAndThePartialStays) {
    QTemporaryDir dir;
    const QString finalPath = dir.filePath(QStringLiteral("taken.mov"));
    {
        // The inner scope closes the file, so its bytes are on disk before the output starts and
        // can be compared at the end.
        QFile taken(finalPath);
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        taken.write("someone else's movie");
    }
    auto output = makeOutput(finalPath, 640, 360);
    output->append(greyFrame(640, 360), 1.0);
    const ScreenRecordingResult result = await(output->finish(2.0));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), ScreenRecordingError::Kind::system);
    QFile taken(finalPath);
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), QByteArray("someone else's movie"));
    EXPECT_TRUE(QFile::exists(output->partialPath()));
    // The partial movie opens and passes inspection, so only the move to the taken name failed and
    // the recording itself is not lost.
    EXPECT_TRUE(inspectMovie(output->partialPath()).has_value());
}

TEST(ScreenRecordingOutput, AStreamErrorIsReportedOnceAndTheMovieStillFinishes) {
    QTemporaryDir dir;
    std::atomic<int> failures = 0;
    auto output = makeOutput(dir.filePath(QStringLiteral("broken.mov")), 320, 240, nullptr, &failures);
    output->append(greyFrame(320, 240), 1.0);
    output->streamStopped(ScreenRecordingError::system(QStringLiteral("The X server went away.")));
    output->streamStopped(ScreenRecordingError::system(QStringLiteral("Again.")));
    // The stop time still sets the length after a stream error: the frame at 1.0 is held until
    // 2.0, which gives one second. The earlier error went to the failure callback and does not
    // turn this result into a failure.
    const ScreenRecordingResult result = await(output->finish(2.0));
    EXPECT_EQ(failures.load(), 1);
    ASSERT_TRUE(result.has_value());
    EXPECT_NEAR(result->duration, 1.0, 0.05);
}

}  // namespace
}  // namespace quillmoor::screen_recording_output_test
