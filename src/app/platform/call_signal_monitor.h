#pragma once

// Whether the user is on a call: who records from a microphone (the sound server's
// recording streams on real inputs, named through a table of known call apps and
// browsers) and whether a camera is open, fed into the call signal's on-delay and hold.
// A reading is taken when the sound server or the camera nodes announce a change; a
// one-shot timer lets the on-delay or the hold run out. Main thread.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QObject>

#include "core/foundation/timer_source.h"
#include "core/curtain/call_signal.h"

namespace quillmoor {

class CameraUsers;
class PulseAudioClient;
struct SoundServerState;

class CallSignalMonitor : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CallSignalMonitor)

public:
    struct Sources {
        PulseAudioClient* sound = nullptr;
        CameraUsers* cameras = nullptr;
        TimerSource* timers = nullptr;
        // Seconds on a monotonic clock.
        std::function<double()> now;
        qint32 ownPid = 0;
    };

    static CallSignalMonitor& shared();
    // A monitor on the given sources, which outlive it (tests).
    explicit CallSignalMonitor(Sources sources, QObject* parent = nullptr);
    ~CallSignalMonitor() override;

    // Does nothing when already running.
    void start();
    bool running() const { return m_running; }
    // None until the first reading has been evaluated.
    const std::optional<CallState>& state() const { return m_state; }
    std::optional<bool> inCall() const;
    bool onCall() const { return m_state && m_state->inCall; }

    // The app's own microphone captures (dictation, the day plan), counted in when one
    // starts and out when it ends, so the app's own use is never taken for a call. The
    // count never drops below 0. Any thread.
    static void ownCapture(bool running);
    static int ownCaptures();

    // The microphone clients of a sound server reading: recording streams that are not
    // paused, on inputs that are no monitors, in the server's order.
    static QList<MicClient> micClients(const SoundServerState& state);
    // The known app id of a Linux program ("zoom" → "us.zoom.xos"); none for others.
    static std::optional<QString> knownAppId(const QString& binary);

Q_SIGNALS:
    void stateChanged();

private:
    void changed();
    void evaluate();
    void publish();

    Sources m_sources;
    std::unique_ptr<PulseAudioClient> m_ownSound;
    std::unique_ptr<CameraUsers> m_ownCameras;
    std::unique_ptr<TimerSource> m_ownTimers;
    bool m_running = false;
    std::optional<CallSignal> m_signal;
    std::optional<CallState> m_state;
    std::unique_ptr<TimerSource::Pending> m_wait;
};

}  // namespace quillmoor
