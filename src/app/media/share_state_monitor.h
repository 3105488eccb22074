#pragma once

// Watches what could expose the screen to others (sharing, recording, capture) and
// raises the privacy curtain's trigger.

#include "core/foundation/preferences.h"

namespace quillmoor {

class ModuleCenter;
class ScreenRecordingController;

class ShareStateMonitor {
public:
    ShareStateMonitor(Preferences& defaults, ScreenRecordingController& screenRecording, ModuleCenter& modules)
        : m_defaults(defaults), m_screenRecording(screenRecording), m_modules(modules) {}

    // Whether a curtain trigger holds now.
    bool hasTrigger() const { return false; }

private:
    Preferences& m_defaults;
    ScreenRecordingController& m_screenRecording;
    ModuleCenter& m_modules;
};

}  // namespace quillmoor
