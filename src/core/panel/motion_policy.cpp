/*
 * Maps power and heat readings to a power mode, and accessibility and power flags to animation
 * settings.
 */
#include "core/panel/motion_policy.h"

namespace quillmoor {

PowerMode powerMode(bool lowPowerMode, ThermalState thermalState) {
    if (thermalState == ThermalState::critical)
        return PowerMode::minimal;
    if (thermalState == ThermalState::serious || lowPowerMode)
        return PowerMode::saver;
    return PowerMode::full;
}

// Reduce motion outranks economical for transitions only: with both set, views fade but still tick
// at 30 Hz.
MotionPolicy::MotionPolicy(bool reduceMotion, bool economical, bool quiet)
    : transitions(reduceMotion ? Transitions::fade
                  : economical ? Transitions::quickEase
                               : Transitions::spring),
      ambient(!reduceMotion && !economical && !quiet),
      frameInterval(economical ? 1.0 / 30.0 : 1.0 / 60.0) {}

}  // namespace quillmoor
