/*
 * Feeds captured frames to a movie encoder from one worker thread that runs queued jobs in order.
 * Callers on other threads touch only the phase, the frame count and the job queue, under the
 * mutex; the encoder, the time stamps and the kept failure belong to the worker's jobs and need no
 * lock. Frames, a stream error and the closing step share that queue, so each takes effect after
 * what was queued before it. Asking for the finish moves the phase on from capturing, and frames
 * or errors offered later are turned away.
 */
#include "app/controllers/recording/screen_recording_output.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QFileInfo>
#include <QtCore/QPromise>

#include "app/controllers/recording/h264_movie_file.h"
#include "app/platform/thread_names.h"
#include "core/foundation/private_files.h"

namespace quillmoor {

QString ScreenRecordingOutput::partialPathFor(const QString& finalPath) {
    const QFileInfo info(finalPath);
    const QString suffix = info.suffix();
    // The extra 1 takes the dot as well: "clip.mov" loses 4 characters and becomes
    // "clip.partial.mov". Only the last extension goes, so "a.b.mov" gives "a.b.partial.mov".
    const QString base = suffix.isEmpty() ? finalPath : finalPath.left(finalPath.size() - suffix.size() - 1);
    return base + QStringLiteral(".partial.mov");
}

ScreenRecordingOutput::ScreenRecordingOutput(const QString& finalPath, ScreenRecordingDimensions dimensions,
                                             FirstFrame onFirstFrame, Failure onFailure)
    : m_finalPath(finalPath),
      m_partialPath(partialPathFor(finalPath)),
      m_dimensions(dimensions),
      m_onFirstFrame(std::move(onFirstFrame)),
      m_onFailure(std::move(onFailure)) {}

std::expected<std::shared_ptr<ScreenRecordingOutput>, ScreenRecordingError> ScreenRecordingOutput::create(
    const QString& finalPath, ScreenRecordingDimensions dimensions, FirstFrame onFirstFrame, Failure onFailure) {
    // The constructor is private, so std::make_shared could not reach it.
    std::shared_ptr<ScreenRecordingOutput> output(
        new ScreenRecordingOutput(finalPath, dimensions, std::move(onFirstFrame), std::move(onFailure)));
    H264MovieSettings settings;
    settings.path = output->m_partialPath;
    settings.container = QStringLiteral("mov");
    settings.size = QSize(dimensions.width, dimensions.height);
    settings.bitRate = H264MovieFile::bitRate(dimensions.width, dimensions.height);
    settings.frameRate = frameRate;
    settings.timescale = 600;
    settings.keyFrameInterval = keyFrameInterval;
    settings.realTime = true;
    settings.fragmentSeconds = fragmentSeconds;
    auto file = H264MovieFile::create(std::move(settings));
    if (!file)
        return std::unexpected(file.error());
    // The file must be in place before the thread starts, because the jobs use it without a lock.
    output->m_file = std::move(*file);
    // A raw pointer, since a shared one held by the thread would keep the object alive and its
    // destructor, which ends the thread, would not run.
    output->m_thread = std::thread([raw = output.get()] { raw->runJobs(); });
    nameThread(output->m_thread, ThreadName::recordingOutput);
    return output;
}

ScreenRecordingOutput::~ScreenRecordingOutput() {
    {
        const std::lock_guard lock(m_mutex);
        // Set under the lock so that the worker cannot miss it between testing its condition and
        // going to sleep.
        m_quitting = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
    // Null when the encoder could not be opened in `create`.
    if (m_file)
        m_file->cancel();
}

void ScreenRecordingOutput::post(std::function<void()> job) {
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void ScreenRecordingOutput::runJobs() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quitting || !m_jobs.empty(); });
            // Quitting ends the loop only once the queue is empty, so a finish that is already
            // queued still delivers its result.
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Runs without the lock: jobs take the same non-recursive mutex themselves, and callers
        // can queue more while a frame is encoded.
        job();
    }
}

void ScreenRecordingOutput::append(QImage frame, double time) {
    {
        const std::lock_guard lock(m_mutex);
        // Real time: a frame the writer has no room for is dropped, never buffered.
        if (m_phase != Phase::capturing || m_queuedFrames >= queueDepth)
            return;
        ++m_queuedFrames;
    }
    post([this, frame = std::move(frame), time] {
        {
            const std::lock_guard lock(m_mutex);
            // The place is freed when the job starts, not when encoding ends, so three frames can
            // wait behind the one being written.
            --m_queuedFrames;
        }
        write(frame, time);
    });
}

