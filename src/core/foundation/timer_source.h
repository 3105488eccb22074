#pragma once

// Where a model's waits come from: real timers in the program, a fake clock in tests.

#include <functional>
#include <memory>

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
};

}  // namespace quillmoor
