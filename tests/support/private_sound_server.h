#pragma once

#include <csignal>
#include <string>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QStandardPaths>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

namespace quillmoor::testing {

// A private PulseAudio server with the given modules loaded besides its socket, so a
// test hears what the app plays (a null sink) or gives it a microphone (a null source).
// problem() says why there is none. pactl() changes it while a test runs (load a sink
// that says it is Bluetooth: "load-module module-null-sink sink_properties=device.bus=bluetooth").
class PrivateSoundServer {
public:
    // `socket`: where the server listens (its folder must exist); empty: a folder of its own.
    explicit PrivateSoundServer(const QStringList& modules, const QString& socket = {}) {
        m_pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        m_parec = QStandardPaths::findExecutable(QStringLiteral("parec"));
        if (m_pulseaudio.isEmpty() || m_parec.isEmpty()) {
            m_problem = "pulseaudio or parec is not installed";
            return;
        }
        m_socket = socket.isEmpty() ? m_dir.filePath(QStringLiteral("native")) : socket;
        launch(modules);
    }

    ~PrivateSoundServer() { end(); }

    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    // Kills the server, as a crash would, and waits until it is gone.
    void kill() {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.kill();
            m_server.waitForFinished(60'000);
        }
        QFile::remove(m_socket);
    }
    // Stops the server without ending it (SIGSTOP), as a sound server that hangs does, or
    // lets it run again. Ending the server lets it run first.
    void freeze(bool frozen) {
        if (m_server.state() != QProcess::NotRunning)
            ::kill(pid_t(m_server.processId()), frozen ? SIGSTOP : SIGCONT);
    }
    // Starts a fresh server at the same address, with `modules` loaded.
    void restart(const QStringList& modules) {
        kill();
        m_problem.clear();
        launch(modules);
    }

    const std::string& problem() const { return m_problem; }
    QString address() const { return QStringLiteral("unix:") + m_socket; }
    // The server's own folder, owner-only.
    QString folder() const { return m_dir.path(); }
    const QString& parec() const { return m_parec; }

    // Runs pactl against this server and gives its output; empty when it failed.
    QString pactl(const QStringList& arguments) const {
        QProcess process;
        process.setProcessEnvironment(environmentFor());
        process.start(QStandardPaths::findExecutable(QStringLiteral("pactl")), arguments);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return {};
        const QString output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        return output.isEmpty() ? QStringLiteral(" ") : output;
    }

    // The environment a child program needs to reach this server and only it.
    QProcessEnvironment environmentFor() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PULSE_SERVER"), address());
        return environment;
    }

private:
    void launch(const QStringList& modules) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_dir.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        m_server.setProcessEnvironment(environment);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        QStringList arguments{QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                              QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                              QStringLiteral("--disable-shm=yes")};
        for (const QString& module : modules)
            arguments.append(QStringLiteral("--load=") + module);
        // The socket last: once a client can connect, every device is there.
        arguments.append(QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + m_socket);
        m_server.start(m_pulseaudio, arguments);
        if (!m_server.waitForStarted(60'000)) {
            m_problem = "pulseaudio did not start";
            return;
        }
        const bool ended = QTest::qWaitFor(
            [this] { return QFileInfo::exists(m_socket) || m_server.state() != QProcess::Running; }, 60'000);
        if (!ended || !QFileInfo::exists(m_socket))
            m_problem = "pulseaudio started no server: " + m_server.readAll().toStdString();
    }

    void end() {
        if (m_server.state() != QProcess::NotRunning) {
            freeze(false);
            m_server.terminate();
            if (!m_server.waitForFinished(60'000)) {
                m_server.kill();
                m_server.waitForFinished(60'000);
            }
        }
    }

    QTemporaryDir m_dir;
    QString m_pulseaudio;
    QProcess m_server;
    QString m_socket;
    QString m_parec;
    std::string m_problem;
};

// Qt connects to one sound server per process, at its first question about devices, and
// keeps it: every test of a program that plays or listens shares this server, which
// lives as long as the process. It has a silent microphone and a speaker whose sound
// can be heard back from its monitor ("quillmoor_test_speaker.monitor"). A test that
// kills it restarts it with sharedSoundServerModules().
inline QStringList sharedSoundServerModules() {
    return {QStringLiteral("module-null-source source_name=quillmoor_test_microphone"),
            QStringLiteral("module-null-sink sink_name=quillmoor_test_speaker")};
}

inline PrivateSoundServer& sharedSoundServer() {
    static PrivateSoundServer server(sharedSoundServerModules());
    static const bool pointed = [] {
        if (server.problem().empty()) {
            qputenv("PULSE_SERVER", server.address().toUtf8());
            // The speech daemon is one per runtime folder and keeps the sound server of the
            // program that started it: another test program's daemon would speak to a server
            // that ended with that program, and no text would ever finish.
            qputenv("XDG_RUNTIME_DIR", server.folder().toUtf8());
        }
        return true;
    }();
    Q_UNUSED(pointed);
    return server;
}

}  // namespace quillmoor::testing
