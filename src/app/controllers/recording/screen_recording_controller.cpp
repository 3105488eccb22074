/*
 * Drives one recording at a time through starting, recording and stopping to a saved, failed or
 * idle state. A video goes from start() to a queued begin(), which builds the writer and then the
 * capture stream; a timelapse goes to its recorder instead. User stops, lost displays, time-outs
 * and errors meet in stop(), which notes the reason, and the final state is chosen when the
 * background save or compile reports back. m_stopTask marks that span and keeps a second stop from
 * starting another save. A result must be turned into a state before endStopTask() runs, because
 * that call drops the session and wakes those waiting.
 */
#include "app/controllers/recording/screen_recording_controller.h"

#include <algorithm>
#include <cmath>
#include <mutex>


#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QFutureWatcher>
#include <QtCore/QLoggingCategory>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCall>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "app/controllers/recording/recording_display.h"
#include "app/controllers/recording/h264_movie_file.h"
#include "app/controllers/recording/screen_capture_stream.h"
#include "app/controllers/recording/recording_pool.h"
#include "app/controllers/recording/screen_recording_output.h"
#include "app/controllers/recording/screen_recording_preferences.h"
#include "app/controllers/recording/timelapse_compiler.h"
#include "app/controllers/recording/timelapse_recorder.h"
#include "app/controllers/recording/timelapse_storage.h"
#include "app/platform/qt_timer_source.h"
#include "core/foundation/paths.h"
#include "core/foundation/preferences.h"
#include "core/foundation/private_files.h"
#include "core/foundation/uuid_text.h"

Q_LOGGING_CATEGORY(lcScreenRecording, "app.quillmoor.ScreenRecording")

namespace quillmoor {

namespace {

// Passed to stop() as the interruption, so it shows as the note of a saved result and not as a
// failure.
const QString kDisplayGoneNote = QStringLiteral("The recorded display disconnected. Your captured video has been saved.");

}  // namespace

// Lets threads post back to the controller only while it exists.
struct ScreenRecordingAnchor {
    // Held by post() and by the controller's destructor, so the pointer cannot be cleared between
    // the null check and the queueing.
    std::mutex mutex;
    // Set to null by the controller's destructor; from then on post() drops its work.
    QObject* controller = nullptr;

