#pragma once

// One H.264 movie written with FFmpeg's libraries: BGRA images in, scaled and converted
// to 4:2:0 by libswscale, encoded by libx264 and muxed as QuickTime ("mov") or MPEG-4.
// Not thread-safe: one thread drives a file from start to end. Also reads a finished
// movie back to check it plays. The FFmpeg side lives in a library of its own that the
// first movie loads (see loadable_library.h).

#include <expected>
#include <memory>
#include <optional>

#include <QtCore/QSize>
#include <QtCore/QString>

#include "core/recording/screen_recording_error.h"

class QImage;

namespace quillmoor {

struct H264MovieSettings {
    QString path;                    // the file written (a partial name until checked)
    QString container;               // "mov" or "mp4"
    QSize size;                      // even sides, at least 2
    qint64 bitRate = 4'000'000;      // average, bits per second
    int frameRate = 30;              // the expected source rate
    int timescale = 600;             // units per second of the movie's time stamps
    int keyFrameInterval = 0;        // at most this many frames apart; 0 leaves the encoder's choice
    bool realTime = false;           // a faster preset, for frames arriving live
    double fragmentSeconds = 0;      // written in fragments of this length; 0 writes one piece
};

class H264MovieFile {
public:
    // Width × height × 3 bits per second, within 4,000,000 and 24,000,000.
    static qint64 bitRate(int width, int height);

    // Opens the encoder; nothing is written yet. Fails with "The video encoder is
    // unavailable." when libx264 (or the library holding FFmpeg) cannot be opened.
    static std::expected<std::unique_ptr<H264MovieFile>, ScreenRecordingError> create(H264MovieSettings settings);
    virtual ~H264MovieFile() = default;
    H264MovieFile(const H264MovieFile&) = delete;
    H264MovieFile& operator=(const H264MovieFile&) = delete;

    const H264MovieSettings& settings() const { return m_settings; }
    // Creates the file (never over an existing one) and writes the header.
    virtual std::expected<void, ScreenRecordingError> start() = 0;
    virtual bool started() const = 0;
    // One image at `seconds` of movie time; stretched to the movie's size. Times must
    // rise: a time that does not is refused.
    virtual std::expected<void, ScreenRecordingError> append(const QImage& image, double seconds) = 0;
    // Drains the encoder, ends the movie at `endSeconds` (at least one time unit after
    // the last image) and writes the index.
    virtual std::expected<void, ScreenRecordingError> finish(double endSeconds) = 0;
    // Stops without finishing; the file stays as far as it got.
    virtual void cancel() = 0;

protected:
    explicit H264MovieFile(H264MovieSettings settings) : m_settings(std::move(settings)) {}

    H264MovieSettings m_settings;
};

// What a finished movie holds, read back through libavformat and libavcodec.
struct MovieInspection {
    int videoStreams = 0;
    int audioStreams = 0;
    bool h264 = false;              // the first video stream's codec
    double duration = 0;            // seconds; 0 when unknown
    QSize size;                     // of the first video stream
    std::optional<QSize> lastFrame; // the size the last frame decoded at, none when it did not
};

std::expected<MovieInspection, QString> inspectMovie(const QString& path);

// What the movie library offers, through its entry point.
struct MovieCodecEntry {
    std::expected<std::unique_ptr<H264MovieFile>, ScreenRecordingError> (*create)(H264MovieSettings settings);
    std::expected<MovieInspection, QString> (*inspect)(const QString& path);
};
// The movie library and its entry point, which returns a `const MovieCodecEntry*`.
inline constexpr char kMovieCodecLibrary[] = "quillmoor_movie_codec";
inline constexpr char kMovieCodecEntry[] = "quillmoor_movie_codec_entry";

}  // namespace quillmoor
