#pragma once

// Screen recording and timelapse.

#include "core/foundation/preferences.h"

namespace quillmoor {

class ScreenRecordingController {
public:
    enum class State : quint8 { idle, starting, recording, stopping, saved, failed };

    ScreenRecordingController(Preferences& defaults, bool diagnosticsOnly)
        : m_defaults(defaults), m_diagnosticsOnly(diagnosticsOnly) {}

    State state() const { return m_state; }
    // Recording, starting or stopping.
    bool busy() const { return m_state == State::starting || m_state == State::recording || m_state == State::stopping; }
    Preferences& defaults() const { return m_defaults; }

private:
    Preferences& m_defaults;
    bool m_diagnosticsOnly = false;
    State m_state = State::idle;
};

}  // namespace quillmoor
