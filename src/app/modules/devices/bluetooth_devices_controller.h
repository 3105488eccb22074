#pragma once

// The Devices module's Bluetooth side as the module center drives it: armed once the
// pane has been seen, scanning only while armed and visible.

#include <functional>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include "core/media/bluetooth_audio_device.h"

namespace quillmoor {

class BluetoothDevicesController {
public:
    static constexpr qsizetype maximumPendingNames = 32;

    BluetoothDevicesController() = default;
    BluetoothDevicesController(const BluetoothDevicesController&) = delete;
    BluetoothDevicesController& operator=(const BluetoothDevicesController&) = delete;

    // Armed: nothing scans while false.
    bool running = false;

    void setVisible(bool visible) { m_visible = visible && running; }
    bool visible() const { return m_visible; }
    // Disarms, hides and forgets pending connections.
    void stop() {
        running = false;
        m_visible = false;
        ++m_generation;
        m_pendingNames.clear();
    }
    // While armed, remembers a new audio connection to announce after the next refresh.
    void audioDeviceConnected(const QString& name) {
        if (!running || m_pendingNames.size() >= maximumPendingNames)
            return;
        m_pendingNames.append(name);
    }
    const QStringList& pendingNames() const { return m_pendingNames; }
    quint64 generation() const { return m_generation; }

    std::function<void(const BluetoothAudioDevice&)> onConnect;

private:
    bool m_visible = false;
    quint64 m_generation = 0;
    QStringList m_pendingNames;
};

}  // namespace quillmoor
