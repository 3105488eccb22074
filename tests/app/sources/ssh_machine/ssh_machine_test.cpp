// The SSH machine source against a real sshd on this computer: the collector, the
// remote approval requests and their answers, and the ways a connection fails. The
// "remote" home is a temporary folder that the test's own sshd gives its sessions.

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include "app/store/approvals/approval_center.h"
#include "app/controllers/approvals/approval_helper.h"
#include "app/controllers/machines/machines_worker.h"
#include "app/controllers/sources/live_sources.h"
#include "app/store/quillmoor_store.h"
#include "core/foundation/preferences.h"
#include "core/sources/collector_script.h"
#include "support/claude_transcript.h"
#include "support/temp_home.h"
#include "app/store/store_test_support.h"

namespace quillmoor {
namespace {

using namespace Qt::StringLiterals;

const QString kSSHD = u"/usr/sbin/sshd"_s;
const QString kSSH = u"/usr/bin/ssh"_s;
const QString kKeygen = u"/usr/bin/ssh-keygen"_s;
const QString kResources = QStringLiteral(QUILLMOOR_RESOURCES_SOURCE);
// How long a wait for an event may take before the test calls it hung: a loaded machine
// makes ssh logins and Python starts slow, never absent.
constexpr int kHangGuardMs = 60000;

bool writeFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return file.setPermissions(permissions);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A TCP port on 127.0.0.1 that nothing listens on right now.
quint16 freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Runs a short program to its end; its output, or none when it failed or took too long.
std::optional<QByteArray> runTool(const QString& program, const QStringList& arguments, QByteArray* errors = nullptr) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(60'000))
        return std::nullopt;
    process.closeWriteChannel();
    const bool finished = process.waitForFinished(60'000);
    if (errors)
        *errors = process.readAllStandardError();
    if (!finished) {
        process.kill();
        process.waitForFinished(60'000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

// An sshd of its own on a free port of 127.0.0.1, with key logins for the current user,
// and an ssh client that reaches it through host aliases. The client is a small wrapper
// around /usr/bin/ssh that adds only "-F <config>": ssh reads ~/.ssh from the account's
// home folder, never from $HOME, so a test cannot point it anywhere else. Every session
// of this sshd gets the temporary remote home as HOME.
class SSHMachine {
public:
    static constexpr QStringView alias = u"quill-machine";
    static constexpr QStringView changedKey = u"quill-changed-key";
    static constexpr QStringView refused = u"quill-refused";
    static constexpr QStringView noPython = u"quill-no-python";

    ~SSHMachine() {
        if (m_sshd.state() != QProcess::NotRunning) {
            m_sshd.terminate();
            if (!m_sshd.waitForFinished(60'000)) {
                m_sshd.kill();
                m_sshd.waitForFinished(60'000);
            }
        }
    }

    // None when the machine answers; otherwise why this computer cannot run one.
    std::optional<QString> start() {
        for (const QString& tool : {kSSHD, kSSH, kKeygen}) {
            if (!QFileInfo(tool).isExecutable())
                return tool + u" is not installed (openssh-server, openssh-client)"_s;
        }
        if (!m_dir.isValid())
            return u"no temporary folder"_s;
        // sshd started by root keeps its unprivileged children in this folder; a
        // container that never ran the ssh service lacks it.
        if (::geteuid() == 0 && !QFileInfo(u"/run/sshd"_s).isDir() && ::mkdir("/run/sshd", 0755) != 0 && errno != EEXIST)
            return u"sshd needs /run/sshd, which cannot be made here"_s;
        const passwd* account = ::getpwuid(::geteuid());
        if (!account)
            return u"the current user has no account entry"_s;
        const QString user = QString::fromLocal8Bit(account->pw_name);

        const QString etc = m_dir.path() + u"/etc"_s;
        m_home = m_dir.path() + u"/remote-home"_s;
        QDir().mkpath(etc);
        QDir().mkpath(m_home);
        ::chmod(QFile::encodeName(m_home).constData(), 0700);
        for (const QString& key : {u"host_key"_s, u"other_host_key"_s, u"user_key"_s, u"no_python_key"_s}) {
            if (!runTool(kKeygen, {u"-q"_s, u"-t"_s, u"ed25519"_s, u"-N"_s, QString(), u"-C"_s, key, u"-f"_s, etc + u'/' + key}))
                return u"ssh-keygen failed"_s;
        }
        const auto publicKey = [&](const QString& key) {
            return readFile(etc + u'/' + key + u".pub"_s).trimmed().split(' ').mid(0, 2).join(' ');
        };
        const quint16 port = freePort();
        const quint16 closed = freePort();
        if (!port || !closed)
            return u"no free port on 127.0.0.1"_s;
        const QByteArray hostEntry = "[127.0.0.1]:" + QByteArray::number(port) + ' ';
        bool written = writeFile(etc + u"/authorized_keys"_s,
                                 publicKey(u"user_key"_s) + "\n" +
                                     // A machine without Python 3 on its search path.
                                     "environment=\"PATH=/nonexistent\" " + publicKey(u"no_python_key"_s) + "\n");
        written &= writeFile(etc + u"/known_hosts"_s, hostEntry + publicKey(u"host_key"_s) + "\n");
        written &= writeFile(etc + u"/known_hosts_changed"_s, hostEntry + publicKey(u"other_host_key"_s) + "\n");
        written &= writeFile(etc + u"/sshd_config"_s, QStringLiteral(
            "ListenAddress 127.0.0.1\n"
            "Port %1\n"
            "HostKey %2/host_key\n"
            "PidFile none\n"
            "AuthorizedKeysFile %2/authorized_keys\n"
            "AllowUsers %3\n"
            "PermitRootLogin prohibit-password\n"
            "PubkeyAuthentication yes\n"
            "PasswordAuthentication no\n"
            "KbdInteractiveAuthentication no\n"
            "UsePAM no\n"
            // The temporary folders sit below /tmp, which everyone may write.
            "StrictModes no\n"
            "PermitUserEnvironment yes\n"
            "SetEnv HOME=%4\n").arg(port).arg(etc, user, m_home).toUtf8());
        const auto host = [&](QStringView name, quint16 hostPort, const QString& key, const QString& knownHosts) {
            return QStringLiteral("Host %1\n  HostName 127.0.0.1\n  Port %2\n  User %3\n  IdentityFile %4/%5\n"
                                  "  IdentitiesOnly yes\n  UserKnownHostsFile %4/%6\n  GlobalKnownHostsFile /dev/null\n")
                .arg(name).arg(hostPort).arg(user, etc, key, knownHosts);
        };
        m_config = etc + u"/ssh_config"_s;
        written &= writeFile(m_config, (host(alias, port, u"user_key"_s, u"known_hosts"_s) +
                                        host(changedKey, port, u"user_key"_s, u"known_hosts_changed"_s) +
                                        host(refused, closed, u"user_key"_s, u"known_hosts"_s) +
                                        host(noPython, port, u"no_python_key"_s, u"known_hosts"_s))
                                           .toUtf8());
        m_ssh = m_dir.path() + u"/ssh"_s;
        written &= writeFile(m_ssh, "#!/bin/sh\nexec " + QFile::encodeName(kSSH) + " -F '" + QFile::encodeName(m_config) + "' \"$@\"\n",
                             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (!written)
            return u"the ssh files could not be written"_s;

        m_sshd.setProcessChannelMode(QProcess::MergedChannels);
        m_sshd.start(kSSHD, {u"-D"_s, u"-e"_s, u"-f"_s, etc + u"/sshd_config"_s});
        if (!m_sshd.waitForStarted(60'000))
            return u"sshd did not start"_s;
        const bool listening = QTest::qWaitFor([&] {
            m_log += m_sshd.readAll();
            return m_log.contains("Server listening") || m_sshd.state() == QProcess::NotRunning;
        }, kHangGuardMs);
        if (!listening || m_sshd.state() == QProcess::NotRunning)
            return u"sshd did not listen: "_s + QString::fromUtf8(m_log);
        // A plain login first, so that a computer that refuses it is told apart from a
        // fault of the source.
        QByteArray errors;
        if (!runTool(m_ssh, {u"-T"_s, u"-o"_s, u"BatchMode=yes"_s, u"-o"_s, u"StrictHostKeyChecking=yes"_s, alias.toString(), u"true"_s}, &errors))
            return u"a plain ssh login failed: "_s + QString::fromUtf8(errors) + QString::fromUtf8(m_log + m_sshd.readAll());
        return std::nullopt;
    }

    QString ssh() const { return m_ssh; }
    QString home() const { return m_home; }

    // The collectors this machine runs now, by their command line and HOME.
    QList<pid_t> collectors() const {
        QList<pid_t> found;
        const QByteArray command = "python3\0-u\0-\0--interval\0"_ba;
        for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
            bool number = false;
            const int pid = entry.toInt(&number);
            if (!number)
                continue;
            if (!readFile(u"/proc/%1/cmdline"_s.arg(pid)).startsWith(command))
                continue;
            if (readFile(u"/proc/%1/environ"_s.arg(pid)).split('\0').contains("HOME=" + QFile::encodeName(m_home)))
                found.append(pid_t(pid));
        }
        return found;
    }

private:
    QTemporaryDir m_dir;
    QString m_home;
    QString m_config;
    QString m_ssh;
    QProcess m_sshd;
    QByteArray m_log;
};

QByteArray collectorScript() {
    return CollectorScript::sent(readFile(QStringLiteral(QUILLMOOR_COLLECTOR_PATH)));
}

// A Claude Code transcript of one finished turn, written half a minute ago.
void writeTranscript(const QString& home, const QString& session) {
    const QString folder = testing::claudeProjectFolder(home);
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(writeFile(folder + u'/' + session + u".jsonl"_s, testing::finishedClaudeTurn(session)));
}

const CodexThread* findThread(const std::optional<Snapshot>& snapshot, const QString& id) {
    if (!snapshot)
        return nullptr;
    for (const CodexThread& thread : snapshot->codex.threads) {
        if (thread.id == id)
            return &thread;
    }
    return nullptr;
}

qsizetype approvalCount(const std::optional<Snapshot>& snapshot) {
    return snapshot && snapshot->approvals ? snapshot->approvals->items.size() : 0;
}

#define START_MACHINE(machine)                                 \
    do {                                                       \
        if (const auto why = (machine).start())                \
            GTEST_SKIP() << "no sshd of its own here: " << why->toStdString(); \
    } while (false)

// The machine list's reading of an SSH machine: the bundled script, sent by the machines
// worker with its own ssh options through the wrapper that only adds "-F <config>".
TEST(SSHMachine, TheMachinesScriptReadsTheMachine) {
    testing::TempHome home;
    SSHMachine machine;
    START_MACHINE(machine);
    MachinesWorkerEnvironment environment;
    environment.tailscalePaths = {};
    environment.ssh = machine.ssh();
    MachinesWorker worker(std::move(environment));
    const QByteArray script = readFile(kResources + u"/quillmoor_machine_metrics.py"_s);
    ASSERT_FALSE(script.isEmpty());
    std::optional<std::expected<MachineMetrics, MachinesError>> result;
    worker.remoteMetrics(SSHMachine::alias.toString(), script, 1, [&](auto reading) { result = reading; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, kHangGuardMs));
    ASSERT_TRUE(result->has_value()) << "fleet error " << int(result->error());
    const MachineMetrics& reading = result->value();
    ASSERT_TRUE(reading.cpuPercent);
    ASSERT_TRUE(reading.memoryPercent);
    EXPECT_GE(*reading.cpuPercent, 0);
    EXPECT_LE(*reading.cpuPercent, 100);
    EXPECT_GT(*reading.memoryPercent, 0);
    EXPECT_LE(*reading.memoryPercent, 100);

    // A machine without Python 3 fails the reading.
    result.reset();
    worker.remoteMetrics(SSHMachine::noPython.toString(), script, 1, [&](auto reading) { result = reading; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, kHangGuardMs));
    EXPECT_EQ(*result, std::unexpected(MachinesError::failed));
}

// The store watches the SSH machine: its Claude Code session arrives, the collector keeps
// the listener fresh there, a request the hook leaves there arrives in the snapshot, the
// answer given here reaches the hook over ssh, and the listener goes when the store stops.
TEST(SSHMachine, SessionsArriveAndARequestThereIsAnsweredFromHere) {
    testing::TempHome home;
    SSHMachine machine;
    START_MACHINE(machine);
    const QString session = u"3f1c2a9e-7d3b-4e21-9a55-0c6e8b1d2f71"_s;
    writeTranscript(machine.home(), session);

    {
        Preferences defaults;
        defaults.setValue("demoMode", false);
        defaults.setValue("watchThisMac", false);
        defaults.setValue("sshDestination", SSHMachine::alias.toString());
        defaults.sync();
    }
    StoreEnvironment environment;
    environment.collectorPath = [] { return std::optional<QString>(QStringLiteral(QUILLMOOR_COLLECTOR_PATH)); };
    environment.announce = [](const QString&, int) {};
    environment.sources.sshExecutable = machine.ssh();
    environment.sources.findPython = [] { return QtFuture::makeReadyFuture(std::optional<QString>()); };
    QuillmoorStore store(false, environment);
    testing::settle(store);
    store.start();
    ASSERT_EQ(store.live().remote(), SSHMachine::alias.toString());

    ASSERT_TRUE(QTest::qWaitFor([&] { return findThread(store.snapshot(), session) != nullptr; }, kHangGuardMs))
        << store.live().remoteProblem().value_or(u"no problem reported"_s).toStdString();
    EXPECT_EQ(findThread(store.snapshot(), session)->kind(), Agent::claude);
    EXPECT_EQ(store.live().remotePhase(), LiveSources::Phase::connected);
    EXPECT_EQ(store.connection(), u"Connected"_s);

    const QString listener = machine.home() + u"/.quillmoor/approvals/listener"_s;
    ASSERT_EQ(readFile(listener), "{\"wait\":300}");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(listener).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Five seconds old: still fresh for the hook (15 s) with room for a slow start on a
    // loaded machine, and refreshed within one beat and sample.
    const qint64 aged = QDateTime::currentSecsSinceEpoch() - 5;
    const struct timespec times[2] = {{aged, 0}, {aged, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(listener).constData(), times, 0), 0);

    // The agent on that machine: a program copied (not linked) as `claude`, running the hook.
    const QString claude = machine.home() + u"/claude"_s;
    ASSERT_TRUE(QFile::copy(u"/bin/sh"_s, claude));
    QFile::setPermissions(claude, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QProcess agent;
    QProcessEnvironment agentEnvironment = QProcessEnvironment::systemEnvironment();
    agentEnvironment.insert(u"HOME"_s, machine.home());
    agent.setProcessEnvironment(agentEnvironment);
    agent.start(claude, {u"-c"_s, u"python3 '%1' --timeout 240; true"_s.arg(kResources + u"/quillmoor_approval_hook.py"_s)});
    ASSERT_TRUE(agent.waitForStarted(60'000));
    agent.write(QStringLiteral(R"({"session_id":"%1","cwd":"/home/u/src/atlas","hook_event_name":"PermissionRequest",)"
                               R"("tool_name":"Bash","tool_input":{"command":"npm test","description":"Run the tests"}})")
                    .arg(session)
                    .toUtf8());
    agent.closeWriteChannel();

    ASSERT_TRUE(QTest::qWaitFor([&] { return approvalCount(store.snapshot()) == 1; }, kHangGuardMs))
        << agent.readAllStandardError().toStdString();
    EXPECT_EQ(findThread(store.snapshot(), session)->status, u"waiting"_s);
    EXPECT_TRUE(store.hasRemoteApprovals());

    // Reconnect while the request waits: the old collector there ends only after the new
    // one has started, and the hook must go on waiting through the change.
    const QList<pid_t> before = machine.collectors();
    ASSERT_EQ(before.size(), 1);
    const auto listenerFile = [&]() -> std::optional<ino_t> {
        struct stat now {};
        if (::lstat(QFile::encodeName(listener).constData(), &now) != 0)
            return std::nullopt;
        return now.st_ino;
    };
    store.start();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QList<pid_t> now = machine.collectors();
        return now.size() == 1 && !before.contains(now.first());
    }, kHangGuardMs)) << machine.collectors().size() << " collectors";
    ASSERT_TRUE(QTest::qWaitFor([&] { return approvalCount(store.snapshot()) == 1; }, kHangGuardMs))
        << "the hook " << (agent.state() == QProcess::Running ? "still waits" : "ended") << ": "
        << agent.readAllStandardError().toStdString() << agent.readAllStandardOutput().toStdString();
    // The hook looks at the listener once a second: give it that second after the change.
    // The new collector writes a new file each time, at most once a second, so two of its
    // writes after the old one ended span at least one of the hook's looks.
    std::optional<ino_t> seen = listenerFile();
    int rewrites = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const std::optional<ino_t> now = listenerFile();
        if (now && now != seen) {
            seen = now;
            ++rewrites;
        }
        return rewrites >= 2 || agent.state() != QProcess::Running;
    }, kHangGuardMs));
    EXPECT_TRUE(QFileInfo::exists(listener));
    ASSERT_EQ(agent.state(), QProcess::Running) << agent.readAllStandardError().toStdString();

    ApprovalCenter::Environment centerEnvironment;
    centerEnvironment.ssh = machine.ssh();
    centerEnvironment.announce = [](const QString&, int) {};
    centerEnvironment.resource = [](QStringView name) { return ApprovalHelper::readScript(kResources + u'/' + name + u".py"_s); };
    ApprovalCenter center(Preferences::inMemory(), centerEnvironment);
    const QList<PendingApproval> waiting = center.waiting(store, QDateTime::currentSecsSinceEpoch());
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_EQ(waiting.first().sessionId, session);
    EXPECT_FALSE(center.isLocal(waiting.first()));
    center.decide(waiting.first(), ApprovalDecision::Choice::allow, std::nullopt, std::nullopt, store);
    ASSERT_TRUE(QTest::qWaitFor([&] { return agent.state() == QProcess::NotRunning; }, kHangGuardMs))
        << center.lastError().value_or(u"no error"_s).toStdString();
    EXPECT_EQ(agent.readAllStandardOutput(),
              R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"allow"}}})"
              "\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return center.sending().isEmpty(); }, kHangGuardMs));
    EXPECT_EQ(center.lastError(), std::nullopt);
    EXPECT_TRUE(QDir(machine.home() + u"/.quillmoor/approvals/pending"_s).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return approvalCount(store.snapshot()) == 0; }, kHangGuardMs));

    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(listener).lastModified().toSecsSinceEpoch() > aged + 5; }, kHangGuardMs));
    EXPECT_EQ(readFile(listener), "{\"wait\":300}");

    // Stopped: the collector there notices at its next line and takes the listener away.
    store.stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(listener); }, kHangGuardMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return machine.collectors().isEmpty(); }, kHangGuardMs));
}

