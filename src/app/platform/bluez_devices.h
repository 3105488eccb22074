#pragma once

// The paired Bluetooth devices as BlueZ knows them on the system bus: one report of them
// in the shape the Bluetooth report reader takes, and connecting or disconnecting one.
// Every call answers later on the calling thread's event loop; nothing here blocks.

#include <expected>
#include <functional>

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusObjectPath>

namespace quillmoor {

// What GetManagedObjects answers: each object's interfaces with their properties.
using BluezInterfaces = QMap<QString, QVariantMap>;
using BluezObjects = QMap<QDBusObjectPath, BluezInterfaces>;

// A failed read: domain "QuillmoorBluetooth", code 1 for a time-out, 2 for a report too
// large, 3 when BlueZ cannot be reached.
struct BluetoothReadError {
    enum Code : int { timedOut = 1, tooLarge = 2, unavailable = 3 };

    int code = unavailable;
    QString description;

    static BluetoothReadError make(Code code);
};

class BluezDevices : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BluezDevices)

public:
    static constexpr qsizetype reportLimit = 8 * 1024 * 1024;

    struct Timeouts {
        int readMs = 15'000;
        // A Connect that never answers still ends here, so the caller's busy flag clears.
        int linkMs = 25'000;
    };

    // The system bus.
    explicit BluezDevices(QObject* parent = nullptr);
    BluezDevices(QDBusConnection bus, Timeouts timeouts, QObject* parent = nullptr);
    ~BluezDevices() override;

    using ReportResult = std::expected<QByteArray, BluetoothReadError>;

    // Calls `done` once with the report's JSON or the failure.
    void readReport(std::function<void(ReportResult)> done);
    // Calls `done` once: whether the device, known by its address from the last report,
    // connected.
    void connectDevice(const QString& address, std::function<void(bool)> done);
    // Calls `done` once when the attempt ended, whatever its outcome.
    void disconnectDevice(const QString& address, std::function<void()> done);

    // "AA:BB:CC:DD:EE:FF", upper-case hexadecimal only.
    static bool isAddress(const QString& address);
    // The paired devices of `objects` as the report's JSON; `paths` gets each device's
    // object path by address.
    static QByteArray report(const BluezObjects& objects, QHash<QString, QString>* paths = nullptr);

private:
    void link(const QString& address, const QString& member, std::function<void(bool)> done);

    QDBusConnection m_bus;
    Timeouts m_timeouts;
    // Object paths of the devices of the last report, by address.
    QHash<QString, QString> m_paths;
};

}  // namespace quillmoor
