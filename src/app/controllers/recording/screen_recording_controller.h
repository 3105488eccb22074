#pragma once

// Records the display that hosts the panel, as a video (a capture thread feeding the
// movie writer) or as a screenshot timelapse compiled on stop, and offers a timelapse
// that an earlier launch left unfinished. Main thread only; the capture, the writing,
// the compile and the scan run elsewhere and report back here, where every result is
// checked against the recording it belongs to before it changes anything.

#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QFuture>
#include <QtCore/QObject>
#include <QtCore/QRect>

#include "core/foundation/timer_source.h"
#include "core/recording/screen_recording_error.h"
#include "core/recording/screen_recording_state.h"
#include "core/recording/timelapse_manifest.h"
#include "core/recording/timelapse_plan.h"

namespace quillmoor {

class Preferences;
class ScreenCaptureStream;
class ScreenGrabber;
class ScreenRecordingOutput;
struct ScreenRecordingAnchor;
class ScreenRecordingPreferences;
class TimelapseRecorder;

// What the controller needs from the system; tests replace each part.
struct ScreenRecordingEnvironment {
    std::shared_ptr<ScreenGrabber> grabber;
    std::shared_ptr<TimerSource> timers;
    // The refresh of our own windows, kept out of the capture while busy; empty: `timers`.
    std::shared_ptr<TimerSource> windowTimers;
    std::function<double()> streamClock;  // seconds, the frames' clock (CLOCK_MONOTONIC)
    std::function<double()> wallClock;    // seconds since 1970
    // True where the screen cannot be captured (a Wayland session).
    std::function<bool()> captureRefused;
    std::function<std::shared_ptr<ScreenCaptureStream>(std::shared_ptr<ScreenGrabber>, QRect,
                                                       std::shared_ptr<ScreenRecordingOutput>)>
        startStream;
    // Shows the file selected in the file manager.
    std::function<void(const QString&)> reveal;
    QString runsRoot;      // empty: the support folder's "Timelapse"
    QString moviesFolder;  // empty: the videos folder's "Quillmoor"

    // The X11 capture, Qt timers, the real clocks and FileManager1.
    static ScreenRecordingEnvironment system();
};

class ScreenRecordingController : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScreenRecordingController)

public:
    // The time a video may take to deliver its first frame.
    static constexpr double firstFrameTimeout = 10;
    // How often our own windows are looked up again while busy.
    static constexpr double ownWindowsPeriod = 0.2;

    ScreenRecordingController(Preferences& defaults, bool diagnosticsOnly, QObject* parent = nullptr);
    ScreenRecordingController(Preferences& defaults, bool diagnosticsOnly, ScreenRecordingEnvironment environment,
                              QObject* parent = nullptr);
    ~ScreenRecordingController() override;

    const ScreenRecordingState& state() const { return m_state; }
    // Self-checks set the state and the progress directly to draw fixtures.
    void setState(ScreenRecordingState state);
    bool busy() const { return m_state.isBusy(); }
    std::optional<quint32> targetDisplayID() const { return m_targetDisplayID; }
    // Present while a timelapse runs, is compiled or an unfinished one is finished.
    const std::optional<TimelapseProgress>& timelapse() const { return m_timelapse; }
    void setTimelapse(std::optional<TimelapseProgress> progress);
    // The unfinished run on offer; the card's "Not now" sets it to none.
    const std::optional<TimelapseManifest>& unfinished() const { return m_unfinished; }
    void setUnfinished(std::optional<TimelapseManifest> manifest);
    ScreenRecordingPreferences& preferences() const { return *m_preferences; }
    // "Record timelapse" while idle in timelapse mode, else the state's own title.
    QString actionTitle() const;
    // Whether the status card shows: not idle, or a run on offer.
    bool showsStatus() const;
    // Whole seconds the running recording has lasted, as of the last tick of its clock;
    // none unless recording. Every view of the elapsed time reads it, so they agree.
    std::optional<qint64> elapsedSeconds() const;

    void toggle();
    void start();
    // `interruption` becomes the saved result's note; a later one replaces it.
    void stop(const std::optional<QString>& interruption = std::nullopt);
    // Stops, then calls `done` once the save (or a compile) has ended.
    void stopAndWait(std::function<void()> done);
    void setTargetDisplay(std::optional<quint32> displayID);
    void revealOutput();
    void dismissResult();
    // There is no permission to grant on X11: nothing to open.
    void openPermissionSettings();
    void finishUnfinishedTimelapse();
    // The scan for unfinished runs, done at construction and after a failed run.
    void scanForUnfinished();

    // Self-check: a writer that never got a frame ends idle when its start is cancelled,
    // and failed with the no-frames text after a first-frame time-out. Uses no capture.
    static void checkStartingCancellation(const QString& folder,
                                          std::function<void(std::expected<QString, QString>)> done);
    // Self-check: one synthetic grey frame, two concurrent finishes, a silent movie whose
    // last frame decodes at 640 × 360.
    static std::expected<QString, QString> checkStillFrame(const QString& folder);

Q_SIGNALS:
    void stateChanged();
    // Each toggle, before it acts.
    void toggleRequested();
    // The running recording's elapsed seconds moved on, at each whole second of it.
    void elapsedChanged();

private:
    struct Session;
    struct TimelapseRun;

    void begin(const std::shared_ptr<Session>& session);
    void firstFrameArrived(const std::shared_ptr<Session>& session);
    void writerFailed(const std::shared_ptr<Session>& session, const ScreenRecordingError& error);
    void finalize(const std::shared_ptr<Session>& session, double stopTime);
    void setFailure(const ScreenRecordingError& error, std::optional<QString> recoveryPath);
    void startTimelapse(quint32 displayID);
    void timelapseKept(qint64 count, const std::shared_ptr<TimelapseRun>& run);
    void stopTimelapse(const std::shared_ptr<TimelapseRun>& run, const std::optional<QString>& interruption);
    void endStopTask();
    void refreshOwnWindows();
    void tickElapsed();
    bool displayActive(quint32 displayID) const;
    QString moviesFolder() const;
    QString runsRoot() const;

    Preferences& m_defaults;
    const bool m_diagnosticsOnly;
    ScreenRecordingEnvironment m_environment;
    std::unique_ptr<ScreenRecordingPreferences> m_preferences;
    ScreenRecordingState m_state;
    std::optional<quint32> m_targetDisplayID;
    std::optional<TimelapseProgress> m_timelapse;
    std::optional<TimelapseManifest> m_unfinished;
    std::shared_ptr<Session> m_session;
    std::shared_ptr<TimelapseRun> m_timelapseRun;
    bool m_stopTask = false;
    std::unique_ptr<TimerSource::Pending> m_firstFrameTimeout;
    std::unique_ptr<TimerSource::Pending> m_elapsedTick;
    qint64 m_elapsed = 0;
    QList<std::function<void()>> m_stopWaiters;
    std::unique_ptr<TimerSource::Pending> m_ownWindows;
    quint64 m_scanGeneration = 0;
    std::shared_ptr<ScreenRecordingAnchor> m_anchor;
};

}  // namespace quillmoor
