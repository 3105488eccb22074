#pragma once

// The audio module's view of the sound devices; the crown reads whether the default
// input is muted.

#include <QtCore/QObject>

namespace quillmoor {

class AudioDeviceController : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AudioDeviceController)

public:
    explicit AudioDeviceController(QObject* parent = nullptr) : QObject(parent) {}

    // The default input device is muted.
    bool inputMuted() const { return m_inputMuted; }
    void setInputMuted(bool muted);

Q_SIGNALS:
    void changed();

private:
    bool m_inputMuted = false;
};

}  // namespace quillmoor
