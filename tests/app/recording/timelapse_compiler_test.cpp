/*
 * Turns folders of numbered JPEG frames into movies and checks what is left on disk after a
 * success, a failure and an interrupted run. The tests work at two levels: compile takes a frame
 * list, a rate and an output path, while finish takes a manifest with its run folder, derives the
 * output path from the start time and id, and then settles the run. A settled run is either
 * removed or kept with its state set to failed. Each test makes its TempHome before asking for any
 * path, so runs and movies stay out of the real home.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include "app/controllers/recording/h264_movie_file.h"
#include "app/controllers/recording/timelapse_compiler.h"
#include "app/controllers/recording/timelapse_storage.h"
#include "core/foundation/paths.h"
#include "recording_fixtures.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor::timelapse_compiler_test {
namespace {

using State = TimelapseManifest::State;

// Writes frames numbered from 1 and returns their paths in that order, so frame n sits at index n
// - 1. The red value changes with n, which makes neighbouring frames differ, and the modulo keeps
// it within 0 to 255. A failed write marks the test as failed but its path is still returned.
QStringList writeFrames(const QString& folder, int count, QSize size) {
    QDir().mkpath(folder);
    QStringList frames;
    for (int n = 1; n <= count; ++n) {
        const QString path = folder + u'/' + TimelapseStorage::frameName(n);
        EXPECT_TRUE(TimelapseStorage::writeJPEG(
            testing::solidFrame(size.width(), size.height(), QColor(n * 5 % 256, 100, 200)), path));
        frames.append(path);
    }
    return frames;
}

TEST(TimelapseCompiler, FramesPlayAtTheRunsRateAndACorruptOneLeavesNoGap) {
    testing::TempHome home;
    const struct {
        int corrupt;  // frame number made unreadable, 0 for none
        double duration;
    } cases[] = {{0, 2.0}, {20, 47.0 / 24}};
    for (const auto& c : cases) {
        // Each case has its own folder and output name, because a movie left by the first case
        // would stand in the way of the second.
        const QString folder = home.path() + QStringLiteral("/frames-%1").arg(c.corrupt);
        const QStringList frames = writeFrames(folder, 48, QSize(160, 90));
        if (c.corrupt) {
            // The file is emptied and refilled rather than deleted: it stays in the frame list,
            // and only decoding it can show that it is no picture.
            QFile broken(frames.at(c.corrupt - 1));
            ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
            broken.write("not a jpeg");
        }
        const QString output = home.path() + QStringLiteral("/out-%1.mp4").arg(c.corrupt);
        const auto file = TimelapseCompiler::compile(frames, 24, output);
        ASSERT_TRUE(file.has_value()) << file.error().description().toStdString();
        EXPECT_NEAR(file->duration, c.duration, 0.01) << c.corrupt;
        const auto inspection = inspectMovie(output);
        ASSERT_TRUE(inspection.has_value());
        EXPECT_EQ(inspection->audioStreams, 0);
        EXPECT_FALSE(QFileInfo::exists(TimelapseCompiler::partialPath(output)));
    }
}

// The odd 1279x721 is rounded down to 1278x720, one pixel off each side. The second frame is
// 300x200, smaller and of another shape, yet the movie still ends at 1278x720: a later frame is
// fitted to the movie and never changes its size.
TEST(TimelapseCompiler, TheFirstReadableFrameSetsAnEvenSizeAndOthersAreStretched) {
    testing::TempHome home;
    const QString folder = home.path() + QStringLiteral("/odd");
    QStringList frames = writeFrames(folder, 1, QSize(1279, 721));
    frames += writeFrames(home.path() + QStringLiteral("/other"), 1, QSize(300, 200));
    const QString output = home.path() + QStringLiteral("/odd.mp4");
    const auto file = TimelapseCompiler::compile(frames, 24, output);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(inspectMovie(output)->size, QSize(1278, 720));
    EXPECT_EQ(inspectMovie(output)->lastFrame, QSize(1278, 720));
}

TEST(TimelapseCompiler, FinishingMovesTheMovieInAndRemovesTheRun) {
    testing::TempHome home;
    // The manifest claims no frames while five are on disk, as when a run ends before its count is
    // saved. The length of 5 / 24, about 0.208 seconds, shows that the files decide.
    const TimelapseManifest manifest = testing::newManifest(1000, State::recording, 0);
    const QString folder = testing::makeRun(TimelapseStorage::runsRoot(), manifest, 5);
    const auto file = TimelapseCompiler::finish(manifest, folder);
    ASSERT_TRUE(file.has_value()) << file.error().description().toStdString();
    EXPECT_EQ(file->path, TimelapseStorage::outputPath(manifest.startedAt, manifest.id));
    EXPECT_NEAR(file->duration, 5.0 / 24, 0.01);
    EXPECT_FALSE(QFileInfo::exists(folder));
    // Finishing it again finds no frames.
    EXPECT_EQ(TimelapseCompiler::finish(manifest, folder).error(), ScreenRecordingError::noFrames());
}

// Both runs give the same error but are settled differently. A run without frame files has nothing
// to keep, so its folder goes. A run whose files cannot be read still has files, so it stays on
// disk and is marked failed.
TEST(TimelapseCompiler, ARunWithoutFramesIsRemovedAndAllCorruptFramesFailTheRun) {
    testing::TempHome home;
    const TimelapseManifest empty = testing::newManifest(1000);
    const QString emptyFolder = testing::makeRun(TimelapseStorage::runsRoot(), empty, 0);
    EXPECT_EQ(TimelapseCompiler::finish(empty, emptyFolder).error(), ScreenRecordingError::noFrames());
    EXPECT_FALSE(QFileInfo::exists(emptyFolder));

    const TimelapseManifest corrupt = testing::newManifest(2000);
    const QString corruptFolder = testing::makeRun(TimelapseStorage::runsRoot(), corrupt, 2);
    for (const QString& frame : TimelapseStorage::frames(corruptFolder)) {
        QFile file(frame);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("broken");
    }
    EXPECT_EQ(TimelapseCompiler::finish(corrupt, corruptFolder).error(), ScreenRecordingError::noFrames());
    EXPECT_EQ(TimelapseStorage::read(corruptFolder)->state, State::failed);
    // Failed is not a final state: the scan still offers such a run, so it can be tried again or
    // dealt with by the user.
    EXPECT_EQ(TimelapseStorage::unfinished(TimelapseStorage::runsRoot())->id, corrupt.id);
}

// Frames wider than the encoder takes fail the compile after the movie file was made:
// no empty movie may stay beside the user's videos.
TEST(TimelapseCompiler, AFailedCompileLeavesNoPartialMovie) {
    testing::TempHome home;
    const QString folder = home.path() + u"/run"_s;
    const QStringList frames = writeFrames(folder, 2, QSize(20000, 2));
    const QString output = home.path() + u"/Videos/Quillmoor/wide.mp4"_s;
    // The output folder is made first, so that the compile fails because of the frame size and not
    // because of a missing directory.
    QDir().mkpath(QFileInfo(output).absolutePath());
    const auto file = TimelapseCompiler::compile(frames, 24, output);
    ASSERT_FALSE(file.has_value());
    EXPECT_FALSE(QFileInfo::exists(TimelapseCompiler::partialPath(output)));
    EXPECT_FALSE(QFileInfo::exists(output));
    // Listing the folder also catches a leftover under a name that neither of the two checks above
    // asks about.
    EXPECT_EQ(QDir(QFileInfo(output).absolutePath()).entryList(QDir::Files), QStringList());
}

// The name is taken by something that is not this run's movie. Finish must keep that file, leave
// its own movie under the partial name, mark the run failed and keep all three frames, so that
// nothing is lost on either side.
TEST(TimelapseCompiler, AnExistingFileUnderTheFinalNameIsKeptAndTheRunFails) {
    testing::TempHome home;
    const TimelapseManifest manifest = testing::newManifest(1000);
    const QString folder = testing::makeRun(TimelapseStorage::runsRoot(), manifest, 3);
    const QString output = TimelapseStorage::outputPath(manifest.startedAt, manifest.id);
    QDir().mkpath(QFileInfo(output).absolutePath());
    {
        QFile other(output);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("someone's file");
    }
    const auto result = TimelapseCompiler::finish(manifest, folder);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), ScreenRecordingError::Kind::system);
    QFile other(output);
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), QByteArray("someone's file"));
    EXPECT_TRUE(QFileInfo::exists(TimelapseCompiler::partialPath(output)));
    EXPECT_EQ(TimelapseStorage::read(folder)->state, State::failed);
    EXPECT_EQ(TimelapseStorage::frames(folder).size(), 3);
}

TEST(TimelapseCompiler, AMovieAlreadyUnderItsNameFromACrashMarksTheRunDone) {
    testing::TempHome home;
    // Compiling with three frames is what the manifest still says when the app ends between moving
    // the movie in and saving the next state.
    const TimelapseManifest manifest = testing::newManifest(1000, State::compiling, 3);
    const QString folder = testing::makeRun(TimelapseStorage::runsRoot(), manifest, 3);
    const QString output = TimelapseStorage::outputPath(manifest.startedAt, manifest.id);
    QDir().mkpath(QFileInfo(output).absolutePath());
    // The movie was moved in, then the app ended before noting "done".
    ASSERT_TRUE(TimelapseCompiler::compile(TimelapseStorage::frames(folder), 24, output).has_value());
    // Here the file under the final name is a real movie made from these frames, unlike the plain
    // text in the test above. Finish accepts it as the result and removes the run, just as after
    // an ordinary compile.
    const auto file = TimelapseCompiler::finish(manifest, folder);
    ASSERT_TRUE(file.has_value()) << file.error().description().toStdString();
    EXPECT_EQ(file->path, output);
    EXPECT_FALSE(QFileInfo::exists(folder));
}

}  // namespace
}  // namespace quillmoor::timelapse_compiler_test
