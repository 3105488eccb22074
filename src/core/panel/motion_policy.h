#pragma once

// How much the machine's power state lets the interface do, and which kind of motion
// animated views use.

#include <QtCore/QtGlobal>

namespace quillmoor {

enum class PowerMode : quint8 { full, saver, minimal };

// The platform's thermal pressure on the process.
enum class ThermalState : quint8 { nominal, fair, serious, critical };

// Critical heat gives minimal; serious heat or the low-power switch gives saver.
PowerMode powerMode(bool lowPowerMode, ThermalState thermalState);

struct MotionPolicy {
    enum class Transitions : quint8 { spring, quickEase, fade };

    // Reduce motion fades; an economical power mode eases quickly; otherwise springs.
    // Ambient animation runs only when none of the three is set; timelines tick at
    // 30 Hz when economical, else 60 Hz.
    MotionPolicy(bool reduceMotion, bool economical, bool quiet);

    Transitions transitions = Transitions::spring;
    bool ambient = true;
    double frameInterval = 1.0 / 60.0;  // seconds

    bool operator==(const MotionPolicy&) const = default;
};

}  // namespace quillmoor
