#pragma once

// A session bus of the test's own that can start the calendar service's programs
// (evolution-data-server), with everything they keep inside the test's home. It becomes
// the process's session bus. running() is false where no dbus-daemon or calendar service
// is installed; an installed daemon that never starts fails the test instead.

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

namespace quillmoor::testing {

class CalendarServiceBus {
public:
    CalendarServiceBus() {
        using namespace Qt::StringLiterals;
        const QString daemon = QStandardPaths::findExecutable(u"dbus-daemon"_s);
        if (daemon.isEmpty() ||
            !QFile::exists(u"/usr/share/dbus-1/services/org.gnome.evolution.dataserver.Sources5.service"_s))
            return;
        QFile config(m_dir.filePath(u"bus.conf"_s));
        if (!config.open(QIODevice::WriteOnly))
            return;
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:dir=" +
                     QFile::encodeName(m_dir.path()) +
                     "</listen><standard_session_servicedirs/><policy context=\"default\">"
                     "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                     "<allow own=\"*\"/></policy></busconfig>\n");
        config.close();
        m_daemon.start(daemon, {u"--nofork"_s, u"--print-address"_s, u"--config-file="_s + config.fileName()});
        // Its printed address says it listens; a loaded machine may take seconds.
        QElapsedTimer timer;
        timer.start();
        while (!m_daemon.canReadLine() && timer.elapsed() < 60'000 && m_daemon.state() != QProcess::NotRunning)
            m_daemon.waitForReadyRead(100);  // wait: poll
        if (!m_daemon.canReadLine()) {
            ADD_FAILURE() << "the calendar service's bus did not start";
            return;
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    }
    ~CalendarServiceBus() {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(60'000))
            m_daemon.kill();
        m_daemon.waitForFinished(60'000);
    }
    CalendarServiceBus(const CalendarServiceBus&) = delete;
    CalendarServiceBus& operator=(const CalendarServiceBus&) = delete;

    bool running() const { return !m_address.isEmpty(); }
    const QString& address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

}  // namespace quillmoor::testing
