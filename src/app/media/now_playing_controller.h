#pragma once

// The now-playing reader of the music module (MPRIS players on Linux).

#include <functional>
#include <optional>

#include "core/media/now_playing_track.h"

namespace quillmoor {

class NowPlayingController {
public:
    void start();
    void stop();
    bool running() const { return m_running; }
    // Whether the panel is open, which decides how often it reads.
    void setVisible(bool visible) { m_visible = visible; }
    bool visible() const { return m_visible; }
    // Player notifications of track changes, wanted while the music activity shows.
    void watch() { m_watching = true; }
    void unwatch() { m_watching = false; }
    bool watching() const { return m_watching; }

    const std::optional<NowPlayingTrack>& track() const { return m_track; }
    // Takes a new reading; a different track is reported to `onTrackChange` while
    // watching.
    void publish(std::optional<NowPlayingTrack> track);

    std::function<void(const NowPlayingTrack&)> onTrackChange;
    // Told of every new reading, watched or not (the crown's music mark reads it).
    std::function<void()> onPublish;

private:
    bool m_running = false;
    bool m_visible = false;
    bool m_watching = false;
    std::optional<NowPlayingTrack> m_track;
};

}  // namespace quillmoor
