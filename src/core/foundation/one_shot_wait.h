#pragma once

// A TimerSource wait on a one-shot timer object that signals `fired` (the boot-time and
// the wall-clock timers): the callback runs once, queued, so it may drop the wait itself.

#include <functional>
#include <utility>

#include <QtCore/QObject>

#include "core/foundation/timer_source.h"

namespace quillmoor {

template <class Timer>
class OneShotWait final : public TimerSource::Pending {
public:
    // `arm` starts the timer once the callback is connected.
    template <class Arm>
    OneShotWait(std::function<void()> fire, Arm&& arm) : m_fire(std::move(fire)) {
        QObject::connect(
            &m_timer, &Timer::fired, &m_timer,
            [this] {
                auto fire = std::move(m_fire);
                if (fire)
                    fire();
            },
            Qt::QueuedConnection);
        std::forward<Arm>(arm)(m_timer);
    }

private:
    std::function<void()> m_fire;
    Timer m_timer;
};

}  // namespace quillmoor
