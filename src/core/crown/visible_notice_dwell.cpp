/*
 * Keeps the display time of a notice as a balance that is charged only while it is visible and
 * unheld. Each change books the elapsed time first, then alters the state, then decides whether
 * counting resumes; altering first would judge the past stretch by the new state.
 */
#include "core/crown/visible_notice_dwell.h"

#include <algorithm>
#include <cmath>

namespace quillmoor {

VisibleNoticeDwell::VisibleNoticeDwell(double seconds)
    : remaining(std::isfinite(seconds) && seconds > 0 ? seconds : 0) {}

void VisibleNoticeDwell::book(double now) {
    if (runningSince) {
        const double ran = now - *runningSince;
        // A clock that went back (or a non-finite time) books nothing.
        if (ran >= 0)
            remaining = std::max(0.0, remaining - ran);
    }
    runningSince.reset();
}

void VisibleNoticeDwell::resume(double now) {
    if (visible && remaining > 0 && holds.empty() && std::isfinite(now))
        runningSince = now;
    else
        runningSince.reset();
}

void VisibleNoticeDwell::setVisible(bool isVisible, double now) {
    book(now);
    visible = isVisible;
    resume(now);
}

void VisibleNoticeDwell::setHeld(bool held, Hold hold, double now) {
    book(now);
    const bool wasHeld = !holds.empty();
    if (held)
        holds.insert(hold);
    else
        holds.erase(hold);
    // With 0.5 s left, releasing the last hold gives 2 s, and with 6 s left it stays 6. Clearing a
    // hold that was not set adds nothing, because wasHeld is false.
    if (wasHeld && holds.empty() && remaining <= afterPause)
        remaining = afterPause;
    resume(now);
}

void VisibleNoticeDwell::extend(double seconds, double now) {
    book(now);
    if (std::isfinite(seconds) && seconds > remaining)
        remaining = seconds;
    resume(now);
}

double VisibleNoticeDwell::secondsRemaining(double now) const {
    double left = remaining;
    if (runningSince) {
        const double ran = now - *runningSince;
        if (ran >= 0)
            left -= ran;
    }
    return std::max(0.0, left);
}

}  // namespace quillmoor
