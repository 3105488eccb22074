/*
 * Tables pin down how power conditions select a mode and how three flags select animation
 * settings.
 */
#include <gtest/gtest.h>

#include "core/panel/motion_policy.h"

namespace quillmoor {
namespace {

TEST(PowerMode, HeatAndTheLowPowerSwitchLowerTheMode) {
    using T = ThermalState;
    const struct {
        bool lowPower;
        T thermal;
        PowerMode mode;
    } cases[] = {
        {false, T::nominal, PowerMode::full},     {false, T::fair, PowerMode::full},
        {true, T::nominal, PowerMode::saver},     {false, T::serious, PowerMode::saver},
        {true, T::serious, PowerMode::saver},     {true, T::critical, PowerMode::minimal},
        {false, T::critical, PowerMode::minimal},
    };
    // The more severe condition wins and the two do not add up: low power with serious heat is
    // still saver, and critical heat gives minimal whatever the switch says.
    for (const auto& c : cases)
        EXPECT_EQ(powerMode(c.lowPower, c.thermal), c.mode) << c.lowPower << " " << int(c.thermal);
}

TEST(MotionPolicy, TransitionsAmbientAndFrameInterval) {
    using Tr = MotionPolicy::Transitions;
    const struct {
        bool reduceMotion, economical, quiet;
        Tr transitions;
        bool ambient;
        double frameInterval;
    } cases[] = {
        {false, false, false, Tr::spring, true, 0.016666666666666666},
        {true, false, false, Tr::fade, false, 0.016666666666666666},
        {false, true, false, Tr::quickEase, false, 0.03333333333333333},
        {false, false, true, Tr::spring, false, 0.016666666666666666},
        {true, true, true, Tr::fade, false, 0.03333333333333333},
    };
    // Reduced motion outranks economy when choosing transitions, so all three flags together give
    // fade. Ambient motion needs all three off. The frame interval follows economy alone: 1/30 s
    // when set, 1/60 s otherwise.
    for (const auto& c : cases) {
        const MotionPolicy policy(c.reduceMotion, c.economical, c.quiet);
        EXPECT_EQ(policy.transitions, c.transitions);
        EXPECT_EQ(policy.ambient, c.ambient);
        EXPECT_EQ(policy.frameInterval, c.frameInterval);
    }
}

}  // namespace
}  // namespace quillmoor
