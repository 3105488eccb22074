/*
 * Holds the sound devices, defaults and levels as last read, and sends the user's volume, mute and
 * default commands to the hardware. Readings enter at apply, which drops them unless the
 * controller is started, and pass through applyReading and applyLevels to the setters. Volume and
 * mute commands change the local field first and then go out, while a new default shows only once
 * a reading brings it. The two callbacks depend on comparing new state with what was held before,
 * so old values are captured before the setters overwrite them.
 */
#include "app/controllers/audio/audio_device_controller.h"

#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QSet>

#include "app/platform/pulse_audio_client.h"

namespace quillmoor {

AudioDeviceController::AudioDeviceController(QObject* parent)
    : AudioDeviceController(AudioHardware::soundServer(PulseAudioClient::shared()), parent) {}

AudioDeviceController::AudioDeviceController(std::unique_ptr<AudioHardware> hardware, QObject* parent)
    : QObject(parent), m_hardware(std::move(hardware)) {
    // Connected for the object's whole life, so apply itself has to check that the controller is
    // started.
    connect(m_hardware.get(), &AudioHardware::read, this, &AudioDeviceController::apply);
}

AudioDeviceController::~AudioDeviceController() {
    stop();
}

// Stores before emitting, so observers read the new value. One reading can emit several times, and
// during the earlier signals the later fields are still old: a new device list is announced while
// the default ids are from the previous reading.
template <typename T>
void AudioDeviceController::assign(T& field, T value) {
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT changed();
}

void AudioDeviceController::setDevices(QList<AudioDevice> devices) {
    assign(m_devices, std::move(devices));
}
void AudioDeviceController::setDefaultOutput(quint32 id) {
    assign(m_defaultOutput, id);
}
void AudioDeviceController::setDefaultInput(quint32 id) {
    assign(m_defaultInput, id);
}
void AudioDeviceController::setOutputVolumeValue(std::optional<float> volume) {
    assign(m_outputVolume, volume);
}
void AudioDeviceController::setOutputMuted(bool muted) {
    assign(m_outputMuted, muted);
}
void AudioDeviceController::setInputMuted(bool muted) {
    assign(m_inputMuted, muted);
}
void AudioDeviceController::setLastError(std::optional<QString> error) {
    assign(m_lastError, std::move(error));
}

QList<AudioDevice> AudioDeviceController::outputs() const {
    QList<AudioDevice> list;
    for (const AudioDevice& device : m_devices)
        if (device.isOutput())
            list.append(device);
    return AudioDevice::sorted(std::move(list));
}

QList<AudioDevice> AudioDeviceController::inputs() const {
    QList<AudioDevice> list;
    for (const AudioDevice& device : m_devices)
        if (device.isInput())
            list.append(device);
    return AudioDevice::sorted(std::move(list));
}

// None when the default id matches no listed device, which can also happen briefly between
// setDevices and setDefaultOutput in one reading.
std::optional<AudioDevice> AudioDeviceController::currentOutput() const {
    for (const AudioDevice& device : m_devices)
        if (device.id == m_defaultOutput)
            return device;
    return std::nullopt;
}

std::optional<AudioDevice> AudioDeviceController::currentInput() const {
    for (const AudioDevice& device : m_devices)
        if (device.id == m_defaultInput)
            return device;
    return std::nullopt;
}

void AudioDeviceController::start() {
    if (m_listening)
        return;
    // Set before the hardware starts, since apply would drop a reading that arrived during the
    // call.
    m_listening = true;
    m_hardware->start();
}

void AudioDeviceController::stop() {
    if (!m_listening)
        return;
    m_listening = false;
    m_hardware->stop();
    // The next start's first reading is a first reading again: it reports nothing.
    m_loadedOnce = false;
    // A snapshot kept from this run would make the next start compare against outdated devices and
    // levels.
    m_beforeLoss.reset();
}

void AudioDeviceController::apply(const AudioDeviceReading& reading) {
    if (!m_listening)
        return;
    // The missing state is derived from m_reading and bypasses assign, so its change is signalled
    // separately.
    const bool wasMissing = soundServerMissing();
    applyReading(reading);
    if (soundServerMissing() != wasMissing)
        Q_EMIT changed();
}

void AudioDeviceController::applyReading(const AudioDeviceReading& reading) {
    m_reading = reading;
    QSet<QString> known;
    // Collected before setDevices replaces the list, or no device would count as new.
    for (const AudioDevice& device : m_devices)
        known.insert(device.uid);
    std::optional<AudioLevels> levelsBefore;
    if (!reading.connected) {
        // A server that was never read has nothing to compare its first reading with.
        if (!m_loadedOnce) {
            setDevices(reading.devices);
            setDefaultOutput(reading.output);
            setDefaultInput(reading.input);
            applyLevels(reading.levels, false);
            return;
        }
        // Only the first disconnected reading takes the snapshot; a later one would record the
        // state already overwritten by the loss.
        if (!m_beforeLoss)
            m_beforeLoss = BeforeLoss{known, AudioLevels{m_outputVolume, m_outputMuted, m_inputMuted}};
    } else if (m_beforeLoss) {
        // A restarted server lists every device afresh: only what is new since the loss
        // is news.
        known.unite(m_beforeLoss->uids);
        // With volume 0.4 at the loss, a return at 0.4 and the same mute reports nothing, while a
        // return at 0.6 calls onOutputLevelChange.
        levelsBefore = m_beforeLoss->levels;
        m_beforeLoss.reset();
    }
    setDevices(reading.devices);
    if (m_loadedOnce && onBluetoothOutputAdded)
        for (const AudioDevice& device : reading.devices)
            if (device.transport == AudioDevice::Transport::bluetooth && device.isOutput() &&
                !known.contains(device.uid))
                onBluetoothOutputAdded(device);
    // Taken before the flag is set, so the first connected reading fills in the levels without
    // reporting them as a change.
    const bool wasLoaded = m_loadedOnce;
    m_loadedOnce = true;
    setDefaultOutput(reading.output);
    setDefaultInput(reading.input);
    applyLevels(reading.levels, wasLoaded, levelsBefore);
}

void AudioDeviceController::applyLevels(const AudioLevels& levels, bool notify,
                                        const std::optional<AudioLevels>& since) {
    // Checked again because a changed observer or the Bluetooth callback may have called stop
    // since apply, and a refused mute can be answered after a stop.
    if (!m_listening)
        return;
    const std::optional<float> volumeBefore = since ? since->outputVolume : m_outputVolume;
    const bool mutedBefore = since ? since->outputMuted : m_outputMuted;
    setOutputVolumeValue(levels.outputVolume);
    setOutputMuted(levels.outputMuted);
    setInputMuted(levels.inputMuted);
    // Needs a volume to report, so losing the output is silent. A change of input mute alone never
    // gets here.
    if (notify && m_outputVolume && (!volumeBefore || *volumeBefore != *m_outputVolume || mutedBefore != m_outputMuted) &&
        onOutputLevelChange)
        onOutputLevelChange(*m_outputVolume, m_outputMuted);
}

void AudioDeviceController::setOutputVolume(float value) {
    if (m_defaultOutput == 0)
        return;
    const float volume = value >= 0 ? std::min(value, 1.0f) : 0.0f;  // not-a-number fails >= 0
    // Stored first, so a later reading with the same volume and mute finds no difference and does
    // not call onOutputLevelChange. A request of 1.4 is stored as 1, one of -0.2 as 0.
    setOutputVolumeValue(volume);
    const bool unmute = volume > 0 && m_outputMuted;
    m_hardware->setVolume(m_defaultOutput, volume);
    if (unmute)
        setMute(false, false);
}

void AudioDeviceController::setMute(bool muted, bool input) {
    const quint32 device = input ? m_defaultInput : m_defaultOutput;
    if (device == 0)
        return;
    if (input)
        setInputMuted(muted);
    else
        setOutputMuted(muted);
    // The answer may come after the controller is destroyed; the pointer is null by then.
    QPointer<AudioDeviceController> self(this);
    m_hardware->setMute(device, muted, [self, input](bool ok) {
        if (!self)
            return;
        if (ok) {
            self->setLastError(std::nullopt);
            return;
        }
        self->setLastError(input ? QCoreApplication::translate("Quillmoor",
                                                               //: A microphone mute the sound server refused.
                                                               "This microphone can’t be muted by the sound server.")
                                 : QCoreApplication::translate("Quillmoor",
                                                               //: An output mute the sound server refused.
                                                               "This output can’t be muted by the sound server."));
        // The flag goes back to what the device last said.
        if (self->m_reading)
            self->applyLevels(self->m_reading->levels, true);
    });
}

// No field changes here: the default ids move only when a reading reports them, so a refusal has
// nothing to put back.
void AudioDeviceController::setDefault(quint32 id, bool input) {
    QPointer<AudioDeviceController> self(this);
    m_hardware->setDefault(id, input, [self](bool ok) {
        if (!self)
            return;
        self->setLastError(ok ? std::nullopt
                              : std::optional(QCoreApplication::translate(
                                    "Quillmoor",
                                    //: The sound server refused to make a device the default.
                                    "The sound server didn’t switch to that device.")));
        // A refusal often means the list is stale (the device went away): read it again.
        if (!ok && self->m_listening)
            self->m_hardware->reload();
    });
}

}  // namespace quillmoor

#include "moc_audio_device_controller.cpp"