void ScreenRecordingOutput::write(const QImage& frame, double time) {
    // NaN would slip through the comparisons below, as each of them is false for it.
    if (m_failure || !std::isfinite(time) || frame.isNull())
        return;
    if (!m_file->started()) {
        if (auto started = m_file->start(); !started) {
            report(started.error());
            return;
        }
    }
    const double origin = m_firstTime.value_or(time);
    // After a first frame at 12.5 s, one at 12.54 s lands on tick 24, while one at 12.5005 s gives
    // 0.3, rounds to tick 0 and is skipped.
    const double movieTime = time - origin;
    // The movie's time stamps are whole 1/600 s: a frame must land on a later one.
    if (movieTime < 0 || (m_firstTime && std::llround(movieTime * 600) <= std::llround(m_lastTime * 600)))
        return;
    if (auto appended = m_file->append(frame, movieTime); !appended) {
        report(appended.error());
        return;
    }
    // Read before the next line fills `m_firstTime`, which is set only after a successful append.
    const bool first = !m_firstTime;
    m_firstTime = origin;
    // Kept so that `finalize` can repeat it up to the stop time.
    m_lastFrame = frame;
    m_lastTime = movieTime;
    if (first && m_onFirstFrame)
        m_onFirstFrame();
}

// A failure met after the finish was requested is ignored here. `acceptedWhileCapturing` skips
// that test for an error that passed it when it was queued, as the phase may have changed since.
void ScreenRecordingOutput::report(const ScreenRecordingError& error, bool acceptedWhileCapturing) {
    if (!acceptedWhileCapturing) {
        const std::lock_guard lock(m_mutex);
        if (m_phase != Phase::capturing)
            return;
    }
    if (m_failure)
        return;
    m_failure = error;
    // The lock is already released, so a callback that calls `finish` does not deadlock.
    if (m_onFailure)
        m_onFailure(error);
}

void ScreenRecordingOutput::streamStopped(const ScreenRecordingError& error) {
    {
        // Taken only while capturing; it is reported in turn, after the frames before it.
        const std::lock_guard lock(m_mutex);
        if (m_phase != Phase::capturing)
            return;
    }
    post([this, error] { report(error, true); });
}

QFuture<ScreenRecordingResult> ScreenRecordingOutput::finish(double stopTime) {
    const std::lock_guard lock(m_mutex);
    // A later caller gets the first caller's future, and its own stop time has no effect.
    if (m_finishing)
        return *m_finishing;
    m_phase = Phase::finishing;
    auto promise = std::make_shared<QPromise<ScreenRecordingResult>>();
    promise->start();
    m_finishing = promise->future();
    // Queued directly, because `post` would lock the held mutex again. The promise is shared since
    // std::function needs a copyable callable and QPromise can only be moved.
    m_jobs.push_back([this, promise, stopTime] {
        promise->addResult(finalize(stopTime));
        promise->finish();
    });
    m_wake.notify_one();
    return *m_finishing;
}

ScreenRecordingResult ScreenRecordingOutput::finalize(double stopTime) {
    const auto finished = [this] {
        const std::lock_guard lock(m_mutex);
        m_phase = Phase::finished;
    };
    // Only a recording without a written frame ends here. A failure after some frames does not
    // stop the closing, so what was captured before it is still made into a movie.
    if (!m_firstTime || m_lastFrame.isNull() || !m_file->started()) {
        finished();
        m_file->cancel();
        return std::unexpected(m_failure.value_or(ScreenRecordingError::noFrames()));
    }
    // The picture holds until the stop: the last frame is repeated one frame before it.
    constexpr double frameDuration = 1.0 / frameRate;
    // With the first frame at 10 s, the last at movie time 4.2 and a stop at 15 s, the end is 5 s
    // and the repeated frame goes to 4.967 (tick 2980 after 2520). A stop at 14.21 s moves the end
    // to 4.233, and no repeat is needed.
    const double elapsed = std::isfinite(stopTime) ? stopTime - *m_firstTime : m_lastTime;
    const double end = std::max(elapsed, m_lastTime + frameDuration);
    const double finalFrameTime = std::max(end - frameDuration, m_lastTime);
    if (std::llround(finalFrameTime * 600) > std::llround(m_lastTime * 600)) {
        if (!m_file->append(m_lastFrame, finalFrameTime)) {
            finished();
            m_file->cancel();
            return std::unexpected(
                ScreenRecordingError::encoder(QStringLiteral("The final frame could not be written.")));
        }
    }
    m_lastFrame = QImage();
    const auto closed = m_file->finish(end);
    finished();
    if (!closed)
        return std::unexpected(closed.error().kind() == ScreenRecordingError::Kind::encoder
                                   ? closed.error()
                                   : ScreenRecordingError::invalidOutput());
    const auto inspection = inspectMovie(m_partialPath);
    const QSize expected(m_dimensions.width, m_dimensions.height);
    // A last frame that could not be read also differs from the expected size and fails here.
    if (!inspection || inspection->videoStreams != 1 || inspection->audioStreams != 0 ||
        !std::isfinite(inspection->duration) || inspection->duration <= 0 || inspection->size != expected ||
        inspection->lastFrame != expected)
        return std::unexpected(ScreenRecordingError::invalidOutput());
    if (!PrivateFiles::moveWithoutReplacing(m_partialPath, m_finalPath))
        return std::unexpected(ScreenRecordingError::system(
            QStringLiteral("The recording could not be moved to %1: %2").arg(m_finalPath, qt_error_string(errno))));
    return ScreenRecordingFile{m_finalPath, inspection->duration};
}

}  // namespace quillmoor
