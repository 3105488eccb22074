#pragma once

// The Devices module's pane: a card for each connected Bluetooth headphone (its battery
// gauges, whether it plays the computer's sound, and buttons to route sound to it or
// disconnect it), the paired ones that are not connected with a Connect button each, and
// how to pair one when none is known. Everything is read from the two controllers on
// each change; every click is their command.

#include <optional>

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include "app/ui/curtain_views.h"
#include "core/devices/bluetooth_audio_device.h"
#include "core/curtain/curtain.h"

class QVBoxLayout;

namespace quillmoor {

class AudioDeviceController;
class BluetoothDevicesController;
class PaneHeader;
class QuillmoorButton;

class DevicesPane : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DevicesPane)

public:
    DevicesPane(BluetoothDevicesController& devices, AudioDeviceController& audio, QWidget* parent = nullptr);

    // The header's status line: "<name> · connected", "Checking Bluetooth…", "No
    // headphones connected" or "No headphones paired".
    static QString status(const BluetoothDevicesController& devices, const Curtain& curtain);
    // The gauges of a connected device's card, as (label, level).
    static QList<std::pair<QString, std::optional<int>>> gauges(const BluetoothAudioDevice& device);
    // The program and arguments that open the desktop's Bluetooth settings: the first
    // installed of GNOME's, Blueman's and KDE's; none when there is none.
    static std::optional<QStringList> bluetoothSettingsCommand();

private:
    void refresh();
    QWidget* emptyState();
    QWidget* hero(const BluetoothAudioDevice& device, bool hidden);
    QWidget* pairedRow(const BluetoothAudioDevice& device);

    BluetoothDevicesController& m_devices;
    AudioDeviceController& m_audio;
    PaneHeader* m_header = nullptr;
    QuillmoorButton* m_refresh = nullptr;
    QVBoxLayout* m_body = nullptr;
    PaneCurtain m_curtain{this, CurtainPane::devices};
};

}  // namespace quillmoor
