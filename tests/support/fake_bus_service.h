#pragma once

// A fake D-Bus service written in Python, started on a private bus: the script prints
// "ready" once it owns its name. It is ended when this object goes.

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace quillmoor::testing {

class FakeBusService {
public:
    FakeBusService(const QString& busAddress, const QString& script, const QStringList& arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        m_process.setProcessEnvironment(environment);
        // The system interpreter carries the D-Bus and GLib bindings.
        const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                  : QStringLiteral("python3");
        m_process.start(python, QStringList{script} + arguments);
        while (m_process.state() != QProcess::NotRunning && !m_process.canReadLine())
            m_process.waitForReadyRead(60'000);
        m_ready = m_process.readLine().trimmed() == "ready";
    }
    ~FakeBusService() {
        m_process.terminate();
        if (!m_process.waitForFinished(60'000))
            m_process.kill();
        m_process.waitForFinished(60'000);
    }
    FakeBusService(const FakeBusService&) = delete;
    FakeBusService& operator=(const FakeBusService&) = delete;

    bool ready() const { return m_ready; }

private:
    QProcess m_process;
    bool m_ready = false;
};

}  // namespace quillmoor::testing
