#pragma once

// The audio module's view of the sound devices; the crown reads whether the default
// input is muted.

#include <functional>

#include <QtCore/QObject>

#include "core/media/audio_device.h"

namespace quillmoor {

class AudioDeviceController : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AudioDeviceController)

public:
    explicit AudioDeviceController(QObject* parent = nullptr) : QObject(parent) {}

    // The default input device is muted.
    bool inputMuted() const { return m_inputMuted; }
    void setInputMuted(bool muted);

    // Both do nothing when already in that state.
    void start() { m_running = true; }
    void stop() { m_running = false; }
    bool running() const { return m_running; }

    // A Bluetooth output just appeared.
    std::function<void(const AudioDevice&)> onBluetoothOutputAdded;
    // The output volume (0 to 1) or its mute changed.
    std::function<void(float, bool)> onOutputLevelChange;

Q_SIGNALS:
    void changed();

private:
    bool m_inputMuted = false;
    bool m_running = false;
};

}  // namespace quillmoor
