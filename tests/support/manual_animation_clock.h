#pragma once

// Qt's animations on a clock the test moves by hand: installed for its lifetime, so the
// animations started meanwhile advance only when the test steps it.

#include <QtCore/QCoreApplication>

#include "app/ui/animation_switch.h"

namespace quillmoor::testing {

// The app's stepping clock, installed whatever the animation switch says, and stepped after
// every posted event is delivered.
class ManualAnimationClock : public AnimationSwitch::SteppingAnimationDriver {
public:
    ManualAnimationClock() { takeOver(); }
    ~ManualAnimationClock() override { uninstall(); }
    void step(int ms) {
        // Animations join the timer from a queued call.
        QCoreApplication::sendPostedEvents();
        SteppingAnimationDriver::step(ms);
    }
};

}  // namespace quillmoor::testing
