#pragma once

// The user's three screen-recording choices, read once from the defaults and written
// back at every assignment: video or timelapse, seconds between timelapse captures, and
// how readily a timelapse skips frames in which the screen barely changed.

#include <QtCore/QObject>

#include "core/recording/idle_frame_filter.h"
#include "core/recording/timelapse_plan.h"

namespace quillmoor {

class Preferences;

class ScreenRecordingPreferences : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScreenRecordingPreferences)

public:
    static constexpr char modeKey[] = "screenRecordingMode";
    static constexpr char intervalKey[] = "timelapseInterval";
    static constexpr char idleFramesKey[] = "timelapseIdleFrames";

    explicit ScreenRecordingPreferences(Preferences& defaults, QObject* parent = nullptr);

    ScreenRecordingMode mode() const { return m_mode; }
    double interval() const { return m_interval; }
    IdleFrameSensitivity idleFrames() const { return m_idleFrames; }
    // Each writes at once, also an unchanged value; `changed` only for a new one. The
    // interval is stored as given and brought into range when read back.
    void setMode(ScreenRecordingMode mode);
    void setInterval(double seconds);
    void setIdleFrames(IdleFrameSensitivity sensitivity);

    static QString title(ScreenRecordingMode mode);
    static QString title(IdleFrameSensitivity sensitivity);
    // How long the video of one hour of capture at `interval` is, as "1:15".
    static QString hourLength(double interval);

Q_SIGNALS:
    void changed();

private:
    Preferences& m_defaults;
    ScreenRecordingMode m_mode = ScreenRecordingMode::video;
    double m_interval = TimelapsePlan::defaultInterval;
    IdleFrameSensitivity m_idleFrames = IdleFrameSensitivity::medium;
};

}  // namespace quillmoor
