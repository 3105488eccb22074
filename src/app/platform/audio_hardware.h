#pragma once

// The sound devices as the audio device controller reads and commands them. The
// desktop form is the sound server (PulseAudio or PipeWire); tests give their own.
// Readings and answers arrive on the main thread.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QList>
#include <QtCore/QObject>

#include "core/audio/audio_device.h"

namespace quillmoor {

class PulseAudioClient;
struct SoundServerState;

struct AudioLevels {
    // The default output's volume from 0 to 1; none without a default output.
    std::optional<float> outputVolume;
    bool outputMuted = false;
    bool inputMuted = false;

    bool operator==(const AudioLevels&) const = default;
};

struct AudioDeviceReading {
    // False when the sound server went away: the reading is empty, not the devices gone.
    bool connected = true;
    // Outputs, then inputs, in the server's order.
    QList<AudioDevice> devices;
    // The default devices' ids; 0 for none.
    quint32 output = 0;
    quint32 input = 0;
    AudioLevels levels;

    bool operator==(const AudioDeviceReading&) const = default;
};

class AudioHardware : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AudioHardware)

public:
    using Done = std::function<void(bool ok)>;

    ~AudioHardware() override;

    // The sound server's devices through `client`, which outlives it.
    static std::unique_ptr<AudioHardware> soundServer(PulseAudioClient& client);

    // Readings flow between start and stop.
    virtual void start() = 0;
    virtual void stop() = 0;
    // Volume writes are not answered: a failure shows at the next reading.
    virtual void setVolume(quint32 device, float volume) = 0;
    virtual void setMute(quint32 device, bool muted, Done done) = 0;
    virtual void setDefault(quint32 device, bool input, Done done) = 0;
    // Reads every device again; the reading arrives through `read`.
    virtual void reload() = 0;

Q_SIGNALS:
    // A reading of every device, the defaults and their levels.
    void read(const quillmoor::AudioDeviceReading& reading);

protected:
    explicit AudioHardware(QObject* parent = nullptr) : QObject(parent) {}
};

// Sound-server ids: a sink's index + 1, a source's index + 1 with the top bit set, so
// every id is unique and none is 0 (sink and source indices overlap).
quint32 soundDeviceId(bool output, quint32 index);
// The sink (true) or source and its index behind an id; none for 0.
std::optional<std::pair<bool, quint32>> soundDeviceIndex(quint32 id);
// How a sink or source is attached, from device.bus, device.api, its class and port.
AudioDevice::Transport soundTransport(const QString& bus, const QString& api, const QString& deviceClass,
                                      const QString& activePort, int activePortType);
// The devices a sound server reading shows: sinks, then sources that are no monitors.
AudioDeviceReading audioReading(const SoundServerState& state);

}  // namespace quillmoor
