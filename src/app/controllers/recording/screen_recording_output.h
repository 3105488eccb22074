#pragma once

// The movie writer of a video recording: frames from the capture thread pass through a
// queue of three (a frame that finds it full is dropped) to the writer's own thread,
// which encodes them into "<name>.partial.mov". `finish` holds the last picture until
// the stop time, closes the movie, reads it back to check it plays at the expected size,
// and only then gives it its final name, never over an existing file. On any failure
// the partial file stays where it is.

#include <condition_variable>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <QtCore/QFuture>
#include <QtGui/QImage>

#include "core/recording/screen_recording_error.h"
#include "core/recording/screen_recording_state.h"

namespace quillmoor {

class H264MovieFile;

using ScreenRecordingResult = std::expected<ScreenRecordingFile, ScreenRecordingError>;

class ScreenRecordingOutput {
public:
    // Frames arrive at most this often; also the length of the repeated last frame.
    static constexpr int frameRate = 30;
    static constexpr int queueDepth = 3;
    static constexpr int keyFrameInterval = 60;
    static constexpr double fragmentSeconds = 10;

    // Called once on the writer's thread after the first frame was written.
    using FirstFrame = std::function<void()>;
    // Called at most once on the writer's thread with the first failure while capturing.
    using Failure = std::function<void(const ScreenRecordingError&)>;

    // The encoder is opened here; the file is created with the first frame.
    static std::expected<std::shared_ptr<ScreenRecordingOutput>, ScreenRecordingError> create(
        const QString& finalPath, ScreenRecordingDimensions dimensions, FirstFrame onFirstFrame, Failure onFailure);
    ~ScreenRecordingOutput();
    ScreenRecordingOutput(const ScreenRecordingOutput&) = delete;
    ScreenRecordingOutput& operator=(const ScreenRecordingOutput&) = delete;

    // `finalPath` with its extension replaced by "partial.mov".
    static QString partialPathFor(const QString& finalPath);
    const QString& partialPath() const { return m_partialPath; }
    const QString& finalPath() const { return m_finalPath; }
    ScreenRecordingDimensions dimensions() const { return m_dimensions; }

    // A complete frame (BGRA) at a stream time in seconds; any thread.
    void append(QImage frame, double time);
    // The capture ended with an error; any thread.
    void streamStopped(const ScreenRecordingError& error);
    // Closes the movie at `stopTime` (stream clock). Every call, also concurrent ones,
    // shares the one run and its result.
    QFuture<ScreenRecordingResult> finish(double stopTime);

private:
    enum class Phase : quint8 { capturing, finishing, finished };

    ScreenRecordingOutput(const QString& finalPath, ScreenRecordingDimensions dimensions, FirstFrame onFirstFrame,
                          Failure onFailure);
    void post(std::function<void()> job);
    void runJobs();
    void write(const QImage& frame, double time);
    void report(const ScreenRecordingError& error, bool acceptedWhileCapturing = false);
    ScreenRecordingResult finalize(double stopTime);

    const QString m_finalPath;
    const QString m_partialPath;
    const ScreenRecordingDimensions m_dimensions;
    const FirstFrame m_onFirstFrame;
    const Failure m_onFailure;

    // Shared between the callers' threads and the writer's thread.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    int m_queuedFrames = 0;
    bool m_quitting = false;
    Phase m_phase = Phase::capturing;
    std::optional<QFuture<ScreenRecordingResult>> m_finishing;

    // The writer's thread only.
    std::unique_ptr<H264MovieFile> m_file;
    std::optional<double> m_firstTime;
    double m_lastTime = 0;
    QImage m_lastFrame;
    std::optional<ScreenRecordingError> m_failure;

    std::thread m_thread;
};

}  // namespace quillmoor
