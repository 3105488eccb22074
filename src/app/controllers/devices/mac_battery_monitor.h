#pragma once

// Watches the computer's battery through UPower while the module settings show the
// battery reading: reads at start and again whenever UPower announces a change, keeps
// the latest reading and hands each event of the battery policy to `onEvent`. Main
// thread only; the bus is never waited for.

#include <functional>
#include <optional>

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusConnection>

#include "core/devices/mac_battery_policy.h"
#include "core/devices/mac_battery_reading.h"

namespace quillmoor {

class MacBatteryMonitor : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacBatteryMonitor)

public:
    // UPower on the system bus.
    explicit MacBatteryMonitor(QObject* parent = nullptr);
    explicit MacBatteryMonitor(QDBusConnection bus, QObject* parent = nullptr);
    ~MacBatteryMonitor() override;

    // Both do nothing when already in that state; stopping forgets the reading and the
    // policy's memory, so the first reading after a restart raises nothing.
    void start();
    void stop();
    bool running() const { return m_running; }
    const std::optional<MacBatteryReading>& reading() const { return m_reading; }

    // The description the battery reading takes, from UPower's `OnBattery` and one
    // device's properties; none unless the device is a present power-supply battery.
    static std::optional<QVariantMap> description(bool onBattery, const QVariantMap& device);

    std::function<void(const MacBatteryPolicy::Event&)> onEvent;

Q_SIGNALS:
    // The reading changed.
    void changed();

private Q_SLOTS:
    void upowerChanged();

private:
    void read();
    void readDevices(quint64 generation, bool onBattery, QStringList paths);
    void apply(quint64 generation, std::optional<MacBatteryReading> next);

    QDBusConnection m_bus;
    MacBatteryPolicy m_policy;
    std::optional<MacBatteryReading> m_reading;
    bool m_running = false;
    quint64 m_generation = 0;
    // One read at a time; a change announced meanwhile reads once more after it.
    bool m_readInFlight = false;
    bool m_readAgain = false;
};

}  // namespace quillmoor
