#pragma once

// Tells when the desktop has a tray for the status item. Qt decides once per process,
// at its first tray question (constructing a QSystemTrayIcon included), whether to use
// the D-Bus tray (StatusNotifierItem); asked before the panel is up (the login race),
// it never uses it. So the status item is made only once a StatusNotifierItem host is
// registered with org.kde.StatusNotifierWatcher on the session bus, now or later.

#include <QtCore/QObject>
#include <QtDBus/QDBusConnection>

namespace quillmoor {

class StatusNotifierHost : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusNotifierHost)

public:
    static constexpr char kWatcherService[] = "org.kde.StatusNotifierWatcher";
    static constexpr char kWatcherPath[] = "/StatusNotifierWatcher";

    // Starts watching `bus` at once; `appeared` follows as soon as a host is known.
    explicit StatusNotifierHost(const QDBusConnection& bus, QObject* parent = nullptr);

    // False when the bus is not reachable: no host can ever be announced on it.
    bool watching() const { return m_watching; }
    // Whether a host has been seen.
    bool present() const { return m_present; }

Q_SIGNALS:
    // Once, when a host is first seen.
    void appeared();

private Q_SLOTS:
    void check();

private:
    QDBusConnection m_bus;
    bool m_watching = false;
    bool m_present = false;
};

}  // namespace quillmoor
