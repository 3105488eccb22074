#pragma once

// Whether the user is on a call (microphone or camera in use). Listening for device use
// arrives with the audio and camera layer; until then no call is ever reported.

namespace quillmoor {

class CallSignalMonitor {
public:
    static CallSignalMonitor& shared();

    // Does nothing when already running.
    void start();
    bool running() const { return m_running; }
    bool onCall() const { return false; }

    // The app's own microphone captures (dictation), counted up when one starts and down
    // when it ends, so that the app's own use is never taken for a call. Any thread.
    static void ownCapture(bool running);
    static int ownCaptures();

private:
    CallSignalMonitor() = default;
    bool m_running = false;
};

}  // namespace quillmoor
