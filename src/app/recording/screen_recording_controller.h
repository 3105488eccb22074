#pragma once

// Screen recording and timelapse.

#include <QtCore/QObject>

#include "core/foundation/preferences.h"
#include "core/media/screen_recording_state.h"
#include "core/media/timelapse_plan.h"

namespace quillmoor {

class ScreenRecordingController : public QObject {
    Q_OBJECT

public:
    ScreenRecordingController(Preferences& defaults, bool diagnosticsOnly, QObject* parent = nullptr)
        : QObject(parent), m_defaults(defaults), m_diagnosticsOnly(diagnosticsOnly) {}

    const ScreenRecordingState& state() const { return m_state; }
    // The recorder reports each step of a recording here.
    void setState(ScreenRecordingState state);
    // Recording, starting or stopping.
    bool busy() const { return m_state.isBusy(); }
    Preferences& defaults() const { return m_defaults; }
    // Starts a run in the chosen mode, or ends or cancels a running, starting or
    // stopping one. The recorder that does the work listens to `toggleRequested`.
    void toggle();
    // Present while a timelapse run, rather than a video, is under way.
    const std::optional<TimelapseProgress>& timelapse() const { return m_timelapse; }
    void setTimelapse(std::optional<TimelapseProgress> progress);

Q_SIGNALS:
    void stateChanged();
    void toggleRequested();

private:
    Preferences& m_defaults;
    bool m_diagnosticsOnly = false;
    ScreenRecordingState m_state;
    std::optional<TimelapseProgress> m_timelapse;
};

}  // namespace quillmoor
