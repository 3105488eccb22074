#pragma once

// Screen recording and timelapse.

#include <QtCore/QObject>

#include "core/foundation/preferences.h"

namespace quillmoor {

class ScreenRecordingController : public QObject {
    Q_OBJECT

public:
    enum class State : quint8 { idle, starting, recording, stopping, saved, failed };

    ScreenRecordingController(Preferences& defaults, bool diagnosticsOnly, QObject* parent = nullptr)
        : QObject(parent), m_defaults(defaults), m_diagnosticsOnly(diagnosticsOnly) {}

    State state() const { return m_state; }
    // The recorder reports each step of a recording here.
    void setState(State state);
    // Recording, starting or stopping.
    bool busy() const { return m_state == State::starting || m_state == State::recording || m_state == State::stopping; }
    Preferences& defaults() const { return m_defaults; }

Q_SIGNALS:
    void stateChanged();

private:
    Preferences& m_defaults;
    bool m_diagnosticsOnly = false;
    State m_state = State::idle;
};

}  // namespace quillmoor
