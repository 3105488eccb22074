/*
 * Runs the default camera on a thread of its own and passes its pictures to the main thread.
 * start() and stop() queue work to MirrorCaptureWorker, which opens the camera on first use and
 * keeps it for later starts. Pending start callbacks wait in MirrorStartWaits until the camera
 * turns active, fails, is stopped or runs out of time. Pictures go through the shared Frames,
 * whose lock guards the latest one and the owner, so a slow main thread skips pictures instead of
 * queueing them.
 */
#include "app/controllers/prompter/camera_mirror_session.h"

#include <cmath>
#include <limits>
#include <mutex>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QLoggingCategory>
#include <QtCore/QThread>
#include <QtMultimedia/QCamera>
#include <QtMultimedia/QCameraDevice>
#include <QtMultimedia/QMediaCaptureSession>
#include <QtMultimedia/QMediaDevices>
#include <QtMultimedia/QVideoSink>

#include "app/platform/qt_timer_source.h"
#include "app/platform/sound_engine_home.h"
#include "app/platform/thread_names.h"

Q_LOGGING_CATEGORY(lcMirror, "app.quillmoor.CameraMirror")

namespace quillmoor {

MirrorStartWaits::MirrorStartWaits(std::shared_ptr<TimerSource> timers, double timeoutSeconds,
                                   std::function<void()> timedOut)
    : m_timers(std::move(timers)), m_timeout(timeoutSeconds), m_timedOut(std::move(timedOut)) {}

// Returns true for the first waiter, which tells the caller to start the camera. Later ones join
// that start and share its deadline; they do not extend it.
bool MirrorStartWaits::add(MirrorSession::Done done) {
    m_waiting.push_back(std::move(done));
    if (m_waiting.size() > 1)
        return false;
    m_deadline = m_timers->after(m_timeout, [this] {
        m_deadline.reset();
        // The time-out handler stops the camera before the waiters hear false, since an answer may
        // ask for a new start.
        if (m_timedOut)
            m_timedOut();
        finish(false);
    });
    return true;
}

void MirrorStartWaits::finish(bool running) {
    m_deadline.reset();
    // Taken first: an answer may start the camera again.
    auto waiting = std::move(m_waiting);
    // A moved-from container has no promised content, so it is emptied explicitly before the
    // callbacks can add to it.
    m_waiting.clear();
    for (auto& done : waiting)
        done(running);
}

// The newest picture and whether one is already on its way to the main thread.
struct SystemMirrorSession::Frames {
    std::mutex lock;
    MirrorSession* owner = nullptr;
    QVideoFrame latest;
    bool posted = false;

    // Any thread: keeps the picture and wakes the main thread once for a run of them.
    void offer(const QVideoFrame& frame, const std::shared_ptr<Frames>& self) {
        const std::lock_guard guard(lock);
        latest = frame;
        // The picture is stored before this check, so a call already on its way delivers the
        // newest. If pictures 1, 2 and 3 arrive before the main thread gets to it, frameChanged is
        // emitted once, with 3.
        if (!owner || posted)
            return;
        posted = true;
        // Posted under the lock that the session's destructor takes to clear `owner`, so the owner
        // still exists here.
        QMetaObject::invokeMethod(owner, [self] {
            QVideoFrame frame;
            MirrorSession* owner = nullptr;
            {
                // Copied out under the lock and emitted after it is let go, so a slow slot does
                // not hold up the camera. Clearing `posted` first lets a picture that arrives
                // during the emit queue the next call.
                const std::lock_guard guard(self->lock);
                frame = self->latest;
                owner = self->owner;
                self->posted = false;
            }
            if (owner)
                Q_EMIT owner->frameChanged(frame);
        }, Qt::QueuedConnection);
    }
};

// Lives on the session's thread; every camera object is made, used and deleted there.
class MirrorCaptureWorker : public QObject {
public:
    MirrorCaptureWorker(std::shared_ptr<SystemMirrorSession::Frames> frames, std::shared_ptr<TimerSource> timers)
        : m_frames(std::move(frames)),
          m_starts(std::move(timers), SystemMirrorSession::startTimeoutMs / 1000.0, [this] {
              qCWarning(lcMirror) << "camera did not start in time";
              // m_camera is set whenever the deadline runs: begin() adds a waiter only after
              // open() has succeeded, and close() ends the wait before it clears the pointer.
              m_camera->stop();
          }) {}

    // Answers at once if the camera cannot be opened or is already active; otherwise the callback
    // waits for activeChanged, an error, end() or the deadline.
    void begin(MirrorSession::Done done) {
        if (!m_camera && !open()) {
            done(false);
            return;
        }
        if (m_camera->isActive()) {
            done(true);
            return;
        }
        if (m_starts.add(std::move(done)))
            m_camera->start();
    }

    // A start still waiting is answered with false. The camera object is kept, so the next begin()
    // need not open it again.
    void end() {
        if (m_camera)
            m_camera->stop();
        m_starts.finish(false);
    }

