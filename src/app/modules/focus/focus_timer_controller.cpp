#include "app/modules/focus/focus_timer_controller.h"

namespace quillmoor {

void FocusTimerController::setTimer(FocusTimer timer) {
    if (timer == m_timer)
        return;
    m_timer = std::move(timer);
    Q_EMIT changed();
}

}  // namespace quillmoor
