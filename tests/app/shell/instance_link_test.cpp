#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <optional>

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
#include "support/fake_timers.h"

using namespace quillmoor;

namespace {

// A hang guard only, unless a test gives a short bound to show that nothing comes.
template <typename Predicate>
bool waitFor(Predicate done, int ms = 60'000) {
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

// A listener run by another user (nobody) at `path`, as another local user could leave
// one: it accepts every connection and keeps what it was sent for the test to read.
class ForeignListener {
public:
    explicit ForeignListener(const QString& path) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only system calls here: the child of a threaded process.
            ::close(fds[0]);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
                ::_exit(1);
            ::chmod(address.sun_path, 0777);
            if (::syscall(SYS_setresgid, 65534, 65534, 65534) != 0 || ::syscall(SYS_setresuid, 65534, 65534, 65534) != 0)
                ::_exit(2);
            if (::listen(fd, 16) != 0)
                ::_exit(3);
            for (;;) {
                const int peer = ::accept(fd, nullptr, nullptr);
                if (peer < 0)
                    continue;
                char buffer[4096];
                ssize_t got = 0;
                while ((got = ::read(peer, buffer, sizeof buffer)) > 0)
                    (void)!::write(fds[1], buffer, size_t(got));
                ::close(peer);
            }
        }
        ::close(fds[1]);
        m_received = fds[0];
        ::fcntl(m_received, F_SETFL, O_NONBLOCK);
    }
    ~ForeignListener() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_received >= 0)
            ::close(m_received);
    }
    ForeignListener(const ForeignListener&) = delete;
    ForeignListener& operator=(const ForeignListener&) = delete;

    // Whether it listens (a connection that sends nothing tells it nothing).
    bool listening(const QString& path) const {
        return waitFor([&] {
            QLocalSocket probe;
            probe.connectToServer(path);
            return probe.waitForConnected(100);  // wait: poll
        });
    }
    // What it was sent so far.
    QByteArray received() const {
        QByteArray all;
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(m_received, buffer, sizeof buffer)) > 0)
            all.append(buffer, qsizetype(got));
        return all;
    }

private:
    pid_t m_pid = -1;
    int m_received = -1;
};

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

    EXPECT_EQ(InstanceLink::handOff({QStringLiteral("quillmoor://alerts/watch"), QStringLiteral("quillmoor://open/today")},
                                    m_path),
              InstanceLink::HandOff::delivered);
    ASSERT_TRUE(waitFor([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received.first(),
              (QStringList{QStringLiteral("quillmoor://alerts/watch"), QStringLiteral("quillmoor://open/today")}));
    EXPECT_EQ(InstanceLink::handOff({QString::fromLatin1(InstanceLink::kReopen)}, m_path),
              InstanceLink::HandOff::delivered);
    ASSERT_TRUE(waitFor([&] { return reopened == 1; }));
    // The socket is for this user only.
    EXPECT_EQ(QFileInfo(m_path).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup), 0);
}

TEST_F(InstanceLinkTest, NoServerMeansNoHandOff) {
    EXPECT_EQ(InstanceLink::handOff({QStringLiteral("quillmoor://open/today")}, m_path),
              InstanceLink::HandOff::noInstance);
}

TEST_F(InstanceLinkTest, AStaleSocketIsReplacedButALiveOneIsNot) {
    leaveStaleSocket(m_path);
    EXPECT_EQ(InstanceLink::handOff({QStringLiteral("reopen")}, m_path), InstanceLink::HandOff::noInstance);
    InstanceLink first;
    ASSERT_TRUE(first.serve(m_path));
    InstanceLink second;
    EXPECT_FALSE(second.serve(m_path));
    EXPECT_TRUE(first.serving());
    EXPECT_EQ(InstanceLink::handOff({QStringLiteral("reopen")}, m_path), InstanceLink::HandOff::delivered);
}

