#pragma once

// The camera mirror's capture session: the system's default camera, configured, started
// and stopped on one thread of its own so that a slow driver never holds the panel.

#include <functional>
#include <memory>

#include <QtCore/QObject>
#include <QtMultimedia/QVideoFrame>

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

class MirrorCaptureWorker;

// QCamera, QMediaCaptureSession and QVideoSink on the thread "qm-mirror".
class SystemMirrorSession final : public MirrorSession {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemMirrorSession)

public:
    // How long a camera may take to start before it counts as unavailable.
    static constexpr int startTimeoutMs = 10'000;

    SystemMirrorSession();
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
};

}  // namespace quillmoor
