#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QEventLoop>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QLocalSocket>

#include "app/shell/instance_link.h"

using namespace quillmoor;

namespace {

template <typename Predicate>
bool waitFor(Predicate done, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// A socket file nobody listens on, as a crashed app leaves it.
void leaveStaleSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(path));
}

class InstanceLinkTest : public ::testing::Test {
protected:
    QTemporaryDir m_folder;
    QString m_path = m_folder.filePath(QStringLiteral("quillmoor.sock"));
};

TEST_F(InstanceLinkTest, LinksAndReopenReachTheServingApp) {
    InstanceLink link;
    ASSERT_TRUE(link.serve(m_path));
    QList<QStringList> received;
    int reopened = 0;
    QObject::connect(&link, &InstanceLink::linksReceived, [&](const QStringList& links) { received.append(links); });
    QObject::connect(&link, &InstanceLink::reopenReceived, [&] { ++reopened; });

    EXPECT_TRUE(InstanceLink::handOff({QStringLiteral("quillmoor://alerts/watch"), QStringLiteral("quillmoor://open/today")},
                                      m_path));
    ASSERT_TRUE(waitFor([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received.first(),
              (QStringList{QStringLiteral("quillmoor://alerts/watch"), QStringLiteral("quillmoor://open/today")}));
    EXPECT_TRUE(InstanceLink::handOff({QString::fromLatin1(InstanceLink::kReopen)}, m_path));
    ASSERT_TRUE(waitFor([&] { return reopened == 1; }));
    // The socket is for this user only.
    EXPECT_EQ(QFileInfo(m_path).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup), 0);
}

TEST_F(InstanceLinkTest, NoServerMeansNoHandOff) {
    EXPECT_FALSE(InstanceLink::handOff({QStringLiteral("quillmoor://open/today")}, m_path));
}

TEST_F(InstanceLinkTest, AStaleSocketIsReplacedButALiveOneIsNot) {
    leaveStaleSocket(m_path);
    EXPECT_FALSE(InstanceLink::handOff({QStringLiteral("reopen")}, m_path));
    InstanceLink first;
    ASSERT_TRUE(first.serve(m_path));
    InstanceLink second;
    EXPECT_FALSE(second.serve(m_path));
    EXPECT_TRUE(first.serving());
    EXPECT_TRUE(InstanceLink::handOff({QStringLiteral("reopen")}, m_path));
}

TEST_F(InstanceLinkTest, OversizedOrSlowPeersAreDropped) {
    InstanceLink link;
    ASSERT_TRUE(link.serve(m_path));
    int received = 0;
    QObject::connect(&link, &InstanceLink::linksReceived, [&](const QStringList&) { ++received; });

    QLocalSocket big;
    big.connectToServer(m_path);
    ASSERT_TRUE(big.waitForConnected(1000));
    big.write(QByteArray("quillmoor://open/today\n") + QByteArray(InstanceLink::kMaxMessage, 'x'));
    big.flush();
    waitFor([&] { return big.state() == QLocalSocket::UnconnectedState; }, 3000);
    big.disconnectFromServer();

    QLocalSocket slow;
    slow.connectToServer(m_path);
    ASSERT_TRUE(slow.waitForConnected(1000));
    slow.write("quillmoor://open/today\n");
    slow.flush();
    // Still open after the 2 s bound: dropped with what it sent.
    EXPECT_TRUE(waitFor([&] { return slow.state() == QLocalSocket::UnconnectedState; }, 4000));
    waitFor([] { return false; }, 200);
    EXPECT_EQ(received, 0);
}

TEST(InstanceLinkArguments, OnlyUrlArgumentsAreLinks) {
    EXPECT_EQ(InstanceLink::links({QStringLiteral("/usr/bin/Quillmoor"), QStringLiteral("--check-x"),
                                   QStringLiteral("quillmoor://alerts/watch"), QStringLiteral("plain"),
                                   QStringLiteral("https://example.com")}),
              (QStringList{QStringLiteral("quillmoor://alerts/watch"), QStringLiteral("https://example.com")}));
    EXPECT_TRUE(InstanceLink::links({QStringLiteral("/usr/bin/Quillmoor")}).isEmpty());
}

#ifdef QUILLMOOR_APP_PATH
// Two launches of the real program, as a user's link would cause them.
TEST(InstanceLinkLaunch, ASecondLaunchHandsItsLinkToTheRunningApp) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString runtime = home.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString socket = runtime + QStringLiteral("/quillmoor.sock");
    leaveStaleSocket(socket);  // left by an app that crashed

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "DBUS_SESSION_BUS_ADDRESS",
                             "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("app.quillmoor.*=true"));

    QProcess first;
    first.setProcessEnvironment(environment);
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(QStringLiteral(QUILLMOOR_APP_PATH), {});
    ASSERT_TRUE(first.waitForStarted(5000));
    QByteArray log;
    const auto logged = [&](const QByteArray& text) {
        return waitFor(
            [&] {
                log += first.readAll();
                return log.contains(text);
            },
            20000);
    };
    ASSERT_TRUE(logged("Quillmoor started")) << log.toStdString();
    // The stale socket was replaced by a live one.
    ASSERT_TRUE(waitFor([&] {
        QLocalSocket probe;
        probe.connectToServer(socket);
        return probe.waitForConnected(200);
    }));

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(QUILLMOOR_APP_PATH), {QStringLiteral("quillmoor://alerts/watch")});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(logged("Opening quillmoor://alerts/watch")) << log.toStdString();

    // The quit path saves the preferences; the new-session mode is now watch.
    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(20000));
    QByteArray settings;
    QDirIterator files(home.filePath(QStringLiteral(".config/Quillmoor")), {QStringLiteral("*.conf")}, QDir::Files);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            settings += file.readAll();
    }
    EXPECT_TRUE(settings.contains("newSessionAlerts") && settings.contains("watch")) << settings.toStdString();
    // The link handler's entry was written for this program.
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral(".local/share/applications/quillmoor.desktop"))));
}
#endif

}  // namespace
