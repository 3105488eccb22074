#include "app/media/now_playing_controller.h"

namespace quillmoor {

void NowPlayingController::start() {
    m_running = true;
}

void NowPlayingController::stop() {
    m_running = false;
    m_watching = false;
}

}  // namespace quillmoor
