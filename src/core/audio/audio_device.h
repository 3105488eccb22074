#pragma once

// One audio device (speakers, microphones, headphones, displays, network targets,
// virtual and aggregate devices) as the audio device controller reads it.

#include <optional>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>

namespace quillmoor {

struct AudioDevice {
    // How the device is attached; raw values are the case names.
    enum class Transport : quint8 { builtIn, bluetooth, usb, display, airPlay, virtual_, aggregate, other };

    quint32 id = 0;
    // The device's persistent identifier.
    QString uid;
    QString name;
    Transport transport = Transport::other;
    int inputChannels = 0;
    int outputChannels = 0;

    bool isInput() const { return inputChannels > 0; }
    bool isOutput() const { return outputChannels > 0; }
    // The symbol name drawn for the device in the input or the output column.
    QString symbol(bool forInput) const;

    // Display order: by attachment (built-in, Bluetooth, USB, display, AirPlay, other,
    // aggregate, virtual), then by name in the file manager's order; ties keep their
    // given order.
    static QList<AudioDevice> sorted(QList<AudioDevice> devices);

    bool operator==(const AudioDevice&) const = default;
};

QString toRaw(AudioDevice::Transport transport);
// Exact raw value, case included; anything else is none.
std::optional<AudioDevice::Transport> audioTransportFromRaw(QStringView raw);

}  // namespace quillmoor
