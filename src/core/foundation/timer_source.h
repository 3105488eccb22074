#pragma once

// Where a model's waits come from: real timers in the program, a fake clock in tests.

#include <functional>
#include <memory>
#include <utility>

namespace quillmoor {

class TimerSource {
public:
    // A wait that has not fired yet; dropping it cancels it.
    class Pending {
    public:
        virtual ~Pending() = default;
    };

    virtual ~TimerSource() = default;

    // Calls `fire` once, on the calling thread's event loop, after `seconds`.
    virtual std::unique_ptr<Pending> after(double seconds, std::function<void()> fire) = 0;

    // Calls `tick` every `seconds` until the returned wait is dropped (the source outlives
    // it). Each wait is armed again before its tick runs, so the ticks keep their spacing
    // and a tick may drop the wait.
    std::unique_ptr<Pending> every(double seconds, std::function<void()> tick);
};

namespace timer_source_detail {

class Repeating final : public TimerSource::Pending {
public:
    Repeating(TimerSource& timers, double seconds, std::function<void()> tick)
        : m_timers(timers), m_seconds(seconds), m_tick(std::move(tick)) {
        arm();
    }

private:
    void arm() {
        m_wait = m_timers.after(m_seconds, [this] {
            // Kept here: the tick may drop this wait, and the tick with it.
            const std::function<void()> tick = m_tick;
            arm();
            tick();
        });
    }

    TimerSource& m_timers;
    double m_seconds;
    std::function<void()> m_tick;
    std::unique_ptr<TimerSource::Pending> m_wait;
};

}  // namespace timer_source_detail

inline std::unique_ptr<TimerSource::Pending> TimerSource::every(double seconds, std::function<void()> tick) {
    return std::make_unique<timer_source_detail::Repeating>(*this, seconds, std::move(tick));
}

}  // namespace quillmoor
