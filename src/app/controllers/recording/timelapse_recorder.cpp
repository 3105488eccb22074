/*
 * Takes pictures of a display at a set interval and saves the accepted ones as numbered JPEG files
 * in the run's folder. Grabbing and disk work run as pool jobs, one at a time, and each result
 * returns through a watcher on the recorder's thread, which calls the callbacks and sets the timer
 * for the next capture. The jobs share ownership of the work record and the grabber and do not use
 * the recorder, so one still running can outlive it. `run` starts the chain, `cancel` ends it once
 * no job is in flight, and `finish` hands the folder to the compiler.
 */
#include "app/controllers/recording/timelapse_recorder.h"

#include <algorithm>


#include <QtCore/QFutureWatcher>
#include <QtCore/QUuid>
#include <QtGui/QImage>

#include "app/controllers/recording/screen_grabber.h"
#include "app/controllers/recording/recording_pool.h"
#include "app/controllers/recording/timelapse_compiler.h"
#include "app/controllers/recording/timelapse_storage.h"
#include "core/foundation/private_files.h"
#include "core/recording/screen_recording_state.h"

namespace quillmoor {

// What the pool's jobs touch; one job at a time, and the main thread reads it only
// between jobs.
struct TimelapseRecorder::Work {
    Work(TimelapseManifest manifest, IdleFrameSensitivity sensitivity, QString folder)
        : manifest(std::move(manifest)), filter(sensitivity), folder(std::move(folder)) {}