    // Callable from any thread: the work is queued and runs later on the controller's own thread.
    // Qt discards calls still queued for an object that is destroyed, so work already posted does
    // not outlive the controller either.
    template <typename F>
    void post(F&& work) {
        const std::lock_guard lock(mutex);
        if (controller)
            QMetaObject::invokeMethod(controller, std::forward<F>(work), Qt::QueuedConnection);
    }
};

// One video recording, from start() to the end of its save. Callbacks hold it weakly and compare
// it with m_session, so a late report from an earlier recording changes nothing.
struct ScreenRecordingController::Session {
    explicit Session(quint32 display) : displayID(display) {}
    // Fixed for the whole recording; setTargetDisplay() may move the target elsewhere meanwhile.
    const quint32 displayID;
    // Null until begin() has started the capture, so every use checks it first.
    std::shared_ptr<ScreenCaptureStream> stream;
    // Null until begin() has created the writer; finalize() takes this to mean that there is
    // nothing to save.
    std::shared_ptr<ScreenRecordingOutput> output;
    // Why the recording ended, if not by request. It turns a missing movie into a failed state,
    // but becomes a mere note when a movie was still saved.
    std::optional<ScreenRecordingError> failure;
    // The interruption given to stop(); it takes precedence over the failure's text as the saved
    // result's note.
    std::optional<QString> notice;
    // Set by stop(), so that a begin() still waiting in the event queue returns without creating
    // anything.
    bool cancelled = false;
};

// The timelapse counterpart of Session, with the same precedence of notice over failure. It owns
// the recorder, so whoever holds the run keeps the recorder alive.
struct ScreenRecordingController::TimelapseRun {
    std::unique_ptr<TimelapseRecorder> recorder;
    std::optional<ScreenRecordingError> failure;
    std::optional<QString> notice;
    // Set when the stop begins; errors the recorder reports after that are ignored.
    bool cancelled = false;
};

ScreenRecordingEnvironment ScreenRecordingEnvironment::system() {
    ScreenRecordingEnvironment environment;
    environment.grabber = std::make_shared<RecordingDisplay>();
    environment.timers = std::make_shared<QtTimerSource>(Qt::PreciseTimer);
    // Coarse timers let Qt shift the firing by a few percent to save wake-ups, which is fine for
    // looking up windows but not for pacing frames or the elapsed count.
    environment.windowTimers = std::make_shared<QtTimerSource>(Qt::CoarseTimer);
    environment.streamClock = monotonicSeconds;
    // Keeps the milliseconds as a fraction: 1500 ms becomes 1.5 s.
    environment.wallClock = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000; };
    // Looked up at each call, so each start tests the environment afresh.
    environment.captureRefused = [] { return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"); };
    environment.startStream = [](std::shared_ptr<ScreenGrabber> grabber, QRect rect,
                                 std::shared_ptr<ScreenRecordingOutput> output) -> std::shared_ptr<ScreenCaptureStream> {
        return std::make_shared<ThreadedScreenCapture>(std::move(grabber), rect, std::move(output));
    };
    environment.reveal = [](const QString& path) {
        // The file manager selects the file; asked without waiting for an answer.
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        // ShowItems expects file URIs, not plain paths, so the path is converted first.
        call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
        // The limit is in milliseconds. The reply is not looked at, so a desktop without such a
        // service simply shows nothing.
        QDBusConnection::sessionBus().asyncCall(call, 5000);
    };
    return environment;
}

ScreenRecordingController::ScreenRecordingController(Preferences& defaults, bool diagnosticsOnly, QObject* parent)
    : ScreenRecordingController(defaults, diagnosticsOnly, ScreenRecordingEnvironment::system(), parent) {}

ScreenRecordingController::ScreenRecordingController(Preferences& defaults, bool diagnosticsOnly,
                                                     ScreenRecordingEnvironment environment, QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_diagnosticsOnly(diagnosticsOnly),
      m_environment(std::move(environment)),
      m_preferences(std::make_unique<ScreenRecordingPreferences>(defaults)) {
    m_anchor = std::make_shared<ScreenRecordingAnchor>();
    // Must be in place before a recording can start, since the writer's callbacks reach the
    // controller only through the anchor.
    m_anchor->controller = this;
    // A changed preference can change actionTitle(), which depends on the mode, so views are told
    // through the same signal as for a state change.
    connect(m_preferences.get(), &ScreenRecordingPreferences::changed, this, &ScreenRecordingController::stateChanged);
    if (!m_environment.windowTimers)
        m_environment.windowTimers = m_environment.timers;
    if (!m_diagnosticsOnly)
        scanForUnfinished();
}

// Clears the anchor first, waiting for a post in progress, so no writer thread can queue work to a
// half-destroyed controller. The stream is then only asked to stop; the destructor does not wait
// for it or save the movie.
ScreenRecordingController::~ScreenRecordingController() {
    {
        const std::lock_guard lock(m_anchor->mutex);
        m_anchor->controller = nullptr;
    }
    if (m_session && m_session->stream)
        m_session->stream->stop();
}

QString ScreenRecordingController::moviesFolder() const {
    return m_environment.moviesFolder.isEmpty() ? paths::moviesDirectory() : m_environment.moviesFolder;
}

QString ScreenRecordingController::runsRoot() const {
    return m_environment.runsRoot.isEmpty() ? TimelapseStorage::runsRoot() : m_environment.runsRoot;
}

// Brings the two timers that depend on the state into line before announcing it, so listeners of
// stateChanged see a matching elapsed count. Setting an equal state does nothing and emits
// nothing.
void ScreenRecordingController::setState(ScreenRecordingState state) {
    if (state == m_state)
        return;
    m_state = std::move(state);
    if (m_state.isBusy()) {
        // The timer lives on through starting, recording and stopping; only the first busy state
        // creates it. The direct refresh before it spares the first picture a wait of one period.
        if (!m_ownWindows) {
            refreshOwnWindows();
            if (m_environment.windowTimers)
                m_ownWindows = m_environment.windowTimers->every(ownWindowsPeriod, [this] { refreshOwnWindows(); });
        }
    } else {
        m_ownWindows.reset();
    }
    // Drops the tick of the previous state. Entering a recording starts a new one, which also
    // resets a count left over from the last recording.
    m_elapsedTick.reset();
    if (m_state.is<ScreenRecordingState::Recording>())
        tickElapsed();
    Q_EMIT stateChanged();
}

std::optional<qint64> ScreenRecordingController::elapsedSeconds() const {
    if (!m_state.is<ScreenRecordingState::Recording>())
        return std::nullopt;
    return m_elapsed;
}

// Reads the clock once, then waits for the recording's next whole second, so the count
// moves when the recorded time does and not on some view's own rhythm.
void ScreenRecordingController::tickElapsed() {
    // Null when the state is no longer a recording; returning here also ends the chain, because
    // each tick arms the next.
    const auto* recording = m_state.as<ScreenRecordingState::Recording>();
    if (!recording)
        return;
    const double lasted = m_environment.wallClock() - recording->startedAt;
    // A clock set back (or a start in the future) counts as no time yet; the cap keeps
    // the count well inside its type.
    const double whole = std::isfinite(lasted) ? std::clamp(std::floor(lasted), 0.0, 1e15) : 0.0;
    const bool moved = qint64(whole) != m_elapsed;
    // With a start at 100.0 and the clock at 103.25, 3.25 s have passed, the count becomes 3 and
    // the next tick comes after 3 + 1 - 3.25 = 0.75 s.
    m_elapsed = qint64(whole);
    if (m_environment.timers) {
        // At most a second, so a clock that jumps back is caught up with within one.
        const double wait = std::clamp(whole + 1 - (std::isfinite(lasted) ? lasted : 0.0), 0.001, 1.0);
        // The wait is at least 1 ms, so a tick that fires a hair before the whole second tries
        // again shortly and does not ask for a zero delay.
        m_elapsedTick = m_environment.timers->after(wait, [this] { tickElapsed(); });
    }
    if (moved)
        Q_EMIT elapsedChanged();
}

// Emits stateChanged although the state itself stays, since the progress has no signal of its own;
// an equal value emits nothing.
void ScreenRecordingController::setTimelapse(std::optional<TimelapseProgress> progress) {
    if (progress == m_timelapse)
        return;
    m_timelapse = std::move(progress);
    Q_EMIT stateChanged();
}

void ScreenRecordingController::setUnfinished(std::optional<TimelapseManifest> manifest) {
    if (manifest == m_unfinished)
        return;
    m_unfinished = std::move(manifest);
    Q_EMIT stateChanged();
}

QString ScreenRecordingController::actionTitle() const {
    if (m_state.canStart() && m_preferences->mode() == ScreenRecordingMode::timelapse) {
        //: Status menu item and crown control.
        return QCoreApplication::translate("Quillmoor", "Record timelapse");
    }
    return m_state.actionTitle();
}

bool ScreenRecordingController::showsStatus() const {
    return !m_state.is<ScreenRecordingState::Idle>() || m_unfinished.has_value();
}

// Stopping is tried before starting. In a state that allows neither, only the signal goes out.
void ScreenRecordingController::toggle() {
    Q_EMIT toggleRequested();
    if (m_state.canStop())
        stop();
    else if (m_state.canStart())
        start();
}

// A missing grabber counts as an inactive display, so start() fails cleanly before begin() would
// use it.
bool ScreenRecordingController::displayActive(quint32 displayID) const {
    return m_environment.grabber && m_environment.grabber->displayRect(displayID).has_value();
}

// Runs when a recording turns busy, just before its capture starts and then periodically, because
// windows open and close while the display is recorded.
void ScreenRecordingController::refreshOwnWindows() {
    if (!m_environment.grabber)
        return;
    QList<quintptr> windows;
    // Widgets exist only under a QApplication; with a plain QCoreApplication the list stays empty.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // The created check comes before winId(), which would otherwise make a native window for a
        // widget that has none yet.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->testAttribute(Qt::WA_WState_Created))
                windows.append(quintptr(widget->winId()));
    }
    m_environment.grabber->setOwnWindows(windows);
}

// Checks and picks the mode, but does no capture work for a video itself. Without a usable target
// display it goes straight to failed, with no session made and so nothing to stop.
void ScreenRecordingController::start() {
    if (!m_state.canStart() || m_diagnosticsOnly)
        return;
    if (!m_targetDisplayID || !displayActive(*m_targetDisplayID)) {
        setState(ScreenRecordingState::failed(ScreenRecordingError::displayUnavailable().description()));
        return;
    }
    if (m_preferences->mode() == ScreenRecordingMode::timelapse) {
        startTimelapse(*m_targetDisplayID);
        return;
    }
    auto session = std::make_shared<Session>(*m_targetDisplayID);
    // Stored before the state changes, so a stop() called by a listener of stateChanged already
    // finds the session to cancel.
    m_session = session;
    setState(ScreenRecordingState::starting());
    // Brought up on the next turn, so the card shows "Starting…" first.
    QMetaObject::invokeMethod(this, [this, session] { begin(session); }, Qt::QueuedConnection);
}

void ScreenRecordingController::begin(const std::shared_ptr<Session>& session) {
    // The user may have cancelled, or cancelled and started again, before this queued call ran;
    // then this session is no longer the current one.
    if (session->cancelled || m_session != session)
        return;
    // Records the reason and goes through the normal stop, so every early failure is turned into a
    // failed state in finalize(). A stop already under way is not started twice.
    const auto fail = [&](const ScreenRecordingError& error) {
        session->failure = error;
        if (!m_state.is<ScreenRecordingState::Stopping>())
            stop();
    };
    if (m_environment.captureRefused && m_environment.captureRefused())
        return fail(ScreenRecordingError::permissionDenied());
    // Looked up again because the display may have gone since start(); this rectangle also fixes
    // the size of the movie and the area that is grabbed.
    const std::optional<QRect> rect = m_environment.grabber->displayRect(session->displayID);
    if (!rect)
        return fail(ScreenRecordingError::displayUnavailable());
    const auto dimensions = ScreenRecordingDimensions::fromPixels(rect->width(), rect->height());
    if (!dimensions)
        return fail(ScreenRecordingError::displayUnavailable());
    const QString folder = moviesFolder();
    // Done only after the checks of the display, so a refused start leaves no folder behind.
    if (!PrivateFiles::makePrivateFolder(folder))
        return fail(ScreenRecordingError::system(
            QStringLiteral("The folder %1 could not be created: %2").arg(folder, qt_error_string(errno))));
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(qint64(m_environment.wallClock() * 1000));
    // Six characters of a fresh UUID follow the time, so two recordings begun within the same
    // second still get different names.
    const QString finalPath = folder + QStringLiteral("/Quillmoor Screen Recording ") +
                              now.toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")) + u' ' +
                              uuidText(QUuid::createUuid()).left(6) + QStringLiteral(".mov");
    // The session owns the output and the output is given these callbacks; a strong pointer here
    // could form a cycle that keeps both alive.
    const std::weak_ptr<Session> weakSession = session;
    const std::shared_ptr<ScreenRecordingAnchor> anchor = m_anchor;
    // The first callback reports the first frame, the second a write error. Both may come from
    // another thread, so they only post, and the weak session is locked once the work runs on the
    // main thread.
    auto output = ScreenRecordingOutput::create(
        finalPath, *dimensions,
        [anchor, weakSession, this] {
            anchor->post([this, weakSession] {
                if (auto alive = weakSession.lock())
                    firstFrameArrived(alive);
            });
        },
        [anchor, weakSession, this](const ScreenRecordingError& error) {
            anchor->post([this, weakSession, error] {
                if (auto alive = weakSession.lock())
                    writerFailed(alive, error);
            });
        });
    if (!output)
        return fail(output.error());
    // Set before the stream starts: from here on a stop has a movie to finish and takes the
    // asynchronous path in finalize().
    session->output = *output;
    // The "Starting…" card may have appeared since the last refresh and has to be known before the
    // first picture is taken.
    refreshOwnWindows();
    session->stream = m_environment.startStream(m_environment.grabber, *rect, session->output);
    // Recording noFrames as the session's own failure is what separates this case from a cancelled
    // start: finalize() then ends in failed, while without it the same empty result ends in idle.
    m_firstFrameTimeout = m_environment.timers->after(firstFrameTimeout, [this, weakSession] {
        m_firstFrameTimeout.reset();
        const auto alive = weakSession.lock();
        if (alive && m_session == alive && m_state.is<ScreenRecordingState::Starting>()) {
            alive->failure = ScreenRecordingError::noFrames();
            stop();
        }
    });
}

// Moves from starting to recording, and only for the current session: a first frame reported after
// a stop has begun must not bring the recording back.
void ScreenRecordingController::firstFrameArrived(const std::shared_ptr<Session>& session) {
    if (m_session != session || !m_state.is<ScreenRecordingState::Starting>())
        return;
    m_firstFrameTimeout.reset();
    // The elapsed count starts when this report is handled, on the wall clock, not at the frame's
    // own time stamp.
    setState(ScreenRecordingState::recording(m_environment.wallClock()));
}

// During a stop the error is ignored here, because the result of finishing the movie decides the
// outcome then.
void ScreenRecordingController::writerFailed(const std::shared_ptr<Session>& session,
                                             const ScreenRecordingError& error) {
    if (m_session != session || m_state.is<ScreenRecordingState::Stopping>())
        return;
    // The first failure is kept, since later ones are often only its consequences.
    if (!session->failure)
        session->failure = error;
    stop();
}

// The single way out for both kinds of recording. A timelapse is handed on to stopTimelapse();
// with nothing running the call does nothing.
void ScreenRecordingController::stop(const std::optional<QString>& interruption) {
    if (m_diagnosticsOnly)
        return;
    if (m_timelapseRun) {
        stopTimelapse(m_timelapseRun, interruption);
        return;
    }
    if (!m_session)
        return;
    // Stored even when a stop is already under way: the note is read only when the save ends, so a
    // later interruption still reaches the result.
    if (interruption)
        m_session->notice = interruption;
    if (m_stopTask)
        return;
    setState(ScreenRecordingState::stopping());
    // Stops a begin() that is still queued behind this call.
    m_session->cancelled = true;
    m_firstFrameTimeout.reset();
    // The stop time is now, not when the save gets to it.
    const double stopTime = m_environment.streamClock();
    // Must be set before finalize(), which clears it again within the same call when there is no
    // output to save.
    m_stopTask = true;
    finalize(m_session, stopTime);
}

// Turns a stopped session into its final state: at once when no writer exists, otherwise after a
// background job has finished the movie.
void ScreenRecordingController::finalize(const std::shared_ptr<Session>& session, double stopTime) {
    if (!session->output) {
        if (session->stream)
            session->stream->stop();
        if (session->failure)
            setFailure(*session->failure, std::nullopt);
        else
            setState(ScreenRecordingState::idle());
        endStopTask();
        return;
    }
    // Asked here and not in the job, so grabbing ends promptly even if the job has to wait for its
    // turn.
    if (session->stream)
        session->stream->stop();
    const std::shared_ptr<ScreenCaptureStream> stream = session->stream;
    const std::shared_ptr<ScreenRecordingOutput> output = session->output;
    auto* watcher = new QFutureWatcher<ScreenRecordingResult>(this);
    // Connected before setFuture(), so a job that ends quickly cannot finish unnoticed. The
    // captured session keeps its notice and failure readable until then.
    connect(watcher, &QFutureWatcher<ScreenRecordingResult>::finished, this, [this, watcher, session] {
        watcher->deleteLater();
        const ScreenRecordingResult result = watcher->result();
        // A movie that could be finished counts as saved even if something failed on the way; the
        // failure then appears as its note, unless an interruption gave one.
        if (result) {
            std::optional<QString> note = session->notice;
            if (!note && session->failure)
                note = session->failure->description();
            setState(ScreenRecordingState::saved(QUrl::fromLocalFile(result->path), result->duration, note));
        } else if (!session->failure && result.error() == ScreenRecordingError::noFrames()) {
            // A start cancelled before any frame leaves no result.
            setState(ScreenRecordingState::idle());
        } else {
            // If the writer left its partial file on disk, the failed state carries its path, and
            // revealOutput() can show it.
            const QString partial = session->output->partialPath();
            setFailure(session->failure.value_or(result.error()),
                       QFileInfo::exists(partial) ? std::optional(partial) : std::nullopt);
        }
        // Comes after the final state is set, so those waiting in stopAndWait() see the outcome
        // and not "stopping".
        endStopTask();
    });
    // Waiting for the stream first means that the capture has ended before the movie is closed.
    // Both waits block, which is why they run in a job and not on the main thread.
    watcher->setFuture(runRecordingJob([stream, output, stopTime]() -> ScreenRecordingResult {
        if (stream)
            stream->wait();
        QFuture<ScreenRecordingResult> finishing = output->finish(stopTime);
        finishing.waitForFinished();
        return finishing.result();
    }));
}

// The recovery path is optional; when given, it becomes the URL that revealOutput() opens for a
// failed recording.
void ScreenRecordingController::setFailure(const ScreenRecordingError& error, std::optional<QString> recoveryPath) {
    // X11 has no capture permission to grant: no failure points at a settings page.
    std::optional<QUrl> recovery;
    if (recoveryPath)
        recovery = QUrl::fromLocalFile(*recoveryPath);
    qCWarning(lcScreenRecording) << "Recording failed:" << error.description();
    setState(ScreenRecordingState::failed(error.description(), recovery, false));
}

// Clears the stop flag and the session before calling anyone, so a waiter may start a new
// recording right away.
void ScreenRecordingController::endStopTask() {
    m_stopTask = false;
    m_session.reset();
    // The list is taken out before the loop: a waiter that calls stopAndWait() again adds to a
    // fresh list, not to the one being walked.
    const QList<std::function<void()>> waiters = std::exchange(m_stopWaiters, {});
    for (const auto& waiter : waiters)
        waiter();
}

// Also covers the finishing of an earlier timelapse: stop() finds no recording then, but
// m_stopTask is set and `done` waits for the compile. When nothing is left to save, `done` runs
// before this returns.
void ScreenRecordingController::stopAndWait(std::function<void()> done) {
    stop();
    if (m_stopTask)
        m_stopWaiters.append(std::move(done));
    else if (done)
        done();
}

void ScreenRecordingController::setTargetDisplay(std::optional<quint32> displayID) {
    // Takes effect at the next start. Passing the same ID again is useful too, as the check of the
    // recorded display below runs on each call.
    m_targetDisplayID = displayID;
    std::optional<quint32> recorded;
    if (m_session)
        recorded = m_session->displayID;
    else if (m_timelapseRun)
        recorded = m_timelapseRun->recorder->displayID();
    if (!recorded)
        return;
    // A recording stays on its display: only that display going away stops it.
    if (!displayActive(*recorded))
        stop(kDisplayGoneNote);
}

void ScreenRecordingController::revealOutput() {
    if (!m_environment.reveal)
        return;
    // Only a saved movie, or a failure with a recoverable file, has something to show; other
    // states do nothing.
    if (const auto* saved = m_state.as<ScreenRecordingState::Saved>())
        m_environment.reveal(saved->url.toLocalFile());
    else if (const auto* failed = m_state.as<ScreenRecordingState::Failed>(); failed && failed->recoveryURL)
        m_environment.reveal(failed->recoveryURL->toLocalFile());
}

void ScreenRecordingController::dismissResult() {
    // A busy state is left alone, so a late dismissal cannot hide a running recording or save.
    if (m_state.canStart())
        setState(ScreenRecordingState::idle());
}

void ScreenRecordingController::openPermissionSettings() {}

// Timelapse --------------------------------------------------------------------------------

void ScreenRecordingController::startTimelapse(quint32 displayID) {
    const TimelapsePlan plan(m_preferences->interval(), TimelapsePlan::defaultFrameRate);
    auto run = std::make_shared<TimelapseRun>();
    run->recorder = std::make_unique<TimelapseRecorder>(
        plan, m_preferences->idleFrames(), displayID, m_environment.wallClock(),
        TimelapseRecorder::Environment{m_environment.grabber, m_environment.timers, m_environment.streamClock,
                                       runsRoot()});
    // Stored before the first state change and before the recorder runs, because stop() finds a
    // timelapse only through this member.
    m_timelapseRun = run;
    setTimelapse(TimelapseProgress{plan, 0});
    setState(ScreenRecordingState::starting());
    // Checked after the run is stored, so the refusal takes the usual stop path; run() is skipped,
    // but cancel() and finish() are still called on the recorder.
    if (m_environment.captureRefused && m_environment.captureRefused()) {
        run->failure = ScreenRecordingError::permissionDenied();
        stop();
        return;
    }
    // The run owns the recorder that receives these callbacks, so they hold the run weakly to
    // avoid a cycle.
    const std::weak_ptr<TimelapseRun> weakRun = run;
    // The first callback gets the number of frames kept so far, the second an error that ends the
    // run. An error from a replaced or already stopped run is dropped.
    run->recorder->run(
        [this, weakRun](qint64 count) {
            if (auto alive = weakRun.lock())
                timelapseKept(count, alive);
        },
        [this, weakRun](const ScreenRecordingError& error) {
            const auto alive = weakRun.lock();
            if (!alive || alive != m_timelapseRun || alive->cancelled)
                return;
            alive->failure = error;
            stop();
        });
}

// The first kept frame turns starting into recording. Once the run is stopping, a late frame
// updates the count but cannot change the state.
void ScreenRecordingController::timelapseKept(qint64 count, const std::shared_ptr<TimelapseRun>& run) {
    if (run != m_timelapseRun)
        return;
    // A capture in flight when the user stopped is kept in the movie: count it as well.
    if (m_timelapse)
        setTimelapse(TimelapseProgress{m_timelapse->plan, count});
    if (!m_state.canStop())
        return;
    if (m_state.is<ScreenRecordingState::Starting>())
        setState(ScreenRecordingState::recording(m_environment.wallClock()));
}

// Mirrors the video path in two steps: the recorder is cancelled first, and only when it reports
// back is the movie compiled.
void ScreenRecordingController::stopTimelapse(const std::shared_ptr<TimelapseRun>& run,
                                              const std::optional<QString>& interruption) {
    // As with a video, the latest interruption is taken even while the compile runs, since the
    // note is read at its end.
    if (interruption)
        run->notice = interruption;
    if (m_stopTask)
        return;
    setState(ScreenRecordingState::stopping());
    m_stopTask = true;
    run->cancelled = true;
    // The callbacks hold the run strongly, so the recorder lives until its compile has reported,
    // whatever happens to m_timelapseRun.
    run->recorder->cancel([this, run] {
        auto* watcher = new QFutureWatcher<TimelapseResult>(this);
        connect(watcher, &QFutureWatcher<TimelapseResult>::finished, this, [this, watcher, run] {
            watcher->deleteLater();
            const TimelapseResult result = watcher->result();
            if (result) {
                std::optional<QString> note = run->notice;
                if (!note && run->failure)
                    note = run->failure->description();
                setState(ScreenRecordingState::saved(QUrl::fromLocalFile(result->path), result->duration, note));
            } else if (!run->failure && result.error() == ScreenRecordingError::noFrames()) {
                setState(ScreenRecordingState::idle());
            } else {
                // No recovery path is passed, so this failure has no file to reveal.
                setFailure(run->failure.value_or(result.error()), std::nullopt);
            }
            // Released before endStopTask(), so a waiter that starts or stops a recording does not
            // meet the finished run.
            m_timelapseRun.reset();
            setTimelapse(std::nullopt);
            endStopTask();
            // The failed run kept its frames: it is offered again at once.
            if (m_state.is<ScreenRecordingState::Failed>())
                scanForUnfinished();
        });
        watcher->setFuture(run->recorder->finish());
    });
}

// Compiles the run on offer without a recorder. It borrows the stopping state and m_stopTask, so
// no recording can start meanwhile and stopAndWait() waits for it, while m_timelapseRun stays
// empty.
void ScreenRecordingController::finishUnfinishedTimelapse() {
    if (!m_state.canStart() || m_diagnosticsOnly || m_stopTask || !m_unfinished)
        return;
    // Copied first, because the next line clears the member it comes from; the job needs the
    // manifest as well.
    const TimelapseManifest manifest = *m_unfinished;
    setUnfinished(std::nullopt);
    setTimelapse(TimelapseProgress{manifest.plan(), manifest.frameCount});
    setState(ScreenRecordingState::stopping());
    m_stopTask = true;
    const QString folder = TimelapseStorage::runFolder(runsRoot(), manifest.id);
    auto* watcher = new QFutureWatcher<TimelapseResult>(this);
    connect(watcher, &QFutureWatcher<TimelapseResult>::finished, this, [this, watcher] {
        watcher->deleteLater();
        const TimelapseResult result = watcher->result();
        if (result)
            setState(ScreenRecordingState::saved(QUrl::fromLocalFile(result->path), result->duration));
        else
            setFailure(result.error(), std::nullopt);
        setTimelapse(std::nullopt);
        endStopTask();
    });
    // The job works on its own copies of the manifest and the folder path and touches no member of
    // the controller.
    watcher->setFuture(runRecordingJob([manifest, folder] { return TimelapseCompiler::finish(manifest, folder); }));
}

void ScreenRecordingController::scanForUnfinished() {
    if (m_diagnosticsOnly)
        return;
    // Each scan takes the next number and only the latest may report: if scan 2 starts before scan
    // 1 ends, the result of scan 1 is dropped.
    const quint64 generation = ++m_scanGeneration;
    const QString root = runsRoot();
    auto* watcher = new QFutureWatcher<std::optional<TimelapseManifest>>(this);
    connect(watcher, &QFutureWatcher<std::optional<TimelapseManifest>>::finished, this,
            [this, watcher, generation] {
                watcher->deleteLater();
                // A recording that started meanwhile is never disturbed by the scan.
                if (generation != m_scanGeneration || !m_state.canStart() || m_timelapseRun)
                    return;
                // An empty result is passed on as well and withdraws an offer that no longer has a
                // run behind it.
                setUnfinished(watcher->result());
            });
    watcher->setFuture(runRecordingJob([root] { return TimelapseStorage::unfinished(root); }));
}

// Self-checks ------------------------------------------------------------------------------

void ScreenRecordingController::checkStartingCancellation(
    const QString& folder, std::function<void(std::expected<QString, QString>)> done) {
    const QString wrong = QStringLiteral("Starting cancellation or first-frame timeout produced the wrong final state.");
    if (!PrivateFiles::makePrivateFolder(folder)) {
        done(std::unexpected(wrong));
        return;
    }
    // Members are destroyed in reverse order, so the controller goes before the preferences it
    // refers to.
    struct Check {
        Preferences defaults = Preferences::inMemory();
        std::unique_ptr<ScreenRecordingController> controller;
    };
    const auto runCase = [folder](bool timedOut, std::function<void(bool)> finished) {
        auto check = std::make_shared<Check>();
        ScreenRecordingEnvironment environment = ScreenRecordingEnvironment::system();
        // The session is built by hand below and begin() never runs, so no stream is needed.
        environment.startStream = nullptr;
        check->controller = std::make_unique<ScreenRecordingController>(check->defaults, false, environment);
        ScreenRecordingController& controller = *check->controller;
        // The constructor's scan took number 1, so its result no longer matches and cannot disturb
        // the state under test.
        controller.m_scanGeneration = ~quint64(0) / 2;  // leaves any scan result unused
        auto session = std::make_shared<Session>(0);
        auto output = ScreenRecordingOutput::create(
            folder + QStringLiteral("/no-frames-") + uuidText(QUuid::createUuid()) + QStringLiteral(".mov"),
            ScreenRecordingDimensions{640, 360}, nullptr, nullptr);
        if (!output) {
            finished(false);
            return;
        }
        session->output = *output;
        // Sets what the first-frame timer would have set, without waiting for it.
        if (timedOut)
            session->failure = ScreenRecordingError::noFrames();
        controller.m_session = session;
        controller.setState(ScreenRecordingState::starting());
        // With an output but no stream, the save goes straight to finishing a movie without
        // frames. The waiter keeps the check alive until the outcome is read.
        controller.stopAndWait([check, timedOut, finished] {
            const ScreenRecordingState& state = check->controller->state();
            bool right = false;
            if (!timedOut) {
                right = state.is<ScreenRecordingState::Idle>();
            } else if (const auto* failed = state.as<ScreenRecordingState::Failed>()) {
                right = !failed->needsPermission &&
                        failed->message == ScreenRecordingError::noFrames().description();
            }
            // This runs inside the controller's own endStopTask(). Queueing the report lets that
            // call return before the last reference to the check, and with it the controller, is
            // released.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [check, finished, right] { finished(right); },
                                      Qt::QueuedConnection);
        });
    };
    // The time-out case runs only once the cancel case has passed, so `done` is called exactly
    // once on each path.
    runCase(false, [runCase, done, wrong](bool first) {
        if (!first) {
            done(std::unexpected(wrong));
            return;
        }
        runCase(true, [done, wrong](bool second) {
            if (second)
                done(QStringLiteral("Allocated writers with no frames: Cancel Starting ends idle; a real first-frame "
                                    "timeout retains its failure. No capture or permission request."));
            else
                done(std::unexpected(wrong));
        });
    });
}