// Back-off waits that the test fires by hand.
struct Waits {
    QList<double> asked;
    QList<std::shared_ptr<std::function<void()>>> pending;

    LiveSourcesEnvironment environment(const QString& ssh) {
        LiveSourcesEnvironment environment = LiveSourcesEnvironment::system();
        environment.findPython = [] { return QtFuture::makeReadyFuture(std::optional<QString>()); };
        environment.sshExecutable = ssh;
        environment.wait = [this](double seconds, std::function<void()> fire) -> std::function<void()> {
            auto held = std::make_shared<std::function<void()>>(std::move(fire));
            asked.append(seconds);
            pending.append(held);
            return [held] { *held = nullptr; };
        };
        return environment;
    }
    void fireNext() {
        ASSERT_FALSE(pending.isEmpty());
        const auto next = pending.takeFirst();
        if (*next)
            std::exchange(*next, nullptr)();
    }
};

// Each way the SSH machine fails is reported with what ssh or the remote shell said, and
// the source backs off, doubling its wait.
TEST(SSHMachine, FailuresAreReportedAndBackedOff) {
    testing::TempHome home;
    SSHMachine machine;
    START_MACHINE(machine);
    struct Case {
        QStringView alias;
        QStringList says;
    };
    const QList<Case> cases{
        {SSHMachine::changedKey, {u"REMOTE HOST IDENTIFICATION HAS CHANGED"_s, u"Host key verification failed."_s}},
        {SSHMachine::refused, {u"Connection refused"_s}},
        {SSHMachine::noPython, {u"python3"_s, u"not found"_s}},
    };
    for (const Case& c : cases) {
        Preferences defaults = Preferences::inMemory();
        defaults.setValue("demoMode", false);
        defaults.setValue("watchThisMac", false);
        Waits waits;
        LiveSources sources(defaults, false, waits.environment(machine.ssh()));
        QList<LiveSources::Event> statuses;
        sources.start(c.alias.toString(), collectorScript(), [&](const LiveSources::Event& event) {
            if (event.kind == LiveSources::Event::Kind::status)
                statuses.append(event);
        });
        for (const double delay : {1.0, 2.0, 4.0}) {
            const qsizetype before = waits.asked.size();
            ASSERT_TRUE(QTest::qWaitFor([&] { return waits.asked.size() == before + 1; }, kHangGuardMs)) << c.alias.toString().toStdString();
            EXPECT_EQ(waits.asked.last(), delay) << c.alias.toString().toStdString();
            EXPECT_EQ(sources.remotePhase(), LiveSources::Phase::failed);
            const QString problem = sources.remoteProblem().value_or(QString());
            for (const QString& text : c.says)
                EXPECT_TRUE(problem.contains(text)) << c.alias.toString().toStdString() << ": " << problem.toStdString();
            ASSERT_FALSE(statuses.isEmpty());
            EXPECT_EQ(statuses.last().connection, u"Reconnecting"_s);
            EXPECT_EQ(statuses.last().problem, sources.remoteProblem());
            waits.fireNext();
        }
        sources.stop();
    }
}

