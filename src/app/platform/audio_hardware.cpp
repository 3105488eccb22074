#include "app/platform/audio_hardware.h"

#include "app/platform/pulse_audio_client.h"

#include <pulse/def.h>

using namespace Qt::StringLiterals;

namespace quillmoor {

namespace {

constexpr quint32 kSoundSourceFlag = 0x80000000u;

AudioDevice soundDevice(const SoundNode& node) {
    AudioDevice device;
    device.id = soundDeviceId(node.isOutput, node.index);
    device.uid = node.name;
    device.name = node.description;
    device.transport = soundTransport(node.bus, node.api, node.deviceClass, node.activePort, node.activePortType);
    (node.isOutput ? device.outputChannels : device.inputChannels) = node.channels;
    return device;
}

class SoundServerHardware final : public AudioHardware {
public:
    explicit SoundServerHardware(PulseAudioClient& client) : m_client(client) {}
    ~SoundServerHardware() override { stop(); }

    void start() override {
        if (m_running)
            return;
        m_running = true;
        connect(&m_client, &PulseAudioClient::stateChanged, this, &SoundServerHardware::announce);
        // The first answer is told even when it is that no server answers, which leaves
        // the state as it began.
        connect(&m_client, &PulseAudioClient::settledNow, this, &SoundServerHardware::announce);
        m_client.start();
        if (m_client.state().connected || m_client.settled())
            announce();
    }

    void stop() override {
        if (!m_running)
            return;
        m_running = false;
        disconnect(&m_client, nullptr, this, nullptr);
        m_client.stop();
    }

    void setVolume(quint32 device, float volume) override {
        if (const auto target = soundDeviceIndex(device))
            m_client.setVolume(target->first, target->second, volume);
    }

    void setMute(quint32 device, bool muted, Done done) override {
        const auto target = soundDeviceIndex(device);
        if (!target)
            return done(false);
        m_client.setMute(target->first, target->second, muted, std::move(done));
    }

    void setDefault(quint32 device, bool input, Done done) override {
        const auto target = soundDeviceIndex(device);
        const QList<SoundNode>& nodes = input ? m_client.state().inputs : m_client.state().outputs;
        for (const SoundNode& node : nodes)
            if (target && target->first == !input && node.index == target->second)
                return m_client.setDefault(!input, node.name, std::move(done));
        done(false);
    }

    void reload() override {
        if (!m_running)
            return;
        // The client's state follows every change the server announces; asking again
        // catches anything it has not announced yet.
        announce();
        m_client.refresh();
    }

private:
    void announce() { Q_EMIT read(audioReading(m_client.state())); }

    PulseAudioClient& m_client;
    bool m_running = false;
};

}  // namespace

AudioHardware::~AudioHardware() = default;

std::unique_ptr<AudioHardware> AudioHardware::soundServer(PulseAudioClient& client) {
    return std::make_unique<SoundServerHardware>(client);
}

quint32 soundDeviceId(bool output, quint32 index) {
    const quint32 id = (index + 1) & ~kSoundSourceFlag;
    return output ? id : (id | kSoundSourceFlag);
}

std::optional<std::pair<bool, quint32>> soundDeviceIndex(quint32 id) {
    const quint32 plain = id & ~kSoundSourceFlag;
    if (plain == 0)
        return std::nullopt;
    return std::pair{(id & kSoundSourceFlag) == 0, plain - 1};
}

AudioDevice::Transport soundTransport(const QString& bus, const QString& api, const QString& deviceClass,
                                      const QString& activePort, int activePortType) {
    using T = AudioDevice::Transport;
    if (bus == "bluetooth"_L1 || api == "bluez"_L1 || activePortType == PA_DEVICE_PORT_TYPE_BLUETOOTH)
        return T::bluetooth;
    if (bus == "usb"_L1 || activePortType == PA_DEVICE_PORT_TYPE_USB)
        return T::usb;
    if (activePortType == PA_DEVICE_PORT_TYPE_HDMI || activePort.contains("hdmi"_L1, Qt::CaseInsensitive) ||
        activePort.contains("displayport"_L1, Qt::CaseInsensitive))
        return T::display;
    if (api == "raop"_L1)
        return T::airPlay;
    if (bus == "pci"_L1 || bus == "isa"_L1 || bus == "platform"_L1)
        return T::builtIn;
    if (deviceClass == "abstract"_L1)
        return T::virtual_;
    return T::other;
}

AudioDeviceReading audioReading(const SoundServerState& state) {
    AudioDeviceReading reading;
    reading.connected = state.connected;
    for (const SoundNode& node : state.outputs)
        reading.devices.append(soundDevice(node));
    for (const SoundNode& node : state.inputs)
        if (!node.isMonitor)
            reading.devices.append(soundDevice(node));
    if (const SoundNode* output = state.defaultOutput()) {
        reading.output = soundDeviceId(true, output->index);
        reading.levels.outputVolume = output->volume;
        reading.levels.outputMuted = output->muted;
    }
    if (const SoundNode* input = state.defaultInput(); input && !input->isMonitor) {
        reading.input = soundDeviceId(false, input->index);
        reading.levels.inputMuted = input->muted;
    }
    return reading;
}

}  // namespace quillmoor

#include "moc_audio_hardware.cpp"
