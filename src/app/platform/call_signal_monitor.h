#pragma once

// Whether the user is on a call (microphone or camera in use). Listening for device use
// arrives with the audio and camera layer; until then a started monitor reports no call.

#include <optional>

#include <QtCore/QObject>

namespace quillmoor {

class CallSignalMonitor : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CallSignalMonitor)

public:
    static CallSignalMonitor& shared();

    // Does nothing when already running.
    void start();
    bool running() const { return m_running; }
    bool onCall() const { return m_state.value_or(false); }
    // Whether a call is going on; none until the monitor has a reading.
    std::optional<bool> state() const { return m_state; }

    // The app's own microphone captures (dictation, the day plan), counted up when one
    // starts and down when it ends, so that the app's own use is never taken for a call.
    // Any thread.
    static void ownCapture(bool running);
    static int ownCaptures();

Q_SIGNALS:
    void stateChanged();

private:
    CallSignalMonitor() = default;
    void setState(std::optional<bool> state);

    bool m_running = false;
    std::optional<bool> m_state;
};

}  // namespace quillmoor
