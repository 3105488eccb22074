#pragma once

// The "Screen recording" settings card: video or timelapse, and for a timelapse the
// capture interval (with how long an hour of work becomes) and how readily idle frames
// are skipped. Bound to the recorder's own preferences; holds no state of its own.

#include "app/ui/quillmoor_settings_group.h"

class QComboBox;
class QLabel;

namespace quillmoor {

class QuillmoorSegmented;
class ScreenRecordingPreferences;

class RecordingSettingsGroup : public QuillmoorSettingsGroup {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordingSettingsGroup)

public:
    explicit RecordingSettingsGroup(ScreenRecordingPreferences& preferences, QWidget* parent = nullptr);

    QuillmoorSegmented& modeControl() const { return *m_mode; }
    QComboBox& intervalPicker() const { return *m_interval; }
    QComboBox& idleFramesPicker() const { return *m_idleFrames; }
    // The captions shown now, top to bottom.
    QStringList captions() const;

private:
    void sync();

    ScreenRecordingPreferences& m_preferences;
    QuillmoorSegmented* m_mode = nullptr;
    QWidget* m_timelapse = nullptr;
    QComboBox* m_interval = nullptr;
    QComboBox* m_idleFrames = nullptr;
    QLabel* m_hour = nullptr;
    QLabel* m_videoCaption = nullptr;
};

}  // namespace quillmoor
