#pragma once

// One timelapse run: a screenshot of one display per interval, taken and stored on the
// thread pool one at a time, the frames that barely differ from the last kept one
// dropped, the kept ones written as "000001.jpg" onwards beside the run's manifest,
// whose count is rewritten at most every 5 seconds. Driven from the main thread; the
// waits come from a TimerSource so tests move time themselves.

#include <expected>
#include <functional>
#include <memory>

#include <QtCore/QFuture>
#include <QtCore/QObject>
#include <QtCore/QRect>

#include "core/foundation/timer_source.h"
#include "core/recording/idle_frame_filter.h"
#include "core/recording/screen_recording_error.h"
#include "core/recording/timelapse_manifest.h"

namespace quillmoor {

class ScreenGrabber;

using TimelapseResult = std::expected<ScreenRecordingFile, ScreenRecordingError>;

class TimelapseRecorder : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TimelapseRecorder)

public:
    // The widest frame kept; wider displays are scaled down.
    static constexpr int maximumFrameWidth = 2560;

    struct Environment {
        std::shared_ptr<ScreenGrabber> grabber;
        std::shared_ptr<TimerSource> timers;
        std::function<double()> now;  // seconds; the cadence and the count writes
        QString runsRoot;
    };

    TimelapseRecorder(const TimelapsePlan& plan, IdleFrameSensitivity idleFrames, quint32 displayID, double startedAt,
                      Environment environment, QObject* parent = nullptr);
    ~TimelapseRecorder() override;

    quint32 displayID() const { return m_displayID; }
    QString folder() const;
    // Exact in memory; read it only once the run has ended.
    TimelapseManifest manifest() const;

    // Prepares the folder and captures until cancelled. `onKept` gets the new count
    // after each kept frame; `onFailed` the first error (never a cancellation). Both on
    // the main thread.
    void run(std::function<void(qint64)> onKept, std::function<void(const ScreenRecordingError&)> onFailed);
    // Ends the captures; `ended` runs once no capture is in flight.
    void cancel(std::function<void()> ended);
    // Compiles the run on the thread pool; call after the run ended.
    QFuture<TimelapseResult> finish();

private:
    struct Work;
    void launch();
    // Runs one step off the GUI thread. A failure ends the run (reported unless
    // cancelled); otherwise `done` learns whether a frame was kept and, unless the run
    // was cancelled meanwhile, `next` goes on.
    void runStep(std::function<std::expected<bool, ScreenRecordingError>()> job, std::function<void(bool)> done,
                 std::function<void()> next);
    void settle();
    void scheduleNext();

    const quint32 m_displayID;
    Environment m_environment;
    std::shared_ptr<Work> m_work;
    std::function<void(qint64)> m_onKept;
    std::function<void(const ScreenRecordingError&)> m_onFailed;
    std::function<void()> m_ended;
    std::unique_ptr<TimerSource::Pending> m_wait;
    bool m_inFlight = false;
    bool m_cancelled = false;
    bool m_stopped = false;
    double m_deadline = 0;
};

}  // namespace quillmoor
