#pragma once

// The program's own waits: single-shot Qt timers behind the TimerSource that models and
// controllers take, so tests can hand them a fake clock instead.

#include <QtCore/Qt>

#include "core/foundation/timer_source.h"

namespace quillmoor {

class QtTimerSource final : public TimerSource {
public:
    // A coarse timer may fire up to 5 % of its interval late; polling is happy with that,
    // deadlines and holds ask for a precise one.
    explicit QtTimerSource(Qt::TimerType type = Qt::CoarseTimer) : m_type(type) {}

    // Fires on the calling thread's event loop; the callback may drop its own wait.
    std::unique_ptr<Pending> after(double seconds, std::function<void()> fire) override;

private:
    Qt::TimerType m_type;
};

}  // namespace quillmoor