TEST_F(InstanceLinkTest, OversizedOrSlowPeersAreDropped) {
    // Each peer's 2 s run on the test's clock.
    const auto timers = std::make_shared<FakeTimers>();
    InstanceLink link(nullptr, timers);
    ASSERT_TRUE(link.serve(m_path));
    int received = 0;
    QObject::connect(&link, &InstanceLink::linksReceived, [&](const QStringList&) { ++received; });

    QLocalSocket big;
    big.connectToServer(m_path);
    ASSERT_TRUE(big.waitForConnected(60'000));
    big.write(QByteArray("quillmoor://open/today\n") + QByteArray(InstanceLink::kMaxMessage, 'x'));
    big.flush();
    waitFor([&] { return big.state() == QLocalSocket::UnconnectedState; }, 60000);
    big.disconnectFromServer();

    QLocalSocket slow;
    slow.connectToServer(m_path);
    ASSERT_TRUE(slow.waitForConnected(60'000));
    slow.write("quillmoor://open/today\n");
    slow.flush();
    // Heard, and bounded from then on.
    ASSERT_TRUE(waitFor([&] { return timers->armed() == 2; }));
    timers->advance(1.9);
    waitFor([] { return false; }, 200);  // wait: quiet: room for an early drop, which must not come
    EXPECT_EQ(slow.state(), QLocalSocket::ConnectedState);
    // Still open after the 2 s bound: dropped with what it sent.
    timers->advance(0.1);
    EXPECT_TRUE(waitFor([&] { return slow.state() == QLocalSocket::UnconnectedState; }));
    waitFor([] { return false; }, 200);  // wait: quiet: room for a late delivery, which must not come
    EXPECT_EQ(received, 0);
}

// Another user's listener at the socket's name is handed nothing and is no app of ours:
// this launch serves in its place.
TEST_F(InstanceLinkTest, AnotherUsersListenerIsNeitherHandedLinksNorTakenForTheApp) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "listening as another user needs root";
    ForeignListener foreign(m_path);
    ASSERT_TRUE(foreign.listening(m_path));
    EXPECT_EQ(InstanceLink::handOff({QStringLiteral("quillmoor://open/today")}, m_path),
              InstanceLink::HandOff::noInstance);
    InstanceLink link;
    ASSERT_TRUE(link.serve(m_path));
    QStringList received;
    QObject::connect(&link, &InstanceLink::linksReceived, [&](const QStringList& links) { received += links; });
    EXPECT_EQ(InstanceLink::handOff({QStringLiteral("quillmoor://alerts/watch")}, m_path),
              InstanceLink::HandOff::delivered);
    ASSERT_TRUE(waitFor([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QStringList{QStringLiteral("quillmoor://alerts/watch")});
    EXPECT_EQ(foreign.received(), QByteArray());
}

// What does not fit in one message is dropped, each link on its own; the rest is handed over.
TEST_F(InstanceLinkTest, LinksPastTheMessageCapAreDroppedAndTheRestHandedOver) {
    InstanceLink link;
    ASSERT_TRUE(link.serve(m_path));
    QStringList received;
    QObject::connect(&link, &InstanceLink::linksReceived, [&](const QStringList& links) { received += links; });
    const QString half = QStringLiteral("quillmoor://open/") + QString(40 * 1024, u'a');
    const QString other = QStringLiteral("quillmoor://open/") + QString(40 * 1024, u'b');
    EXPECT_EQ(InstanceLink::handOff({half, other, QStringLiteral("quillmoor://alerts/watch")}, m_path),
              InstanceLink::HandOff::delivered);
    ASSERT_TRUE(waitFor([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, (QStringList{half, QStringLiteral("quillmoor://alerts/watch")}));
}

TEST(InstanceLinkArguments, OnlyUrlArgumentsAreLinks) {
    EXPECT_EQ(InstanceLink::links({QStringLiteral("/usr/bin/Quillmoor"), QStringLiteral("--check-x"),
                                   QStringLiteral("quillmoor://alerts/watch"), QStringLiteral("plain"),
                                   QStringLiteral("https://example.com")}),
              (QStringList{QStringLiteral("quillmoor://alerts/watch"), QStringLiteral("https://example.com")}));
    EXPECT_TRUE(InstanceLink::links({QStringLiteral("/usr/bin/Quillmoor")}).isEmpty());
    // A link that could never be handed over whole is no link.
    const QString longest = QStringLiteral("quillmoor://open/") + QString(InstanceLink::kMaxMessage - 18, u'a');
    const QString tooLong = longest + u'a';
    EXPECT_EQ(InstanceLink::links({QStringLiteral("/usr/bin/Quillmoor"), longest, tooLong}), QStringList{longest});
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
    ASSERT_TRUE(first.waitForStarted(60'000));
    QByteArray log;
    const auto logged = [&](const QByteArray& text) {
        return waitFor(
            [&] {
                log += first.readAll();
                return log.contains(text);
            },
            60'000);
    };
    ASSERT_TRUE(logged("Quillmoor started")) << log.toStdString();
    // The stale socket was replaced by a live one.
    ASSERT_TRUE(waitFor([&] {
        QLocalSocket probe;
        probe.connectToServer(socket);
        return probe.waitForConnected(100);  // wait: poll
    }));

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(QUILLMOOR_APP_PATH), {QStringLiteral("quillmoor://alerts/watch")});
    ASSERT_TRUE(second.waitForFinished(60'000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(logged("Opening quillmoor://alerts/watch")) << log.toStdString();

    // The quit path saves the preferences; the new-session mode is now watch.
    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(60'000));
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

// The environment of a launch in `home`: no desktop session, the offscreen platform and
// the app's log on; the runtime folder is the test's to give.
QProcessEnvironment launchEnvironment(const QString& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
                             "DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("app.quillmoor.*=true"));
    return environment;
}

// A private runtime folder for the launches in `home`.
void giveRuntimeFolder(QProcessEnvironment& environment, const QString& home) {
    const QString runtime = home + QStringLiteral("/run");
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
}

// One launch of the real program, its log read as it comes; killed if still running at the end.
class Launch {
public:
    Launch(const QProcessEnvironment& environment, const QStringList& arguments) {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral(QUILLMOOR_APP_PATH), arguments);
        m_process.waitForStarted(60'000);
    }
    ~Launch() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(60'000);
        }
    }
    Launch(const Launch&) = delete;
    Launch& operator=(const Launch&) = delete;

    // Whether the log holds `text` `times` times within the bound.
    bool logged(const QByteArray& text, int times = 1) {
        return waitFor([&] { return read().count(text) >= times; }, 60000);
    }
    // Whether the program ended by itself, with status 0, within the bound.
    bool endsWell() {
        waitFor([&] {
            read();
            return m_process.state() == QProcess::NotRunning;
        }, 60'000);
        read();
        return m_process.state() == QProcess::NotRunning && m_process.exitStatus() == QProcess::NormalExit &&
               m_process.exitCode() == 0;
    }
    bool finished() {
        read();
        return m_process.state() == QProcess::NotRunning;
    }
    // Ends it through the quit path.
    bool quit() {
        ::kill(pid_t(m_process.processId()), SIGTERM);
        return m_process.waitForFinished(60'000);
    }
    const QByteArray& read() {
        m_log += m_process.readAll();
        return m_log;
    }
    std::string log() { return read().toStdString(); }

private:
    QProcess m_process;
    QByteArray m_log;
};

// Without a runtime folder (su, sudo, ssh without a session) the socket goes to a folder
// of the user's own, never to the shared temporary folder: another user listening there,
// or owning the runtime folder Qt falls back to, neither stops the app nor gets its links.
TEST(InstanceLinkLaunch, WithoutARuntimeFolderNoOtherUserTakesTheLaunchOrItsLinks) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's folder and listener need root";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString shared = home.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    const QString taken = shared + QStringLiteral("/runtime-") + QString::fromLocal8Bit(user->pw_name);
    ASSERT_TRUE(QDir().mkpath(taken));
    ASSERT_EQ(::chown(QFile::encodeName(taken).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(taken).constData(), 0700), 0);
    ForeignListener inShared(shared + QStringLiteral("/quillmoor.sock"));
    ForeignListener inTaken(taken + QStringLiteral("/quillmoor.sock"));
    ASSERT_TRUE(inShared.listening(shared + QStringLiteral("/quillmoor.sock")));
    ASSERT_TRUE(inTaken.listening(taken + QStringLiteral("/quillmoor.sock")));

    QProcessEnvironment environment = launchEnvironment(home.path());
    environment.insert(QStringLiteral("TMPDIR"), shared);
    Launch first(environment, {QStringLiteral("quillmoor://alerts/watch")});
    ASSERT_TRUE(first.logged("Quillmoor started")) << first.log();
    EXPECT_TRUE(first.logged("Opening quillmoor://alerts/watch")) << first.log();
    // Its socket is in an owner-only folder of its own.
    const QString own = home.filePath(QStringLiteral(".local/share/Quillmoor/runtime"));
    struct stat folder {};
    ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_uid, ::geteuid());
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_TRUE(QFileInfo(own + QStringLiteral("/quillmoor.sock")).exists());

    // A second launch finds the first, not the other user's listeners.
    Launch second(environment, {QStringLiteral("quillmoor://alerts/watch")});
    EXPECT_TRUE(second.endsWell()) << second.log();
    EXPECT_TRUE(first.logged("Opening quillmoor://alerts/watch", 2)) << first.log();
    EXPECT_EQ(inShared.received(), QByteArray());
    EXPECT_EQ(inTaken.received(), QByteArray());
    EXPECT_TRUE(first.quit());
}

// Without a runtime folder and with a data folder path too long for a socket address
// (automounted or corporate homes), a second launch still finds the first and hands it
// its link: one app, never two over the same files.
TEST(InstanceLinkLaunch, ALongDataFolderPathStillReachesTheRunningApp) {
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString home = base.path() + QStringLiteral("/automount/corporate-home-folders/") + QString(48, u'h');
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_GT(QFile::encodeName(home + QStringLiteral("/.local/share/Quillmoor/runtime/quillmoor.sock")).size(), 107);
    const QProcessEnvironment environment = launchEnvironment(home);
    Launch first(environment, {});
    ASSERT_TRUE(first.logged("Quillmoor started")) << first.log();
    Launch second(environment, {QStringLiteral("quillmoor://alerts/watch")});
    EXPECT_TRUE(second.endsWell()) << second.log();
    EXPECT_FALSE(second.read().contains("Quillmoor started"));
    EXPECT_TRUE(first.logged("Opening quillmoor://alerts/watch")) << first.log();
    // The socket sits in the owner-only folder of the user's data.
    const QString folder = home + QStringLiteral("/.local/share/Quillmoor/runtime");
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/quillmoor.sock")));
    EXPECT_TRUE(first.quit());
}

// A launch whose link is too long to hand over whole still ends once the running app
// answers (one app, never two over the same files): that link is dropped with a log
// line, and its other links reach the app.
TEST(InstanceLinkLaunch, ALaunchWithAnOversizedLinkEndsAndTheAppTakesItsOtherLinks) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = launchEnvironment(home.path());
    giveRuntimeFolder(environment, home.path());
    Launch first(environment, {});
    ASSERT_TRUE(first.logged("Quillmoor started")) << first.log();

    const QString huge = QStringLiteral("quillmoor://open/") + QString(70 * 1024, u'a');
    Launch second(environment, {huge, QStringLiteral("quillmoor://alerts/watch")});
    EXPECT_TRUE(second.endsWell()) << second.log().substr(0, 2000);
    EXPECT_FALSE(second.read().contains("Quillmoor started"));
    EXPECT_TRUE(second.read().contains("Dropped a link of")) << second.log().substr(0, 2000);
    EXPECT_TRUE(first.logged("Opening quillmoor://alerts/watch")) << first.log();
    EXPECT_TRUE(first.quit());
}

// Launches over the same files whose runtime folders differ (another session's, one
// without a session, as su or ssh give) find the running app all the same, through the
// data folder, and hand it their links: never two apps over the same files.
TEST(InstanceLinkLaunch, LaunchesWithOtherRuntimeFoldersHandTheirLinksToTheRunningApp) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = launchEnvironment(home.path());
    giveRuntimeFolder(environment, home.path());
    Launch first(environment, {});
    ASSERT_TRUE(first.logged("Quillmoor started")) << first.log();

    const QString other = home.filePath(QStringLiteral("other-run"));
    ASSERT_TRUE(QDir().mkpath(other));
    ASSERT_EQ(::chmod(QFile::encodeName(other).constData(), 0700), 0);
    const struct {
        const char* name;
        std::optional<QString> runtime;
        const char* link;
    } cases[] = {
        {"another runtime folder", other, "quillmoor://open/notes"},
        {"no runtime folder", std::nullopt, "quillmoor://open/today"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment given = environment;
        if (c.runtime)
            given.insert(QStringLiteral("XDG_RUNTIME_DIR"), *c.runtime);
        else
            given.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        Launch second(given, {QString::fromLatin1(c.link)});
        EXPECT_TRUE(second.endsWell()) << second.log();
        EXPECT_FALSE(second.read().contains("Quillmoor started")) << second.log();
        EXPECT_TRUE(first.logged(QByteArray("Opening ") + c.link)) << first.log();
    }
    EXPECT_FALSE(first.finished()) << first.log();
    EXPECT_TRUE(first.quit());
}

// Two launches started at the same moment, round after round: exactly one runs, and the
// other hands its link to it and ends; never two apps over the same files.
TEST(InstanceLinkLaunch, OfTwoLaunchesAtOnceExactlyOneRuns) {
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QProcessEnvironment environment = launchEnvironment(home.path());
        giveRuntimeFolder(environment, home.path());
        const QStringList links{QStringLiteral("quillmoor://open/first"), QStringLiteral("quillmoor://open/second")};
        Launch first(environment, {links[0]});
        Launch second(environment, {links[1]});
        Launch* launches[] = {&first, &second};
        ASSERT_TRUE(waitFor(
            [&] {
                const bool started = first.read().contains("Quillmoor started") ||
                                     second.read().contains("Quillmoor started");
                return started && (first.finished() || second.finished());
            },
            60000))
            << first.log() << "\n----\n" << second.log();
        const int running = first.finished() ? 1 : 0;
        Launch& app = *launches[running];
        Launch& handed = *launches[1 - running];
        EXPECT_TRUE(handed.endsWell()) << handed.log();
        EXPECT_FALSE(handed.read().contains("Quillmoor started")) << handed.log();
        EXPECT_FALSE(app.finished()) << app.log();
        EXPECT_TRUE(app.logged("Opening " + links[1 - running].toUtf8())) << app.log();
        EXPECT_TRUE(app.quit());
    }
}

// What a launch does in the runtime folder, as the kernel reports it: whether it tried the
// instance lock, and whether it took the socket's name.
class RuntimeFolderWatch {
public:
    explicit RuntimeFolderWatch(const QString& folder) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_fd >= 0)
            m_watching = ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(),
                                             IN_OPEN | IN_CREATE | IN_MOVED_TO) >= 0;
    }
    ~RuntimeFolderWatch() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RuntimeFolderWatch(const RuntimeFolderWatch&) = delete;
    RuntimeFolderWatch& operator=(const RuntimeFolderWatch&) = delete;

    bool watching() const { return m_watching; }
    bool lockOpened() { return read(), m_lockOpened; }
    bool socketMade() { return read(), m_socketMade; }

private:
    void read() {
        alignas(inotify_event) char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                const QByteArray name = event->len > 0 ? QByteArray(event->name) : QByteArray();
                if (name == "quillmoor.lock" && (event->mask & IN_OPEN))
                    m_lockOpened = true;
                if (name == "quillmoor.sock" && (event->mask & (IN_CREATE | IN_MOVED_TO)))
                    m_socketMade = true;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

    int m_fd = -1;
    bool m_watching = false;
    bool m_lockOpened = false;
    bool m_socketMade = false;
};

// The losing side of two launches started at the same moment, made on purpose: the app
// runs and holds the instance lock but answers nobody at the socket's name yet (as between
// taking the lock and serving). A launch then neither runs beside it nor serves in its
// place; it waits, hands its link over once the app answers, and ends: one app over the
// data folder, never two.
TEST(InstanceLinkLaunch, ALaunchThatFindsTheAppNotYetAnsweringHandsItsLinkOverOnceItAnswers) {
    constexpr int kHangGuard = 60000;
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = launchEnvironment(home.path());
    giveRuntimeFolder(environment, home.path());
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    const QString socket = runtime + QStringLiteral("/quillmoor.sock");
    const QString aside = runtime + QStringLiteral("/answered-later.sock");

    Launch app(environment, {});
    ASSERT_TRUE(waitFor([&] { return app.read().contains("Quillmoor started") || app.finished(); }, kHangGuard));
    ASSERT_FALSE(app.finished()) << app.log();
    ASSERT_TRUE(waitFor(
        [&] {
            QLocalSocket probe;
            probe.connectToServer(socket);
            return probe.waitForConnected(100);  // wait: poll
        },
        kHangGuard));
    // The app keeps running and keeps its lock; its sockets' names answer nobody.
    const QString data = home.filePath(QStringLiteral(".local/share/Quillmoor/runtime"));
    const QString dataSocket = data + QStringLiteral("/quillmoor.sock");
    const QString dataAside = data + QStringLiteral("/answered-later.sock");
    ASSERT_EQ(::rename(QFile::encodeName(socket).constData(), QFile::encodeName(aside).constData()), 0);
    ASSERT_EQ(::rename(QFile::encodeName(dataSocket).constData(), QFile::encodeName(dataAside).constData()), 0);

    RuntimeFolderWatch runtimeWatch(runtime);
    RuntimeFolderWatch dataWatch(data);
    ASSERT_TRUE(runtimeWatch.watching());
    ASSERT_TRUE(dataWatch.watching());
    struct {
        RuntimeFolderWatch& runtime;
        RuntimeFolderWatch& data;
        bool lockOpened() { return data.lockOpened(); }
        bool socketMade() { return runtime.socketMade() || data.socketMade(); }
    } watch{runtimeWatch, dataWatch};
    const QString link = QStringLiteral("quillmoor://open/notes");
    const QByteArray opened = QByteArray("Opening ") + link.toUtf8();
    Launch late(environment, {link});
    // Until it tries the lock, takes the socket's name, starts or ends.
    ASSERT_TRUE(waitFor(
        [&] {
            return watch.lockOpened() || watch.socketMade() || late.read().contains("Quillmoor started") ||
                   late.finished();
        },
        kHangGuard));
    if (watch.socketMade()) {
        waitFor([&] { return late.read().contains("Quillmoor started") || late.finished(); }, kHangGuard);
        FAIL() << "the late launch serves at the socket; the app " << (app.finished() ? "ended" : "still runs")
               << ", the late launch " << (late.finished() ? "ended" : "runs beside it") << "\n"
               << late.log();
    }
    ASSERT_FALSE(late.read().contains("Quillmoor started")) << late.log();
    ASSERT_FALSE(late.finished()) << "the late launch ended before the app answered\n" << late.log();

    // The app answers: the late launch hands its link over and ends.
    ASSERT_EQ(::rename(QFile::encodeName(aside).constData(), QFile::encodeName(socket).constData()), 0);
    ASSERT_EQ(::rename(QFile::encodeName(dataAside).constData(), QFile::encodeName(dataSocket).constData()), 0);
    ASSERT_TRUE(waitFor([&] { return late.finished(); }, kHangGuard)) << late.log();
    EXPECT_TRUE(late.endsWell()) << late.log();
    EXPECT_FALSE(late.read().contains("Quillmoor started")) << late.log();
    EXPECT_TRUE(waitFor([&] { return app.read().contains(opened) || app.finished(); }, kHangGuard));
    EXPECT_TRUE(app.read().contains(opened)) << app.log();
    EXPECT_FALSE(app.finished()) << app.log();
    EXPECT_TRUE(app.quit());
}

// A FIFO put where the preferences file or user-dirs.dirs is read never holds the launch
// (nor, through it, every later launch): the preferences FIFO is set aside, and the app
// serves later launches and saves its settings afresh.
TEST(InstanceLinkLaunch, AFifoInPlaceOfThePreferencesOrTheUserFoldersDoesNotHoldTheLaunch) {
    const struct {
        const char* path;
        const char* asidePath;  // where the FIFO is found afterwards
    } cases[] = {
        {".config/Quillmoor/app.quillmoor.conf", ".config/Quillmoor/app.quillmoor.unreadable.conf"},
        {".config/user-dirs.dirs", ".config/user-dirs.dirs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QString fifo = home.filePath(QString::fromLatin1(c.path));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(fifo).absolutePath()));
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QProcessEnvironment environment = launchEnvironment(home.path());
        giveRuntimeFolder(environment, home.path());

        Launch first(environment, {});
        ASSERT_TRUE(first.logged("Quillmoor started")) << first.log();
        Launch second(environment, {QStringLiteral("quillmoor://alerts/watch")});
        EXPECT_TRUE(second.endsWell()) << second.log();
        EXPECT_TRUE(first.logged("Opening quillmoor://alerts/watch")) << first.log();
        EXPECT_TRUE(first.quit());

        struct stat aside {};
        ASSERT_EQ(::lstat(QFile::encodeName(home.filePath(QString::fromLatin1(c.asidePath))).constData(), &aside), 0);
        EXPECT_TRUE(S_ISFIFO(aside.st_mode));
        QFile settings(home.filePath(QStringLiteral(".config/Quillmoor/app.quillmoor.conf")));
        ASSERT_TRUE(settings.open(QIODevice::ReadOnly | QIODevice::Text));
        const QByteArray saved = settings.readAll();
        EXPECT_TRUE(saved.contains("newSessionAlerts") && saved.contains("watch")) << saved.toStdString();
    }
}
#endif

}  // namespace