// A collector that dies on the machine ends the stream with the launch's sentence; the
// source, having delivered, tries again after one second and is connected again.
TEST(SSHMachine, ACollectorThatDiesIsStartedAgain) {
    testing::TempHome home;
    SSHMachine machine;
    START_MACHINE(machine);
    Preferences defaults = Preferences::inMemory();
    defaults.setValue("demoMode", false);
    defaults.setValue("watchThisMac", false);
    Waits waits;
    LiveSources sources(defaults, false, waits.environment(machine.ssh()));
    int received = 0;
    sources.start(SSHMachine::alias.toString(), collectorScript(), [&](const LiveSources::Event& event) {
        if (event.kind == LiveSources::Event::Kind::received)
            ++received;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return received > 0; }, kHangGuardMs))
        << sources.remoteProblem().value_or(u"no problem reported"_s).toStdString();
    const QList<pid_t> running = machine.collectors();
    ASSERT_EQ(running.size(), 1);
    ::kill(running.first(), SIGKILL);

    ASSERT_TRUE(QTest::qWaitFor([&] { return waits.asked.size() == 1; }, kHangGuardMs));
    EXPECT_EQ(waits.asked.first(), LiveSources::firstDelay);
    EXPECT_EQ(sources.remotePhase(), LiveSources::Phase::reconnecting);
    EXPECT_EQ(sources.remoteProblem(), u"SSH connection ended. Check the host and Python 3."_s);

    const int before = received;
    waits.fireNext();
    ASSERT_TRUE(QTest::qWaitFor([&] { return received > before; }, kHangGuardMs));
    EXPECT_EQ(sources.remotePhase(), LiveSources::Phase::connected);
    EXPECT_EQ(sources.remoteProblem(), std::nullopt);
    sources.stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return machine.collectors().isEmpty(); }, kHangGuardMs));
}

}  // namespace
}  // namespace quillmoor