    void close() {
        end();
        // The camera and the sink are children of the session and go with it, so their pointers
        // are just cleared.
        delete m_session;
        m_session = nullptr;
        m_camera = nullptr;
        m_sink = nullptr;
    }

private:
    // The default camera at about the medium size; none, or one that cannot be opened, is
    // tried again on the next start.
    bool open() {
        // Qt's device list also makes its sound engine, which must not live on this thread.
        ensureSoundEngineHome();
        const QCameraDevice device = QMediaDevices::defaultVideoInput();
        if (device.isNull()) {
            qCInfo(lcMirror) << "no camera";
            return false;
        }
        auto* session = new QMediaCaptureSession(this);
        auto* camera = new QCamera(device, session);
        if (camera->error() != QCamera::NoError) {
            qCWarning(lcMirror) << "camera cannot be opened:" << camera->errorString();
            delete session;
            return false;
        }
        QCameraFormat best;
        double distance = std::numeric_limits<double>::max();
        for (const QCameraFormat& format : device.videoFormats()) {
            // Compares pixel counts, not shapes, with 640 × 480 = 307200. 320 × 240 is 230400 away
            // and 1280 × 720 is 614400 away, so the smaller one wins; on a tie the format listed
            // first stays.
            const double d = std::abs(double(format.resolution().width()) * format.resolution().height() - 640.0 * 480);
            if (d < distance) {
                distance = d;
                best = format;
            }
        }
        // A device that lists no formats keeps the camera's own default.
        if (!best.isNull())
            camera->setCameraFormat(best);
        auto* sink = new QVideoSink(session);
        session->setCamera(camera);
        session->setVideoSink(sink);
        std::weak_ptr<SystemMirrorSession::Frames> frames = m_frames;
        // A direct connection runs on the thread that emits the picture, which offer() allows
        // because it takes the lock.
        QObject::connect(sink, &QVideoSink::videoFrameChanged, sink, [frames](const QVideoFrame& frame) {
            if (const auto held = frames.lock())
                held->offer(frame, held);
        }, Qt::DirectConnection);
        // Turning inactive is ignored here, as the code that stops the camera answers the waiters
        // itself.
        QObject::connect(camera, &QCamera::activeChanged, this, [this](bool active) {
            if (active)
                m_starts.finish(true);
        });
        QObject::connect(camera, &QCamera::errorOccurred, this, [this](QCamera::Error, const QString& message) {
            qCWarning(lcMirror) << "camera failed:" << message;
            m_camera->stop();
            m_starts.finish(false);
        });
        m_session = session;
        m_camera = camera;
        m_sink = sink;
        return true;
    }

    std::shared_ptr<SystemMirrorSession::Frames> m_frames;
    QMediaCaptureSession* m_session = nullptr;
    QCamera* m_camera = nullptr;
    QVideoSink* m_sink = nullptr;
    MirrorStartWaits m_starts;
};

SystemMirrorSession::SystemMirrorSession(std::shared_ptr<TimerSource> timers)
    : m_frames(std::make_shared<Frames>()),
      m_timers(timers ? std::move(timers) : std::make_shared<QtTimerSource>(Qt::CoarseTimer)) {
    m_frames->owner = this;
}

SystemMirrorSession::~SystemMirrorSession() {
    {
        // Once this is cleared under the lock, no later picture is posted to the dying session.
        const std::lock_guard guard(m_frames->lock);
        m_frames->owner = nullptr;
    }
    if (!m_thread)
        return;
    MirrorCaptureWorker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] {
        worker->close();
        delete worker;
    }, Qt::QueuedConnection);
    m_thread->quit();
    // Bounded at quit: a camera driver that hangs keeps its thread, not the app.
    if (!m_thread->wait(QDeadlineTimer(3000))) {
        qCWarning(lcMirror) << "camera thread did not end; left behind";
        // The QThread object is left undeleted on purpose: destroying one that is still running
        // ends the program.
        return;
    }
    delete m_thread;
}

void SystemMirrorSession::ensureThread() {
    if (m_thread)
        return;
    m_thread = new QThread;
    nameThread(m_thread, ThreadName::mirror);
    // Made without a parent, because Qt does not move an object that has one to another thread.
    m_worker = new MirrorCaptureWorker(m_frames, m_timers);
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

// Queued, so opening a slow camera does not block the caller. Starts and stops reach the worker in
// the order they were made, and `done` is called on the worker's side, not on the caller's thread.
void SystemMirrorSession::start(Done done) {
    ensureThread();
    MirrorCaptureWorker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, done = std::move(done)]() mutable { worker->begin(std::move(done)); },
                              Qt::QueuedConnection);
}

void SystemMirrorSession::stop() {
    // Without a thread nothing was ever started, so none is created just to stop.
    if (!m_thread)
        return;
    MirrorCaptureWorker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { worker->end(); }, Qt::QueuedConnection);
}

}  // namespace quillmoor

#include "moc_camera_mirror_session.cpp"
