#pragma once

// A message bus of the test's own (dbus-daemon on a socket in a temporary folder), and a
// stand-in for a desktop's StatusNotifierItem watcher to put on it. For app tests.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>
#include <QtDBus/QDBusVirtualObject>

namespace quillmoor::testing {

class PrivateBus {
public:
    // A name the bus starts on demand, as a desktop's service files make it: asking for
    // it while it has no owner runs the program.
    struct Activatable {
        QString name;
        QString program;
    };

    explicit PrivateBus(const QList<Activatable>& activatable = {}) {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        const QString services = m_dir.filePath(QStringLiteral("services"));
        if (!m_dir.isValid() || !QDir().mkpath(services)) {
            ADD_FAILURE() << "no folder for the private bus";
            return;
        }
        for (const Activatable& service : activatable) {
            QFile entry(services + u'/' + service.name + QStringLiteral(".service"));
            if (!entry.open(QIODevice::WriteOnly)) {
                ADD_FAILURE() << "the private bus's service file could not be written";
                return;
            }
            entry.write("[D-BUS Service]\nName=" + service.name.toUtf8() + "\nExec=" + QFile::encodeName(service.program) +
                        "\n");
        }
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            ADD_FAILURE() << "the private bus's configuration could not be written";
            return;
        }
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir=" +
                   QFile::encodeName(m_dir.path()) +
                   "</listen><servicedir>" + QFile::encodeName(services) +
                   "</servicedir><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        file.close();
        m_daemon.start(daemon, {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                                QStringLiteral("--config-file=") + config});
        // The daemon prints its address once it listens: that line is its readiness. A
        // loaded machine may take seconds to get there, so it is awaited for up to a
        // minute; an installed daemon that never gets there fails the test, as a skip
        // would hide it.
        QElapsedTimer timer;
        timer.start();
        while (m_address.isEmpty() && timer.elapsed() < 60'000 && m_daemon.state() != QProcess::NotRunning) {
            if (m_daemon.canReadLine() || m_daemon.waitForReadyRead(100))  // wait: poll
                m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        }
        if (m_address.isEmpty())
            ADD_FAILURE() << "the private bus did not start: " << m_daemon.readAllStandardError().toStdString();
    }
    ~PrivateBus() {
        for (const QString& name : m_names)
            QDBusConnection::disconnectFromBus(name);
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(60'000))
            m_daemon.kill();
        m_daemon.waitForFinished(60'000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // False only when dbus-daemon is not installed, or when the bus failed to start (which
    // has already failed the test).
    bool running() const { return !m_address.isEmpty(); }
    // Where clients reach the bus, as DBUS_*_BUS_ADDRESS takes it.
    const QString& address() const { return m_address; }

    // A new connection to this bus under a name of its own.
    QDBusConnection connect() {
        const QString name = QStringLiteral("quillmoor-test-bus-%1").arg(reinterpret_cast<quintptr>(this)) +
                             u'-' + QString::number(m_names.size());
        m_names << name;
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};

// org.kde.StatusNotifierWatcher as a desktop's panel offers it, answering only what the
// app asks: whether a host (a tray) is registered, and the signal when one is.
class FakeStatusNotifierWatcher : public QDBusVirtualObject {
public:
    explicit FakeStatusNotifierWatcher(QDBusConnection bus) : m_bus(std::move(bus)) {}
    ~FakeStatusNotifierWatcher() override { leave(); }

    bool join(bool hostRegistered) {
        m_hostRegistered = hostRegistered;
        return m_bus.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), this) &&
               m_bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    }
    void registerHost() {
        m_hostRegistered = true;
        m_bus.send(QDBusMessage::createSignal(QStringLiteral("/StatusNotifierWatcher"),
                                              QStringLiteral("org.kde.StatusNotifierWatcher"),
                                              QStringLiteral("StatusNotifierHostRegistered")));
    }
    void leave() {
        m_bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        m_bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QLatin1StringView("org.freedesktop.DBus.Properties") ||
            message.member() != QLatin1StringView("Get") || message.arguments().size() != 2 ||
            message.arguments()[1].toString() != QLatin1StringView("IsStatusNotifierHostRegistered"))
            return false;
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(m_hostRegistered))));
        return true;
    }

private:
    QDBusConnection m_bus;
    bool m_hostRegistered = false;
};

}  // namespace quillmoor::testing
