#pragma once

// The Devices module's Bluetooth headphones: the paired audio devices with their battery
// levels, read from BlueZ when the pane shows (then every 60 s), on request, after a link
// and 3 s after a new Bluetooth output appears; and connecting or disconnecting one.
// Main thread only; results of an older generation or link are dropped.

#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include "core/foundation/timer_source.h"
#include "core/devices/bluetooth_audio_device.h"

namespace quillmoor {

class BluezDevices;

class BluetoothDevicesController : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BluetoothDevicesController)

public:
    static constexpr qsizetype maximumPendingNames = 32;
    static constexpr double visibleRefreshSeconds = 60;
    static constexpr double settlingSeconds = 3;
    static constexpr double connectAnswerSeconds = 20;

    // BlueZ on the system bus, wall-clock waits.
    explicit BluetoothDevicesController(QObject* parent = nullptr);
    BluetoothDevicesController(std::unique_ptr<BluezDevices> bluez, std::shared_ptr<TimerSource> timers,
                               QObject* parent = nullptr);
    ~BluetoothDevicesController() override;

    // Armed by the module center; nothing reads or links while false.
    bool running = false;

    const QList<BluetoothAudioDevice>& devices() const { return m_devices; }
    QList<BluetoothAudioDevice> connected() const;
    bool loading() const { return m_loading; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    // The address of the device being connected.
    const std::optional<QString>& connecting() const { return m_connecting; }
    const std::optional<QDateTime>& updatedAt() const { return m_updatedAt; }
    bool linkBusy() const { return m_linkBusy; }

    // Setters for self-checks and sample states; each tells observers only of a change.
    void setDevices(QList<BluetoothAudioDevice> devices);
    void setLoading(bool loading);
    void setLastError(std::optional<QString> error);
    void setConnecting(std::optional<QString> address);
    void setUpdatedAt(std::optional<QDateTime> at);

    void setVisible(bool visible);
    bool visible() const { return m_visible; }
    // Schedules a read; connected devices named in `announcing` are announced after it.
    void refresh(const QSet<QString>& announcing = {});
    // A new output device of this name appeared; announced after a 3 s settling time.
    void audioDeviceConnected(const QString& name);
    void connectDevice(const BluetoothAudioDevice& device);
    void disconnectDevice(const BluetoothAudioDevice& device);
    // Ends the work of the current generation; the list and error stay for the pane.
    void stop();
    quint64 generation() const { return m_generation; }

    std::function<void(const BluetoothAudioDevice&)> onConnect;

Q_SIGNALS:
    void changed();

private:
    void startRead();
    void finishRead(quint64 generation, const QSet<QString>& announcing, bool cancelled,
                    std::optional<std::expected<QList<BluetoothAudioDevice>, QString>> result);
    void armVisibleTimer();
    bool current(quint64 generation) const { return running && generation == m_generation; }
    template <typename T>
    void assign(T& field, T value);

    std::unique_ptr<BluezDevices> m_bluez;
    std::shared_ptr<TimerSource> m_timers;

    QList<BluetoothAudioDevice> m_devices;
    bool m_loading = false;
    std::optional<QString> m_lastError;
    std::optional<QString> m_connecting;
    std::optional<QDateTime> m_updatedAt;

    bool m_visible = false;
    quint64 m_generation = 0;
    std::unique_ptr<TimerSource::Pending> m_visibleTimer;
    // A read is in flight; `m_readCancelled` marks one a stop left to end on its own.
    bool m_reading = false;
    bool m_readCancelled = false;
    bool m_refreshPending = false;
    QSet<QString> m_pendingAnnouncements;
    QSet<QString> m_connectionNames;
    std::unique_ptr<TimerSource::Pending> m_connectionTimer;
    quint64 m_connectionTimerToken = 0;
    bool m_linkBusy = false;
    quint64 m_linkCounter = 0;
    std::optional<quint64> m_linkID;
    std::unique_ptr<TimerSource::Pending> m_linkTimer;
};

}  // namespace quillmoor
