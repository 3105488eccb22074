#pragma once

// Whether the user is at the machine, told to the agents through the presence file
// ~/.quillmoor/presence. Watching the session and the screen lock arrives with the
// presence layer; this form keeps its running state and always leaves no file behind.

namespace quillmoor {

class PresenceController {
public:
    static PresenceController& shared();

    // Does nothing when already running.
    void start();
    // Later callbacks of the old run are ignored; the presence file is removed.
    void stop();
    bool running() const { return m_running; }

private:
    PresenceController() = default;
    bool m_running = false;
};

}  // namespace quillmoor
