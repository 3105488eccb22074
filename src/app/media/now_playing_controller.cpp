#include "app/media/now_playing_controller.h"

namespace quillmoor {

void NowPlayingController::start() {
    m_running = true;
}

void NowPlayingController::stop() {
    m_running = false;
    m_watching = false;
}

void NowPlayingController::publish(std::optional<NowPlayingTrack> track) {
    if (track == m_track)
        return;
    m_track = std::move(track);
    if (onPublish)
        onPublish();
    if (m_watching && m_track && onTrackChange)
        onTrackChange(*m_track);
}

}  // namespace quillmoor
