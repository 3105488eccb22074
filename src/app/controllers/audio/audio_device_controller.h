#pragma once

// The Audio module's controller: the sound devices, the default output and input, the
// output's volume and mute and the input's mute, kept current from the sound server
// while started; and the user's commands on them. Every reading and answer comes back
// on the main thread; nothing here waits for the server.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include "app/platform/audio_hardware.h"
#include "core/audio/audio_device.h"

namespace quillmoor {

class AudioDeviceController : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AudioDeviceController)

public:
    // The sound server of this session.
    explicit AudioDeviceController(QObject* parent = nullptr);
    explicit AudioDeviceController(std::unique_ptr<AudioHardware> hardware, QObject* parent = nullptr);
    ~AudioDeviceController() override;

    // Every device with a name and at least one channel: outputs, then inputs.
    const QList<AudioDevice>& devices() const { return m_devices; }
    // 0 when there is none.
    quint32 defaultOutput() const { return m_defaultOutput; }
    quint32 defaultInput() const { return m_defaultInput; }
    // From 0 to 1; none without a default output.
    std::optional<float> outputVolume() const { return m_outputVolume; }
    bool outputMuted() const { return m_outputMuted; }
    bool inputMuted() const { return m_inputMuted; }
    // The last reading found no sound server (none running, or it went away).
    bool soundServerMissing() const { return m_reading && !m_reading->connected; }
    // The sentence of the last failed command, until a mute or switch succeeds.
    const std::optional<QString>& lastError() const { return m_lastError; }

    // Setters for self-checks and sample states; each tells observers only of a change.
    void setDevices(QList<AudioDevice> devices);
    void setDefaultOutput(quint32 id);
    void setDefaultInput(quint32 id);
    void setOutputVolumeValue(std::optional<float> volume);
    void setOutputMuted(bool muted);
    void setInputMuted(bool muted);
    void setLastError(std::optional<QString> error);

    // Outputs and inputs in display order; a device with both is in both.
    QList<AudioDevice> outputs() const;
    QList<AudioDevice> inputs() const;
    std::optional<AudioDevice> currentOutput() const;
    std::optional<AudioDevice> currentInput() const;

    // Both do nothing when already in that state.
    void start();
    void stop();
    bool running() const { return m_listening; }

    // Sets the default output's volume (held to 0…1); above 0 it also unmutes.
    void setOutputVolume(float value);
    // Mutes or unmutes the default input or output; the flag changes at once.
    void setMute(bool muted, bool input);
    // Makes a device the default output (input false) or input.
    void setDefault(quint32 id, bool input);

    // A Bluetooth output appeared while running.
    std::function<void(const AudioDevice&)> onBluetoothOutputAdded;
    // The output volume (0 to 1) or its mute changed.
    std::function<void(float, bool)> onOutputLevelChange;

Q_SIGNALS:
    void changed();

private:
    void apply(const AudioDeviceReading& reading);
    void applyReading(const AudioDeviceReading& reading);
    // `since`: the levels to compare with, when not the ones held now.
    void applyLevels(const AudioLevels& levels, bool notify, const std::optional<AudioLevels>& since = std::nullopt);
    template <typename T>
    void assign(T& field, T value);

    std::unique_ptr<AudioHardware> m_hardware;
    QList<AudioDevice> m_devices;
    quint32 m_defaultOutput = 0;
    quint32 m_defaultInput = 0;
    std::optional<float> m_outputVolume;
    bool m_outputMuted = false;
    bool m_inputMuted = false;
    std::optional<QString> m_lastError;
    bool m_listening = false;
    bool m_loadedOnce = false;
    // The last reading, so a refused command puts the real state back.
    std::optional<AudioDeviceReading> m_reading;
    // What was known when the sound server went away, until it is back: its return
    // announces nothing that was there before.
    struct BeforeLoss {
        QSet<QString> uids;
        AudioLevels levels;
    };
    std::optional<BeforeLoss> m_beforeLoss;
};

}  // namespace quillmoor
