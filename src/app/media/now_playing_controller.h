#pragma once

// The now-playing reader of the music module (MPRIS players on Linux).

namespace quillmoor {

class NowPlayingController {
public:
    void start();
    void stop();
    bool running() const { return m_running; }
    // Whether the panel is open, which decides how often it reads.
    void setPanelOpen(bool open) { m_panelOpen = open; }
    // Follows track changes while the music activity wants them.
    void setWatchingTracks(bool watching) { m_watching = watching; }
    bool watchingTracks() const { return m_watching; }

private:
    bool m_running = false;
    bool m_panelOpen = false;
    bool m_watching = false;
};

}  // namespace quillmoor
