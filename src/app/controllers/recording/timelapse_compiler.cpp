/*
 * Encodes the saved JPEG frames of a run into one movie and settles the folder they came from.
 * `finish` looks at the manifest and the disk and then drops an empty run, adopts a movie that an
 * earlier attempt already put in place, or calls `compile`. `compile` works under a partial name
 * and renames the movie only after inspecting it. The manifest is written before the encoding and
 * again after it, so the state on disk shows how far a run got.
 */
#include "app/controllers/recording/timelapse_compiler.h"

#include <cmath>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtGui/QImageReader>

#include "app/controllers/recording/h264_movie_file.h"
#include "app/controllers/recording/timelapse_storage.h"
#include "core/foundation/private_files.h"

namespace quillmoor::TimelapseCompiler {

namespace {

QImage readTimelapseFrame(const QString& path) {
    QImageReader reader(path, "jpg");
    // Orientation tags are ignored, so width and height are those of the stored pixels. An
    // unreadable file gives a null image, which the callers test for.
    reader.setAutoTransform(false);
    return reader.read();
}

// Plays: one video stream, no audio, a positive length, and a last frame that decodes.
std::optional<double> verifiedTimelapseDuration(const QString& path) {
    const auto inspection = inspectMovie(path);
    if (!inspection || inspection->videoStreams != 1 || inspection->audioStreams != 0 ||
        !std::isfinite(inspection->duration) || inspection->duration <= 0 || !inspection->lastFrame)
        return std::nullopt;
    return inspection->duration;
}

}  // namespace

QString partialPath(const QString& outputPath) {
    // The match is case-sensitive: "a.MP4" becomes "a.MP4.partial.mp4".
    const QString suffix = QStringLiteral(".mp4");
    const QString base = outputPath.endsWith(suffix) ? outputPath.chopped(suffix.size()) : outputPath;
    return base + QStringLiteral(".partial.mp4");
}

std::expected<ScreenRecordingFile, ScreenRecordingError> compile(const QStringList& frames, qint64 framesPerSecond,
                                                                 const QString& outputPath) {
    // The rate is a divisor for the time stamps below, so zero must not get past this point.
    if (frames.isEmpty() || framesPerSecond <= 0)
        return std::unexpected(ScreenRecordingError::noFrames());
    QSize size;
    for (const QString& frame : frames) {
        const QImage image = readTimelapseFrame(frame);
        if (!image.isNull()) {
            // The first readable frame sets the movie size, rounded down to even sides as H.264
            // encoders commonly need: 1365 × 767 becomes 1364 × 766, and a side of 1 becomes 2.
            size = QSize(std::max(2, image.width() / 2 * 2), std::max(2, image.height() / 2 * 2));
            break;
        }
    }
    // A default QSize is -1 × -1, so it is still invalid when no frame could be read.
    if (!size.isValid())
        return std::unexpected(ScreenRecordingError::noFrames());
    const QString partial = partialPath(outputPath);
    // This also removes a verified movie kept after an earlier failed move; the new attempt
    // encodes it again.
    PrivateFiles::remove(partial);
    // A compile that fails leaves no broken movie behind in the Videos folder (the frames
    // stay in the run's folder for another try); a verified movie that cannot take its
    // name is kept.
    struct PartialCleanup {
        // Refers to `partial`, which is declared earlier and therefore outlives this object.
        const QString& path;
        bool kept = false;
        // `file` is declared later than `cleanup`, so it is destroyed before the path is removed.
        ~PartialCleanup() {
            if (!kept)
                PrivateFiles::remove(path);
        }
    } cleanup{partial};
    H264MovieSettings settings;
    settings.path = partial;
    settings.container = QStringLiteral("mp4");
    settings.size = size;
    settings.bitRate = H264MovieFile::bitRate(size.width(), size.height());
    settings.frameRate = int(framesPerSecond);
    // One tick per frame, so every time stamp below falls on a whole tick.
    settings.timescale = int(framesPerSecond);
    auto file = H264MovieFile::create(settings);
    if (!file)
        return std::unexpected(file.error());
    if (auto started = (*file)->start(); !started)
        return std::unexpected(started.error());
    // Counts written frames, not list positions. With three files at 10 frames a second and the
    // second unreadable, the stamps are 0 and 0.1 and the movie ends at 0.2.
    qint64 appended = 0;
    for (const QString& frame : frames) {
        const QImage image = readTimelapseFrame(frame);
        if (image.isNull())
            continue;
        if (auto added = (*file)->append(image, double(appended) / double(framesPerSecond)); !added) {
            (*file)->cancel();
            return std::unexpected(added.error());
        }
        ++appended;
    }
    if (auto finished = (*file)->finish(double(appended) / double(framesPerSecond)); !finished)
        return std::unexpected(finished.error().kind() == ScreenRecordingError::Kind::encoder
                                   ? finished.error()
                                   : ScreenRecordingError::invalidOutput());
    const std::optional<double> duration = verifiedTimelapseDuration(partial);
    if (!duration)
        return std::unexpected(ScreenRecordingError::invalidOutput());
    // Must come before the move, or a failed move would delete the verified movie.
    cleanup.kept = true;
    if (!PrivateFiles::moveWithoutReplacing(partial, outputPath)) {
        // Copied at once, because building the message could change errno.
        const int error = errno;
        return std::unexpected(ScreenRecordingError::system(
            QStringLiteral("The timelapse could not be moved to %1: %2").arg(outputPath, qt_error_string(error))));
    }
    return ScreenRecordingFile{outputPath, *duration};
}

std::expected<ScreenRecordingFile, ScreenRecordingError> finish(TimelapseManifest manifest, const QString& folder) {
    // The recorder saves its count only now and then, so the folder can be ahead after a crash: 40
    // in the manifest and 47 files give 47.
    manifest.frameCount = std::max(manifest.frameCount, qint64(TimelapseStorage::frames(folder).size()));
    if (manifest.frameCount == 0) {
        QDir(folder).removeRecursively();
        return std::unexpected(ScreenRecordingError::noFrames());
    }
    // Built from the run's own start time and id, which lets a later attempt look for the movie of
    // an earlier one.
    const QString output = TimelapseStorage::outputPath(manifest.startedAt, manifest.id);
    const QString outputName = QFileInfo(output).fileName();
    const auto done = [&](const ScreenRecordingFile& file) {
        // The state is written before the folder goes, so a removal cut short leaves a run marked
        // done.
        manifest.move(TimelapseManifest::State::done, outputName);
        (void)TimelapseStorage::write(manifest, folder);
        QDir(folder).removeRecursively();
        return file;
    };
    const auto failed = [&](const ScreenRecordingError& error) {
        // The folder stays, as its frames are needed for another attempt.
        manifest.move(TimelapseManifest::State::failed);
        (void)TimelapseStorage::write(manifest, folder);
        return std::unexpected(error);
    };
    // A crash between the move and the note "done" left this run's verified movie under
    // its final name: that run is finished, not failed for ever.
    if (QFileInfo(output).isFile()) {
        if (const std::optional<double> duration = verifiedTimelapseDuration(output))
            return done(ScreenRecordingFile{output, *duration});
    }
    // Noted before the encoding starts, so a run interrupted during it is found in this state.
    manifest.move(TimelapseManifest::State::compiling);
    (void)TimelapseStorage::write(manifest, folder);
    if (!PrivateFiles::makePrivateFolder(QFileInfo(output).absolutePath()))
        return failed(ScreenRecordingError::system(
            QStringLiteral("The folder %1 could not be created: %2").arg(QFileInfo(output).absolutePath(),
                                                                         qt_error_string(errno))));
    // Encodes the files found on disk; the manifest's count plays no part here. If the count was
    // above zero but the files are gone, `compile` reports no frames and the run is marked failed.
    auto compiled = compile(TimelapseStorage::frames(folder), manifest.framesPerSecond, output);
    if (!compiled)
        return failed(compiled.error());
    return done(*compiled);
}

}  // namespace quillmoor::TimelapseCompiler
