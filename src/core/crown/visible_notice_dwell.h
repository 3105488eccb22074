#pragma once

// How long a shown notice still has to stay. Time counts only while the notice is
// visible and neither the pointer nor VoiceOver rests on it; every operation takes the
// current uptime in seconds and first books the time run since counting last resumed.

#include <optional>
#include <set>

#include <QtCore/QtGlobal>

namespace quillmoor {

struct VisibleNoticeDwell {
    enum class Hold : quint8 { pointer, voiceOver };

    // What releasing the last hold leaves at least, so a reader has time to move away.
    static constexpr double afterPause = 2;

    double remaining = 0;  // seconds still to show, never negative
    bool visible = false;
    std::set<Hold> holds;
    std::optional<double> runningSince;  // uptime at which counting last resumed; none while paused

    VisibleNoticeDwell() = default;
    // Not visible, not held, not running; a negative or non-finite length becomes 0.
    explicit VisibleNoticeDwell(double seconds);

    void setVisible(bool isVisible, double now);
    // Adds or removes one hold; releasing the last one leaves at least afterPause.
    void setHeld(bool held, Hold hold, double now);
    // Raises the remaining time to `seconds` when that is more.
    void extend(double seconds, double now);

    // Remaining time at `now` without changing anything; never below zero.
    double secondsRemaining(double now) const;
    bool isRunning() const { return runningSince.has_value(); }

    bool operator==(const VisibleNoticeDwell&) const = default;

private:
    void book(double now);
    void resume(double now);
};

}  // namespace quillmoor
