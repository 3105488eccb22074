/*
 * Keeps the list of Bluetooth audio devices current through asynchronous BlueZ reads, and connects
 * or disconnects one device at a time. refresh() asks for a read, startRead() sends it and
 * finishRead() applies the answer; requests made meanwhile are merged into one further read. Names
 * to announce travel with the read that will look for them. Callbacks carry the generation in
 * which they began, and stop() raises it, so a late answer releases its busy flag but leaves the
 * list and error alone.
 */
#include "app/controllers/devices/bluetooth_devices_controller.h"

#include <QtCore/QLoggingCategory>

#include "app/platform/bluez_devices.h"
#include "core/foundation/wall_clock_timer.h"
#include "core/devices/bluetooth_report.h"

Q_LOGGING_CATEGORY(lcBluetoothDevices, "app.quillmoor.Bluetooth")

using namespace Qt::StringLiterals;

namespace quillmoor {

BluetoothDevicesController::BluetoothDevicesController(QObject* parent)
    : BluetoothDevicesController(std::make_unique<BluezDevices>(), std::make_shared<WallClockTimerSource>(),
                                 parent) {}

// Both objects are used without a null check, so callers must pass real ones.
BluetoothDevicesController::BluetoothDevicesController(std::unique_ptr<BluezDevices> bluez,
                                                       std::shared_ptr<TimerSource> timers, QObject* parent)
    : QObject(parent), m_bluez(std::move(bluez)), m_timers(std::move(timers)) {}

// Defined here because the header only forward-declares BluezDevices, and unique_ptr needs the
// full type to delete it.
BluetoothDevicesController::~BluetoothDevicesController() = default;

template <typename T>
void BluetoothDevicesController::assign(T& field, T value) {
    // An equal value emits nothing, which lets callers set fields freely without flooding
    // observers.
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT changed();
}

QList<BluetoothAudioDevice> BluetoothDevicesController::connected() const {
    QList<BluetoothAudioDevice> result;
    for (const BluetoothAudioDevice& device : m_devices) {
        if (device.connected)
            result.append(device);
    }
    return result;
}

void BluetoothDevicesController::setDevices(QList<BluetoothAudioDevice> devices) {
    assign(m_devices, std::move(devices));
}
void BluetoothDevicesController::setLoading(bool loading) {
    assign(m_loading, loading);
}
void BluetoothDevicesController::setLastError(std::optional<QString> error) {
    assign(m_lastError, std::move(error));
}
void BluetoothDevicesController::setConnecting(std::optional<QString> address) {
    assign(m_connecting, std::move(address));
}
void BluetoothDevicesController::setUpdatedAt(std::optional<QDateTime> at) {
    assign(m_updatedAt, std::move(at));
}

void BluetoothDevicesController::setVisible(bool visible) {
    // Showing the pane has no effect while `running` is false, so `running` must be set before
    // this call.
    const bool effective = visible && running;
    if (effective == m_visible)
        return;
    m_visible = effective;
    m_visibleTimer.reset();
    if (!m_visible)
        return;
    refresh();
    armVisibleTimer();
}

void BluetoothDevicesController::armVisibleTimer() {
    m_visibleTimer = m_timers->after(visibleRefreshSeconds, [this] {
        // The next tick is armed before reading, so the 60 s rhythm does not depend on how long a
        // read takes.
        armVisibleTimer();
        refresh();
    });
}

void BluetoothDevicesController::refresh(const QSet<QString>& announcing) {
    if (!running)
        return;
    for (const QString& name : announcing) {
        // Once 32 names are waiting, further ones go unannounced, but the read itself still takes
        // place.
        if (m_pendingAnnouncements.size() >= maximumPendingNames)
            break;
        m_pendingAnnouncements.insert(name);
    }
    if (m_reading) {
        // The read in flight may have begun before the change that prompted this call, so another
        // must follow. Three calls during one read still lead to a single extra read.
        m_refreshPending = true;
        setLoading(true);
        return;
    }
    startRead();
}

void BluetoothDevicesController::startRead() {
    // Taking the names out here leaves those that arrive during this read for the next one.
    const QSet<QString> announcing = std::exchange(m_pendingAnnouncements, {});
    m_refreshPending = false;
    m_reading = true;
    m_readCancelled = false;
    setLoading(true);
    qCInfo(lcBluetoothDevices) << "Reading Bluetooth audio devices";
    const quint64 generation = m_generation;
    m_bluez->readReport([this, generation, announcing](BluezDevices::ReportResult report) {
        std::expected<QList<BluetoothAudioDevice>, QString> result;
        if (!report) {
            result = std::unexpected(report.error().description);
        } else if (auto devices = BluetoothReport::audioDevices(*report)) {
            result = std::move(*devices);
        } else {
            result = std::unexpected(devices.error().description());
        }
        // m_readCancelled is looked up when the answer arrives, so a stop() made during the read
        // is noticed.
        finishRead(generation, announcing, m_readCancelled, std::move(result));
    });
}

void BluetoothDevicesController::finishRead(quint64 generation, const QSet<QString>& announcing, bool cancelled,
                                            std::optional<std::expected<QList<BluetoothAudioDevice>, QString>> result) {
    // Cleared first, or the refresh() at the end would only mark another read as pending.
    m_reading = false;
    m_readCancelled = false;
    setLoading(false);
    if (!cancelled && current(generation) && result) {
        if (!*result) {
            // A failed read keeps the previous list and time, and the names it carried are not
            // announced.
            setLastError(result->error());
        } else {
            qCInfo(lcBluetoothDevices) << "Read" << (*result)->size() << "Bluetooth audio devices";
            setDevices(**result);
            setLastError(std::nullopt);
            setUpdatedAt(QDateTime::currentDateTimeUtc());
            // A copy, because onConnect may lead to calls that replace m_devices during the loop.
            const QList<BluetoothAudioDevice> devices = m_devices;
            for (const BluetoothAudioDevice& device : devices) {
                if (!device.connected || !announcing.contains(device.name))
                    continue;
                // onConnect may also call stop(), so this is checked again before each
                // announcement.
                if (!current(generation))
                    break;
                if (onConnect)
                    onConnect(device);
            }
        }
    }
    // This also serves a refresh made after a stop and restart while the old read was still out.
    if (running && m_refreshPending)
        refresh();
}

void BluetoothDevicesController::audioDeviceConnected(const QString& name) {
    if (!running || m_connectionNames.size() >= maximumPendingNames)
        return;
    // Each new name restarts the wait, but a repeated one does not. Names arriving at 0 s and 2 s
    // are both read for at 5 s.
    if (m_connectionNames.contains(name))
        return;
    m_connectionNames.insert(name);
    const quint64 token = ++m_connectionTimerToken;
    const quint64 generation = m_generation;
    m_connectionTimer = m_timers->after(settlingSeconds, [this, token, generation] {
        if (!current(generation) || token != m_connectionTimerToken || !m_connectionTimer)
            return;
        // Only forgets the handle: this wait has already fired.
        auto fired = std::move(m_connectionTimer);
        refresh(std::exchange(m_connectionNames, {}));
    });
}

void BluetoothDevicesController::connectDevice(const BluetoothAudioDevice& device) {
    // The flag is cleared only by BlueZ's answer. After the 20 s timeout the error is shown, yet
    // another link still has to wait for that answer.
    if (!running || m_linkBusy)
        return;
    m_linkBusy = true;
    const quint64 token = ++m_linkCounter;
    m_linkID = token;
    setConnecting(device.address);
    const quint64 generation = m_generation;
    m_linkTimer = m_timers->after(connectAnswerSeconds, [this, token, generation, device] {
        if (!current(generation) || m_linkID != token || m_connecting != device.address)
            return;
        auto fired = std::move(m_linkTimer);
        // Clearing the address makes an answer that comes later stop at its m_connecting check, so
        // it does not replace the timeout message.
        setConnecting(std::nullopt);
        setLastError(device.name + u" didn’t respond. Check that Bluetooth is on and the device is near."_s);
    });
    m_bluez->connectDevice(device.address, [this, token, generation, device](bool succeeded) {
        // Released before the generation check: the call has ended even if stop() came in between,
        // and otherwise no link could start again.
        m_linkBusy = false;
        if (!current(generation) || m_linkID != token)
            return;
        m_linkID.reset();
        m_linkTimer.reset();
        if (m_connecting != device.address)
            return;
        setConnecting(std::nullopt);
        setLastError(succeeded ? std::nullopt
                               : std::optional(device.name +
                                               u" didn’t connect. Open the case near your computer and try again."_s));
        refresh();
    });
}

void BluetoothDevicesController::disconnectDevice(const BluetoothAudioDevice& device) {
    if (!running || m_linkBusy)
        return;
    m_linkBusy = true;
    const quint64 generation = m_generation;
    m_bluez->disconnectDevice(device.address, [this, generation] {
        m_linkBusy = false;
        if (current(generation))
            refresh();
    });
}

void BluetoothDevicesController::stop() {
    // Must come first, since setVisible() and current() both depend on it.
    running = false;
    ++m_generation;
    setVisible(false);
    m_connectionTimer.reset();
    m_linkTimer.reset();
    if (m_reading)
        m_readCancelled = true;
    setLoading(false);
    m_refreshPending = false;
    m_connectionNames.clear();
    m_pendingAnnouncements.clear();
    setConnecting(std::nullopt);
    m_linkID.reset();
}

}  // namespace quillmoor

#include "moc_bluetooth_devices_controller.cpp"
