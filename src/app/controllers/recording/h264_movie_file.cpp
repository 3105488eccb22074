/*
 * Forwards movie writing and inspection to a separately loaded library through its table of two
 * functions, and turns a missing table into an ordinary error.
 */
#include "app/controllers/recording/h264_movie_file.h"

#include <algorithm>

#include "app/platform/loadable_library.h"

namespace quillmoor {

namespace {

// Looked up once, on first use; a null result is kept too, so a failed load is not tried again.
const MovieCodecEntry* movieCodec() {
    static const MovieCodecEntry* const entry =
        LoadableLibrary::call<const MovieCodecEntry*>(kMovieCodecLibrary, kMovieCodecEntry);
    return entry;
}

}  // namespace

// 1920 × 1080 gives 6,220,800; 640 × 480 gives 921,600 and is raised to 4,000,000.
qint64 H264MovieFile::bitRate(int width, int height) {
    const qint64 wanted = qint64(width) * qint64(height) * 3;
    return std::clamp<qint64>(wanted, 4'000'000, 24'000'000);
}

std::expected<std::unique_ptr<H264MovieFile>, ScreenRecordingError> H264MovieFile::create(H264MovieSettings settings) {
    const MovieCodecEntry* codec = movieCodec();
    if (!codec)
        return std::unexpected(ScreenRecordingError::encoder(QStringLiteral("The video encoder is unavailable.")));
    return codec->create(std::move(settings));
}

std::expected<MovieInspection, QString> inspectMovie(const QString& path) {
    const MovieCodecEntry* codec = movieCodec();
    if (!codec)
        return std::unexpected(QStringLiteral("The video library could not be loaded."));
    return codec->inspect(path);
}

}  // namespace quillmoor