    TimelapseManifest manifest;
    IdleFrameFilter filter;
    const QString folder;
    // When the manifest last went to disk, on the environment's clock; empty until the first job
    // has written it.
    std::optional<double> lastCountWrite;
    // Set once by the first job and used for each grab, so a later change of the display's
    // position is not followed.
    QRect rect;
    // Fixed for the whole run, so the saved frames all have the same size.
    QSize size;
};

namespace {

// The outcome of one job: a kept frame, a dropped one, or the error that ends the run.
using TimelapseStep = std::expected<bool, ScreenRecordingError>;

}  // namespace

TimelapseRecorder::TimelapseRecorder(const TimelapsePlan& plan, IdleFrameSensitivity idleFrames, quint32 displayID,
                                     double startedAt, Environment environment, QObject* parent)
    : QObject(parent), m_displayID(displayID), m_environment(std::move(environment)) {
    if (m_environment.runsRoot.isEmpty())
        m_environment.runsRoot = TimelapseStorage::runsRoot();
    const QUuid id = QUuid::createUuid();
    // Marked before its folder exists, so a scan that sees the folder also sees the mark.
    TimelapseStorage::markLive(id);
    m_work = std::make_shared<Work>(TimelapseManifest(id, startedAt, plan), idleFrames,
                                    TimelapseStorage::runFolder(m_environment.runsRoot, id));
}

// The watchers are children of the recorder, so a job that ends after this calls none of the
// callbacks.
TimelapseRecorder::~TimelapseRecorder() {
    TimelapseStorage::markEnded(m_work->manifest.id);
}

QString TimelapseRecorder::folder() const {
    return m_work->folder;
}

// A copy, read without a lock: a running job may be changing the original.
TimelapseManifest TimelapseRecorder::manifest() const {
    return m_work->manifest;
}

void TimelapseRecorder::run(std::function<void(qint64)> onKept,
                            std::function<void(const ScreenRecordingError&)> onFailed) {
    m_onKept = std::move(onKept);
    m_onFailed = std::move(onFailed);
    const std::shared_ptr<Work> work = m_work;
    const std::shared_ptr<ScreenGrabber> grabber = m_environment.grabber;
    const quint32 display = m_displayID;
    // Clock and members are read here and captured by value, which keeps the job independent of
    // the recorder.
    const double now = m_environment.now();
    runStep([work, grabber, display, now]() -> TimelapseStep {
        if (!PrivateFiles::makePrivateFolder(work->folder))
            return std::unexpected(ScreenRecordingError::system(
                QStringLiteral("The folder %1 could not be created: %2").arg(work->folder, qt_error_string(errno))));
        // The manifest is on disk before the first picture, so an interrupted run can be
        // recognised by it.
        if (auto written = TimelapseStorage::write(work->manifest, work->folder); !written)
            return std::unexpected(written.error());
        work->lastCountWrite = now;
        const std::optional<QRect> rect = grabber->displayRect(display);
        if (!rect)
            return std::unexpected(ScreenRecordingError::displayUnavailable());
        // At most 2560 pixels wide, even sides within 3840 × 2160.
        const double factor = rect->width() > 0 ? std::min(1.0, double(maximumFrameWidth) / rect->width()) : 1.0;
        // A display of 5120 × 2880 gets the factor 0.5 and becomes 2560 × 1440; one 1920 wide
        // keeps the factor 1 and is not enlarged.
        const auto size = ScreenRecordingDimensions::fromPixels(rect->width() * factor, rect->height() * factor);
        if (!size)
            return std::unexpected(ScreenRecordingError::displayUnavailable());
        work->rect = *rect;
        work->size = QSize(size->width, size->height);
        return true;
    }, [](bool) {}, [this] {
        // The first picture is taken as soon as the setup is done, and later deadlines count from
        // this moment.
        m_deadline = m_environment.now();
        launch();
    });
}

void TimelapseRecorder::launch() {
    if (m_cancelled) {
        settle();
        return;
    }
    const std::shared_ptr<Work> work = m_work;
    const std::shared_ptr<ScreenGrabber> grabber = m_environment.grabber;
    const double now = m_environment.now();
    runStep([work, grabber, now]() -> TimelapseStep {
        auto picture = grabber->grab(work->rect);
        if (!picture)
            return std::unexpected(picture.error());
        QImage frame = picture->size() == work->size
                           ? std::move(*picture)
                           : picture->scaled(work->size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Without a thumbnail the frame is kept unfiltered.
        if (const std::optional<LumaThumbnail> thumbnail = TimelapseStorage::thumbnail(frame);
            thumbnail && !work->filter.admit(*thumbnail))
            return false;
        // The count rises only after a successful write, and a dropped frame uses no number, so
        // names run without gaps: with 41 kept, the next file is number 42.
        const QString path = work->folder + u'/' + TimelapseStorage::frameName(work->manifest.frameCount + 1);
        if (auto written = TimelapseStorage::writeJPEG(frame, path); !written)
            return std::unexpected(written.error());
        ++work->manifest.frameCount;
        // Rewriting the manifest for each frame is avoided; the compiler makes up for an old count
        // by counting the files.
        if (TimelapseManifest::needsCountWrite(work->lastCountWrite, now)) {
            (void)TimelapseStorage::write(work->manifest, work->folder);
            work->lastCountWrite = now;
        }
        return true;
    }, [this](bool kept) {
        // The job has ended and the next has not begun, so the count can be read here without a
        // lock.
        if (kept && m_onKept)
            m_onKept(m_work->manifest.frameCount);
    }, [this] { scheduleNext(); });
}

void TimelapseRecorder::runStep(std::function<TimelapseStep()> job, std::function<void(bool)> done,
                                std::function<void()> next) {
    m_inFlight = true;
    auto* watcher = new QFutureWatcher<TimelapseStep>(this);
    // Connected before the future is set, so that a job which ends at once is not missed.
    connect(watcher, &QFutureWatcher<TimelapseStep>::finished, this,
            [this, watcher, done = std::move(done), next = std::move(next)] {
                watcher->deleteLater();
                // Cleared before anything else can call `settle`, which does nothing while a job
                // is in flight.
                m_inFlight = false;
                const TimelapseStep step = watcher->result();
                if (!step) {
                    m_stopped = true;
                    // An error that arrives after a cancel still ends the run but is not reported.
                    if (!m_cancelled && m_onFailed)
                        m_onFailed(step.error());
                    settle();
                    return;
                }
                done(*step);
                // Tested after `done`, because its callback may itself have cancelled the run.
                if (m_cancelled) {
                    settle();
                    return;
                }
                next();
            });
    watcher->setFuture(runRecordingJob(std::move(job)));
}

void TimelapseRecorder::scheduleNext() {
    // With a 5 s interval and a deadline of 100, a capture done at 102 waits 3 s for 105, so
    // capture time does not add up. One done at 107 moves the deadline to 107 and waits 0 s.
    const double now = m_environment.now();
    // A capture that overran its interval is followed at once, with no burst of catch-up.
    m_deadline = std::max(m_deadline + m_work->manifest.interval, now);
    m_wait = m_environment.timers->after(m_deadline - now, [this] {
        m_wait.reset();
        launch();
    });
}

void TimelapseRecorder::cancel(std::function<void()> ended) {
    m_cancelled = true;
    m_ended = std::move(ended);
    m_wait.reset();
    // A job in flight is left to end, and its completion then calls `settle`.
    if (!m_inFlight)
        settle();
}

void TimelapseRecorder::settle() {
    if (m_inFlight || (!m_cancelled && !m_stopped))
        return;
    m_stopped = true;
    // Emptied before the call, so `ended` runs once even if `settle` is reached again. After a
    // failure there may be no callback yet; a later cancel then gets its answer at once.
    if (auto ended = std::exchange(m_ended, nullptr))
        ended();
}

QFuture<TimelapseResult> TimelapseRecorder::finish() {
    // Must not be called while a capture is in flight, because that job changes the manifest
    // copied here. The copies let the compile go on without the recorder.
    const TimelapseManifest manifest = m_work->manifest;
    const QString folder = m_work->folder;
    return runRecordingJob([manifest, folder] { return TimelapseCompiler::finish(manifest, folder); });
}

}  // namespace quillmoor

#include "moc_timelapse_recorder.cpp"
