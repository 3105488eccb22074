#pragma once

// The camera mirror's capture session: the system's default camera, configured, started
// and stopped on one thread of its own so that a slow driver never holds the panel.

#include <functional>
#include <memory>
#include <vector>

#include <QtCore/QObject>
#include <QtMultimedia/QVideoFrame>

#include "core/foundation/timer_source.h"

class QThread;

namespace quillmoor {

class MirrorSession : public QObject {
    Q_OBJECT

public:
    using Done = std::function<void(bool running)>;

    ~MirrorSession() override = default;

    // Opens the camera on first use (it is kept for good), starts it and calls `done` once
    // with whether it runs, on the session's thread.
    virtual void start(Done done) = 0;
    // Stops the camera after whatever was asked before; the camera stays chosen.
    virtual void stop() = 0;

Q_SIGNALS:
    // The newest picture, on the main thread; pictures that arrive faster than the main
    // thread takes them are skipped.
    void frameChanged(const QVideoFrame& frame);
};

// The starts waiting for a camera to come up, answered together: running once it is
// active, not when it fails, is stopped, or takes longer than the time-out, which starts
// with the first of them.
class MirrorStartWaits {
public:
    MirrorStartWaits(std::shared_ptr<TimerSource> timers, double timeoutSeconds, std::function<void()> timedOut);

    // True for the first start of a run: the camera is to be started now.
    bool add(MirrorSession::Done done);
    // Answers every waiting start; the time-out ends.
    void finish(bool running);
    bool empty() const { return m_waiting.empty(); }

private:
    std::shared_ptr<TimerSource> m_timers;
    double m_timeout;
    std::function<void()> m_timedOut;
    std::vector<MirrorSession::Done> m_waiting;
    std::unique_ptr<TimerSource::Pending> m_deadline;
};

class MirrorCaptureWorker;

// QCamera, QMediaCaptureSession and QVideoSink on the thread "qm-mirror".
class SystemMirrorSession final : public MirrorSession {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemMirrorSession)

public:
    // How long a camera may take to start before it counts as unavailable.
    static constexpr int startTimeoutMs = 10'000;

    // The start time-out waits on `timers`; empty: Qt timers.
    explicit SystemMirrorSession(std::shared_ptr<TimerSource> timers = {});
    ~SystemMirrorSession() override;

    void start(Done done) override;
    void stop() override;

    // The hand-over of pictures from the camera's threads.
    struct Frames;

private:
    void ensureThread();

    QThread* m_thread = nullptr;
    MirrorCaptureWorker* m_worker = nullptr;
    std::shared_ptr<Frames> m_frames;
    std::shared_ptr<TimerSource> m_timers;
};

}  // namespace quillmoor