std::expected<QString, QString> ScreenRecordingController::checkStillFrame(const QString& folder) {
    if (!PrivateFiles::makePrivateFolder(folder))
        return std::unexpected(QStringLiteral("The folder %1 could not be created.").arg(folder));
    auto output = ScreenRecordingOutput::create(
        folder + QStringLiteral("/still-frame-") + uuidText(QUuid::createUuid()) + QStringLiteral(".mov"),
        ScreenRecordingDimensions{640, 360}, nullptr, nullptr);
    if (!output)
        return std::unexpected(output.error().description());
    QImage grey(640, 360, QImage::Format_RGB32);
    grey.fill(QColor(128, 128, 128));
    (*output)->append(grey, 100.0);
    // The frame is stamped 100.0 and the stop time is 102.4, so the single picture has to stand
    // for 2.4 s.
    QFuture<ScreenRecordingResult> first = (*output)->finish(102.4);
    // Called before the first finish has been waited for, so the two requests can overlap.
    QFuture<ScreenRecordingResult> second = (*output)->finish(102.4);
    first.waitForFinished();
    second.waitForFinished();
    const ScreenRecordingResult a = first.result();
    const ScreenRecordingResult b = second.result();
    if (!a)
        return std::unexpected(a.error().description());
    // Both callers must receive the same outcome, path and duration included, not a second movie
    // or an error.
    if (a != b)
        return std::unexpected(QStringLiteral("Two finishes of one still-frame movie gave different results."));
    // The finished file is read back from disk, so the check covers what was written and not just
    // what the writer reported.
    const auto inspection = inspectMovie(a->path);
    if (!inspection || inspection->audioStreams != 0 || inspection->lastFrame != QSize(640, 360))
        return std::unexpected(QStringLiteral("The still-frame movie has audio or its last frame does not decode."));
    return QStringLiteral("Still frame: one synthetic frame, two concurrent finishes, one silent H.264 movie of "
                          "%1 s whose last frame decodes at 640 × 360.")
        .arg(a->duration, 0, 'f', 1);
}

}  // namespace quillmoor

#include "moc_screen_recording_controller.cpp"
