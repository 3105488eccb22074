/*
 * Checks the rules for timelapse files on disk: how frames are named and ordered, how thumbnails
 * are sized, how a movie gets its name, and which run a scan offers. The scan both reads and
 * deletes: it removes runs that are finished or empty, returns the newest of those that remain,
 * and leaves alone whatever it cannot tie to a run. The tests therefore build real folders in a
 * temporary home, call the scan once and then look at both its answer and the folders.
 */
#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include "app/controllers/recording/timelapse_storage.h"
#include "core/foundation/paths.h"
#include "core/foundation/uuid_text.h"
#include "recording_fixtures.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor::timelapse_storage_test {
namespace {

using State = TimelapseManifest::State;

// ASSERT_TRUE needs a function that returns void, and it leaves only this helper: the calling test
// is marked failed but carries on.
void touch(const QString& path, const QByteArray& bytes = "x") {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// The order follows the number, not the text. Sorted as text, 10.jpg would come before 2.jpg and
// 1000000.jpg before 999999.jpg. The ending must be lower-case, so 3.JPG is left out along with
// notes.txt.
TEST(TimelapseStorage, FramesComeInFrameNumberOrderAndOnlyJpgCounts) {
    testing::TempHome home;
    const QString folder = home.path() + QStringLiteral("/run");
    QDir().mkpath(folder);
    for (const char* name : {"2.jpg", "10.jpg", "1.jpg", "notes.txt", "3.JPG", "1000000.jpg", "999999.jpg"})
        touch(folder + u'/' + QString::fromLatin1(name));
    QStringList names;
    for (const QString& path : TimelapseStorage::frames(folder))
        names.append(QFileInfo(path).fileName());
    EXPECT_EQ(names, (QStringList{u"1.jpg"_s, u"2.jpg"_s, u"10.jpg"_s, u"999999.jpg"_s, u"1000000.jpg"_s}));
    EXPECT_TRUE(TimelapseStorage::frames(folder + QStringLiteral("/missing")).isEmpty());
    // Names are padded to six digits, but a longer number keeps all its digits. This is why frames
    // past 999999 need sorting by number.
    EXPECT_EQ(TimelapseStorage::frameName(1), QStringLiteral("000001.jpg"));
    EXPECT_EQ(TimelapseStorage::frameName(1234567), QStringLiteral("1234567.jpg"));
}

// The height is height * 64 / width, rounded to the nearest row. 3024x1964 gives 41.57 and so 42,
// 100x1 gives 0.64 and so 1, and 64x640 keeps its 640 rows: the width is fixed but the height has
// no cap here.
TEST(TimelapseStorage, ThumbnailsAre64WideGreyWithRoundedHeights) {
    const struct {
        int width, height, rows;
    } cases[] = {{1920, 1080, 36}, {3024, 1964, 42}, {100, 1, 1}, {64, 640, 640}};
    for (const auto& c : cases) {
        const auto thumbnail =
            TimelapseStorage::thumbnail(testing::solidFrame(c.width, c.height, QColor(255, 255, 255)));
        ASSERT_TRUE(thumbnail.has_value()) << c.width;
        EXPECT_EQ(thumbnail->width(), 64);
        EXPECT_EQ(thumbnail->height(), c.rows) << c.width << "x" << c.height;
        // One byte for each pixel and no padding between rows, so the pixel at x, y sits at y * 64
        // + x.
        EXPECT_EQ(thumbnail->pixels().size(), 64 * c.rows);
        // The cast keeps a signed byte from reading as -1 for white.
        EXPECT_EQ(quint8(thumbnail->pixels().at(0)), 255);
    }
}

TEST(TimelapseStorage, TheMovieNameUsesTheLocalStartTimeAndTheIdsFirstSixCharacters) {
    testing::TempHome home;
    const QUuid id = *uuidFromText(u"3F2A9C11-2222-4333-8444-555566667777");
    // The start is built from a local date and time, so the expected name holds in whatever time
    // zone the test runs.
    const double start = double(QDateTime(QDate(2026, 3, 2), QTime(9, 7, 5)).toSecsSinceEpoch());
    const QString path = TimelapseStorage::outputPath(start, id);
    EXPECT_EQ(path, paths::moviesDirectory() + QStringLiteral("/Quillmoor Timelapse 2026-03-02 09.07.05 3F2A9C.mp4"));
    // The same start and id must give the same path each time. Finishing a run after a crash
    // relies on this to find a movie that was already moved in.
    EXPECT_EQ(TimelapseStorage::outputPath(start, id), path);
}

TEST(TimelapseStorage, TheScanOffersTheNewestRunAndRemovesFinishedOnes) {
    testing::TempHome home;
    const QString root = TimelapseStorage::runsRoot();
    QDir().mkpath(paths::moviesDirectory());

    // Counted from the files on disk, not the manifest.
    const TimelapseManifest counted = testing::newManifest(1000, State::recording, 0);
    const QString countedFolder = testing::makeRun(root, counted, 3);
    const TimelapseManifest done = testing::newManifest(5000, State::done, 4);
    const QString doneFolder = testing::makeRun(root, done, 4);
    const TimelapseManifest empty = testing::newManifest(6000, State::recording, 0);
    const QString emptyFolder = testing::makeRun(root, empty, 0);
    TimelapseManifest compiled = testing::newManifest(7000, State::failed, 2);
    // The state says failed, but the movie it names exists in the videos folder, so the run counts
    // as finished and its folder is removed.
    compiled.outputName = QStringLiteral("already.mp4");
    const QString compiledFolder = testing::makeRun(root, compiled, 2);
    touch(paths::moviesDirectory() + QStringLiteral("/already.mp4"));
    // Left alone: no manifest, a broken one, and a folder that is not what its manifest says.
    const QString bare = root + QStringLiteral("/no-manifest");
    QDir().mkpath(bare);
    touch(bare + QStringLiteral("/000001.jpg"));
    // The folder name is a proper id, so the unreadable manifest is the only thing wrong with it.
    const QString broken = root + u'/' + uuidText(QUuid::createUuid());
    QDir().mkpath(broken);
    touch(broken + QStringLiteral("/manifest.json"), "{not json");
    // This run has the latest start and is marked done, so the scan would delete it if it went by
    // the manifest alone. The folder name no longer matches the id, which is what protects it.
    const TimelapseManifest elsewhere = testing::newManifest(9000, State::done, 1);
    const QString renamed = root + QStringLiteral("/renamed");
    QDir().rename(testing::makeRun(root, elsewhere, 1), renamed);

    const std::optional<TimelapseManifest> offered = TimelapseStorage::unfinished(root);
    ASSERT_TRUE(offered.has_value());
    EXPECT_EQ(offered->id, counted.id);
    EXPECT_EQ(offered->frameCount, 3);
    EXPECT_TRUE(QFileInfo::exists(countedFolder));
    for (const QString& gone : {doneFolder, emptyFolder, compiledFolder})
        EXPECT_FALSE(QFileInfo::exists(gone)) << gone.toStdString();
    for (const QString& kept : {bare, broken, renamed})
        EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();

    // A later run wins; the other stays on disk for a later launch.
    const TimelapseManifest later = testing::newManifest(2000, State::compiling, 1);
    // Its start of 2000 beats the 1000 of the run offered before, and a run that stopped while
    // compiling counts as unfinished too.
    testing::makeRun(root, later, 1);
    EXPECT_EQ(TimelapseStorage::unfinished(root)->id, later.id);
    EXPECT_TRUE(QFileInfo::exists(countedFolder));
}

TEST(TimelapseStorage, TheScanNeverFollowsALinkNorTakesAPathAsTheMovieName) {
    testing::TempHome home;
    const QString root = TimelapseStorage::runsRoot();
    QDir().mkpath(root);
    // A link named like a run that points at a finished run elsewhere: neither followed nor removed.
    const QString outside = home.path() + QStringLiteral("/outside");
    const TimelapseManifest target = testing::newManifest(100, State::done, 2);
    const QString targetFolder = testing::makeRun(outside, target, 2);
    // The link carries the right name for the run it points to, so a check of name against id
    // would pass. Only the fact that it is a link keeps the scan away.
    const QString link = TimelapseStorage::runFolder(root, target.id);
    ASSERT_TRUE(QFile::link(targetFolder, link));
    // A movie name that walks out of the videos folder is no movie of this run.
    TimelapseManifest walking = testing::newManifest(200, State::failed, 1);
    // The file this name leads to really is created below. If the scan simply joined the name to
    // the videos folder, it would find a movie, take the run as finished and delete it instead of
    // offering it.
    walking.outputName = QStringLiteral("../escape.mp4");
    testing::makeRun(root, walking, 1);
    QDir().mkpath(paths::moviesDirectory());
    touch(QFileInfo(paths::moviesDirectory()).absolutePath() + QStringLiteral("/escape.mp4"));

    const std::optional<TimelapseManifest> offered = TimelapseStorage::unfinished(root);
    ASSERT_TRUE(offered.has_value());
    EXPECT_EQ(offered->id, walking.id);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // The target is marked done, so following the link would have removed it. Both frames still
    // being there shows that the scan did not go through.
    EXPECT_EQ(TimelapseStorage::frames(targetFolder).size(), 2);
}

}  // namespace
}  // namespace quillmoor::timelapse_storage_test
