#pragma once

// Self-checks only: while animations are disabled, every running QVariantAnimation (and
// any other Qt animation) ends at once, at its end value, so a check measures or reads
// settled views instead of frames in between. While they are stepped, they move only as
// far as the check moves their clock, so a frame part way always comes however long the
// machine keeps the check waiting. The app never turns either on.

#include <memory>

#include <QtCore/QAnimationDriver>

namespace quillmoor::AnimationSwitch {

// Installs (or removes) the animation clock that jumps to the end; main thread only.
void setAnimationsDisabled(bool disabled);
bool animationsDisabled();

// Starts the animations that were started since the last turn of the event loop and
// ends every running one now (no effect while animations are enabled).
void settle();

// Disables animations for its lifetime and restores the state it found.
class DisabledAnimations {
public:
    DisabledAnimations();
    ~DisabledAnimations();
    DisabledAnimations(const DisabledAnimations&) = delete;
    DisabledAnimations& operator=(const DisabledAnimations&) = delete;

private:
    bool m_was;
};

// A Qt animation clock that moves only by step(); each run counts from nought.
class SteppingAnimationDriver : public QAnimationDriver {
public:
    qint64 elapsed() const override { return m_elapsed; }
    void step(qint64 ms);
    // Installs it. Qt hands a clock that still runs (an animation on it, or its stop still
    // queued) straight over to this one; the time since that clock's last frame goes to its
    // own animations then, so none started on this one moves before it is stepped.
    void takeOver();

protected:
    void start() override;

private:
    qint64 m_elapsed = 0;
};

// Every Qt animation runs on a clock that moves only by step(), for its lifetime. A
// DisabledAnimations inside it ends them as usual and hands the clock back after; begun
// while animations are disabled, it leaves them so.
class SteppedAnimations {
public:
    SteppedAnimations();
    ~SteppedAnimations();
    SteppedAnimations(const SteppedAnimations&) = delete;
    SteppedAnimations& operator=(const SteppedAnimations&) = delete;

    // Starts the animations started since the last step, then moves the clock by `ms`.
    void step(int ms);

private:
    bool m_installed;
    std::unique_ptr<SteppingAnimationDriver> m_driver;
};

}  // namespace quillmoor::AnimationSwitch
