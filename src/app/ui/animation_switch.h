#pragma once

// Self-checks only: while animations are disabled, every running QVariantAnimation (and
// any other Qt animation) ends at once, at its end value, so a check measures or reads
// settled views instead of frames in between. The app never turns it on.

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

}  // namespace quillmoor::AnimationSwitch
