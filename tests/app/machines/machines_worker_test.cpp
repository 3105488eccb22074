// The machines worker against real child processes: small shell programs stand in for
// the Tailscale tool and ssh. Waits are for events, bounded by a generous hang guard.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include "app/controllers/machines/machines_monitor.h"
#include "app/controllers/machines/machines_worker.h"
#include "app/platform/background_pool.h"
#include "support/fake_timers.h"
#include "support/pool_stall.h"

namespace quillmoor {
namespace {

using namespace Qt::StringLiterals;

// Runs the event loop until the callback has filled slot. After 60 seconds without an answer the
// test is marked failed and unavailable is returned, so callers never open an empty slot. Clear a
// slot before using it again, or the old answer comes back at once.
template <typename T>
std::expected<T, MachinesError> awaited(std::optional<std::expected<T, MachinesError>>& slot) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return slot.has_value(); }, 60'000));
    return slot.value_or(std::unexpected(MachinesError::unavailable));
}

// Every test gets its own folder with a home, a proc root and tool scripts, so nothing depends on
// the computer's real ssh setup or load. The fake timers move when a test advances them, while the
// child processes run in real time.
class MachinesWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        home = dir.path() + u"/home"_s;
        proc = dir.path() + u"/proc"_s;
        ASSERT_TRUE(QDir().mkpath(home + u"/.ssh"_s));
        ASSERT_TRUE(QDir().mkpath(proc));
    }

    // An executable shell script in the test folder.
    QString tool(const QString& name, const QByteArray& body) {
        const QString path = dir.path() + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/bin/sh\n" + body + "\n");
        // Closed before anything runs it: the bytes must be written out, and Linux refuses to
        // execute a file that is open for writing.
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    void write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // A missing file gives an empty array, which lets a wait count lines before any child has
    // written one.
    QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<MachinesWorker> worker(QStringList tailscale = {}, QString ssh = {}) {
        MachinesWorkerEnvironment environment;
        environment.tailscalePaths = std::move(tailscale);
        // A test that names no ssh gets a path that does not exist, so it cannot start the real
        // program by accident.
        environment.ssh = ssh.isEmpty() ? dir.path() + u"/no-ssh"_s : ssh;
        environment.home = home;
        environment.procRoot = proc;
        // The worker is given only a pointer, so it must go before the fixture does; the tests
        // hold it in a local.
        environment.timers = &timers;
        return std::make_unique<MachinesWorker>(std::move(environment));
    }

    // Runs body as a shell command through the worker and waits. The callback writes into a local
    // of this call, so the answer must come before it returns; the 60 seconds in awaited leave
    // room beyond the default time-out of 30.
    std::expected<QByteArray, MachinesError> runOnce(MachinesWorker& w, const QByteArray& body, qsizetype limit = 8192,
                                                  double timeout = 30, quint64 generation = 1) {
        ProcessRunner::Request request;
        request.executable = u"/bin/sh"_s;
        request.arguments = {u"-c"_s, QString::fromUtf8(body)};
        request.limit = limit;
        request.timeout = timeout;
        std::optional<std::expected<QByteArray, MachinesError>> result;
        w.run(request, generation, [&](auto answer) { result = answer; });
        return awaited(result);
    }

    QTemporaryDir dir;
    QString home;
    QString proc;
    FakeTimers timers;
};

TEST_F(MachinesWorkerTest, RunOutcomes) {
    const auto w = worker();
    struct Case {
        const char* name;
        QByteArray body;
        qsizetype limit;
        double timeout;
        std::expected<QByteArray, MachinesError> expected;
    };
    // The cap is inclusive: 8192 bytes pass and 8193 fail. Standard error has a count of its own,
    // as 8192 bytes there plus ok on standard output still succeed. A bad exit discards what was
    // written, so partial never comes back.
    const QList<Case> cases{
        {"exactly the cap", "head -c 8192 /dev/zero | tr '\\000' a", 8192, 30, QByteArray(8192, 'a')},
        {"one byte over the cap", "head -c 8193 /dev/zero | tr '\\000' a", 8192, 30,
         std::unexpected(MachinesError::outputLimit)},
        {"8193 error bytes", "head -c 8193 /dev/zero >&2; echo ok", 8192, 30, std::unexpected(MachinesError::outputLimit)},
        {"8192 error bytes", "head -c 8192 /dev/zero >&2; printf ok", 8192, 30, QByteArray("ok")},
        {"nothing written", "exit 0", 8192, 30, QByteArray()},
        {"exit 1", "echo partial; exit 1", 8192, 30, std::unexpected(MachinesError::failed)},
        {"ended by a signal", "kill -KILL $$", 8192, 30, std::unexpected(MachinesError::failed)},
        {"time-out 0", "exec tail -f /dev/null", 8192, 0, std::unexpected(MachinesError::timedOut)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runOnce(*w, c.body, c.limit, c.timeout), c.expected);
    }
}

TEST_F(MachinesWorkerTest, AMissingProgramIsALaunchFailure) {
    const auto w = worker();
    ProcessRunner::Request request;
    request.executable = dir.path() + u"/nothing-here"_s;
    request.timeout = 10;
    std::optional<std::expected<QByteArray, MachinesError>> result;
    w->run(request, 1, [&](auto answer) { result = answer; });
    EXPECT_EQ(awaited(result), std::unexpected(MachinesError::launchFailed));
    // A failed launch must give its slot back; otherwise two of them would block all later runs.
    EXPECT_EQ(w->runningCount(), 0);
}

TEST_F(MachinesWorkerTest, NeverMoreThanTwoChildrenAlive) {
    const auto w = worker();
    const QString marks = dir.path() + u"/marks"_s;
    ASSERT_TRUE(QDir().mkpath(marks));
    // Each child leaves a mark, waits for a line on the gate, then records how many marks
    // it saw. The gate is a FIFO the test holds open, so nothing runs on a fixed delay.
    const QByteArray gate = QFile::encodeName(dir.path() + u"/gate"_s);
    ASSERT_EQ(::mkfifo(gate.constData(), 0600), 0);
    // Opened for reading and writing, so on Linux the open does not wait for a partner, and the
    // children see no end of file while the test holds it. O_CLOEXEC keeps the descriptor out of
    // the children.
    const int gateFd = ::open(gate.constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(gateFd, 0);
    // With sh -c the first extra argument becomes $0 and the next $1: the marks folder and the
    // gate. Each mark is named after the shell's process id. It is removed just before the shell
    // ends, so a child started in a freed slot does not count it.
    const QByteArray body = "touch \"$0/$$\"; read go < \"$1\"; ls \"$0\" | wc -l; rm \"$0/$$\"";
    QList<std::optional<std::expected<QByteArray, MachinesError>>> results(3);
    for (int i = 0; i < 3; ++i) {
        ProcessRunner::Request request;
        request.executable = u"/bin/sh"_s;
        request.arguments = {u"-c"_s, QString::fromUtf8(body), marks, QFile::decodeName(gate)};
        request.timeout = 60;
        request.limit = 64;
        w->run(request, 1, [&results, i](auto answer) { results[i] = answer; });
    }
    EXPECT_EQ(w->runningCount(), 2);
    // Two children wait at the gate; the third cannot start until one of them ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QDir(marks).entryList(QDir::Files).size() == 2; }, 60'000));
    EXPECT_EQ(w->runningCount(), 2);
    EXPECT_FALSE(std::ranges::any_of(results, [](const auto& r) { return r.has_value(); }));
    // One line for each child. The shell's read takes a single line from the pipe and leaves the
    // rest, so six bytes let all three through, including the one that starts later.
    ASSERT_EQ(::write(gateFd, "1\n2\n3\n", 6), 6);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::ranges::all_of(results, [](const auto& r) { return r.has_value(); }); }, 60'000));
    ::close(gateFd);
    for (const auto& result : results) {
        ASSERT_TRUE(result->has_value());
        // Three children alive together could have listed three marks; with the limit kept, no
        // child sees more than two.
        EXPECT_LE(result->value().trimmed().toInt(), 2) << result->value().constData();
    }
}

TEST_F(MachinesWorkerTest, StopCancelsEveryGenerationUpToIt) {
    const auto w = worker();
    const QString started = dir.path() + u"/started"_s;
    QList<std::optional<std::expected<QByteArray, MachinesError>>> results(4);
    const auto launch = [&](int index, quint64 generation) {
        ProcessRunner::Request request;
        request.executable = u"/bin/sh"_s;
        // $0 is the path in started, passed after the script. exec makes tail replace the shell,
        // so the process the worker stops is the one that would otherwise run for ever.
        request.arguments = {u"-c"_s, u"echo x >> \"$0\"; exec tail -f /dev/null"_s, started};
        request.timeout = 60;
        w->run(request, generation, [&results, index](auto answer) { results[index] = answer; });
    };
    launch(0, 1);  // running
    launch(1, 2);  // running
    launch(2, 2);  // waiting
    launch(3, 3);  // waiting, a later generation
    ASSERT_TRUE(QTest::qWaitFor([&] { return read(started).count('\n') == 2; }, 60'000));
    w->stop(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return results[0] && results[1] && results[2]; }, 60'000));
    // Index 2 had not started, yet it is answered as cancelled like the two that ran, so each
    // caller hears back.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(*results[i], std::unexpected(MachinesError::cancelled)) << i;
    // The slots come free once the stopped children are gone; generation 3 then runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return read(started).count('\n') == 3; }, 60'000));
    // Stopping generation 2 left 3 alone: it has written its line and is still running.
    EXPECT_FALSE(results[3]);
    // A stopped generation launches nothing later, however many stops came between.
    for (quint64 g = 4; g < 40; ++g)
        w->stop(g);
    ASSERT_TRUE(QTest::qWaitFor([&] { return results[3].has_value(); }, 60'000));
    std::optional<std::expected<QByteArray, MachinesError>> late;
    ProcessRunner::Request request;
    request.executable = u"/bin/sh"_s;
    request.arguments = {u"-c"_s, u"echo x >> \"$0\""_s, started};
    w->run(request, 1, [&](auto answer) { late = answer; });
    EXPECT_EQ(awaited(late), std::unexpected(MachinesError::cancelled));
    EXPECT_EQ(read(started).count('\n'), 3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->runningCount() == 0; }, 60'000));
}

TEST_F(MachinesWorkerTest, AChildThatNeverReadsItsInputEndsTheRunNotTheApp) {
    const auto w = worker();
    ProcessRunner::Request request;
    request.executable = u"/bin/sh"_s;
    request.arguments = {u"-c"_s, u"exit 0"_s};
    // Once the shell has gone, writing the rest to its pipe fails. The run must report that as
    // inputFailed although the exit status is 0, and a SIGPIPE from the write must not end the
    // test process.
    request.input = QByteArray(4 * 1024 * 1024, 'x');  // far more than a pipe holds
    request.timeout = 30;
    std::optional<std::expected<QByteArray, MachinesError>> result;
    w->run(request, 1, [&](auto answer) { result = answer; });
    EXPECT_EQ(awaited(result), std::unexpected(MachinesError::inputFailed));
}

TEST_F(MachinesWorkerTest, InventoryRunsTheFirstToolFoundWithItsVariable) {
    const QString record = dir.path() + u"/tailscale-args"_s;
    const QString second = tool(u"tailscale-b"_s, "echo \"$* $TAILSCALE_BE_CLI\" > " + record.toUtf8() +
                                                      "; echo '{\"BackendState\":\"Running\"}'");
    const QString third = tool(u"tailscale-c"_s, "echo '{}'");
    // The first path does not exist and is passed over, the second answers, and the third would
    // leave no record.
    const auto w = worker({dir.path() + u"/tailscale-a"_s, second, third});
    std::optional<std::expected<TailnetInventory, MachinesError>> result;
    w->inventory(1, [&](auto answer) { result = answer; });
    const auto inventory = awaited(result);
    ASSERT_TRUE(inventory);
    EXPECT_TRUE(inventory->running());
    EXPECT_EQ(read(record), QByteArray("status --json 1\n"));
}

TEST_F(MachinesWorkerTest, InventoryFailures) {
    struct Case {
        const char* name;
        QByteArray body;  // empty: no tool at all
        MachinesError expected;
    };
    // 1048577 is one byte over a megabyte of 1048576. A wrong type in one peer spoils the whole
    // answer, and exit 1 counts for more than the JSON printed before it.
    const QList<Case> cases{
        {"no tool", {}, MachinesError::unavailable},
        {"over a megabyte", "head -c 1048577 /dev/zero", MachinesError::outputLimit},
        {"not JSON", "echo 'Logged out.'", MachinesError::undecodable},
        {"a wrong type", "echo '{\"Peer\":{\"a\":{\"Online\":\"yes\"}}}'", MachinesError::undecodable},
        {"exit 1", "echo '{}'; exit 1", MachinesError::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto w = c.body.isEmpty() ? worker({dir.path() + u"/none"_s}) : worker({tool(u"tailscale"_s, c.body)});
        std::optional<std::expected<TailnetInventory, MachinesError>> result;
        w->inventory(1, [&](auto answer) { result = answer; });
        EXPECT_FALSE(result);  // never before the call returns
        EXPECT_EQ(awaited(result), std::unexpected(c.expected));
    }
}

TEST_F(MachinesWorkerTest, RemoteMetricsRunSshWithItsSeventeenArgumentsAndTheScript) {
    const QString args = dir.path() + u"/ssh-args"_s;
    const QString input = dir.path() + u"/ssh-input"_s;
    const QString ssh = tool(u"ssh"_s, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + args.toUtf8() +
                                           "; cat > " + input.toUtf8() +
                                           "; echo '{\"cpuPercent\":12.5,\"memoryPercent\":61}'");
    const auto w = worker({}, ssh);
    const QByteArray script = "import json\nprint(json.dumps({}))\n";
    std::optional<std::expected<MachineMetrics, MachinesError>> result;
    w->remoteMetrics(u"box"_s, script, 1, [&](auto answer) { result = answer; });
    EXPECT_EQ(awaited(result), (MachineMetrics{12.5, 61, std::nullopt}));
    // The remote command python3 - is one argument, and its dash makes Python read the script from
    // standard input. BatchMode stops ssh from waiting for a password, which nobody could type
    // here.
    const QList<QByteArray> expected{"-T", "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=yes", "-o",
                                     "ConnectTimeout=4", "-o", "ServerAliveInterval=3", "-o", "ServerAliveCountMax=1",
                                     "-o", "ControlMaster=no", "-o", "ControlPath=none", "box", "python3 -"};
    EXPECT_EQ(read(args).trimmed().split('\n'), expected);
    EXPECT_EQ(read(input), script);

    // Any script's letters pass; the rest never reach ssh.
    result.reset();
    w->remoteMetrics(u"büro"_s, script, 1, [&](auto answer) { result = answer; });
    EXPECT_TRUE(awaited(result));
    // Index 15 is the destination: one place for -T and fourteen for the seven options come before
    // it. It arrives as UTF-8.
    EXPECT_EQ(read(args).split('\n').at(15), QStringLiteral("büro").toUtf8());
    QFile::remove(args);
    // Refused are a user part, a port, a leading hyphen that ssh would take for an option, an
    // empty name and one of 129 letters.
    for (const QString& bad : {u"user@host"_s, u"host:22"_s, u"-oProxyCommand=x"_s, QString(), QString(129, u'a')}) {
        result.reset();
        w->remoteMetrics(bad, script, 1, [&](auto answer) { result = answer; });
        EXPECT_EQ(awaited(result), std::unexpected(MachinesError::unavailable)) << bad.toStdString();
    }
    EXPECT_FALSE(QFile::exists(args));
}

TEST_F(MachinesWorkerTest, RemoteOutputThatIsNotAReadingFails) {
    struct Case {
        const char* name;
        QByteArray body;
        MachinesError expected;
    };
    // The scripts empty their input first, so a failed write cannot hide the outcome under test.
    // 9000 zero bytes are no JSON either, so outputLimit shows that size is judged before content.
    // Empty output is an error, not an empty reading.
    const QList<Case> cases{
        {"invalid JSON", "cat >/dev/null; echo '{'", MachinesError::undecodable},
        {"nothing", "cat >/dev/null", MachinesError::undecodable},
        {"cpuPercent as text", "cat >/dev/null; echo '{\"cpuPercent\":\"12\"}'", MachinesError::undecodable},
        {"9000 bytes", "cat >/dev/null; head -c 9000 /dev/zero", MachinesError::outputLimit},
        {"host refused", "cat >/dev/null; echo 'Host key verification failed.' >&2; exit 255", MachinesError::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto w = worker({}, tool(u"ssh"_s, c.body));
        std::optional<std::expected<MachineMetrics, MachinesError>> result;
        w->remoteMetrics(u"box"_s, "print(1)\n", 1, [&](auto answer) { result = answer; });
        EXPECT_EQ(awaited(result), std::unexpected(c.expected));
    }
}

QList<MachineSSHAlias> aliasesOf(MachinesWorker& w) {
    std::optional<QList<MachineSSHAlias>> aliases;
    w.sshAliases([&](QList<MachineSSHAlias> answer) { aliases = std::move(answer); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return aliases.has_value(); }, 60'000));
    return aliases.value_or(QList<MachineSSHAlias>());
}

TEST_F(MachinesWorkerTest, AliasesComeFromTheHomesSshConfigCappedAndNeverThroughALink) {
    const QString config = home + u"/.ssh/config"_s;
    const auto w = worker();
    EXPECT_TRUE(aliasesOf(*w).isEmpty());  // no file

    // 70,000 bytes: only the first 65,536 are read.
    QByteArray big = "Host box\n";
    // 9 bytes, 65526 hash signs and a line break make exactly 65536, so the next line starts at
    // the first byte that is not read.
    big += QByteArray(65536 - big.size() - 1, '#') + '\n';  // "Host late" starts just past the cap
    big += "Host late\n";
    big += QByteArray(70000 - big.size(), '#');
    write(config, big);
    EXPECT_EQ(aliasesOf(*w), (QList<MachineSSHAlias>{{u"box"_s, u"box"_s}}));

    // A cut inside a two-byte character leaves text that is not UTF-8.
    QByteArray cut = "Host box\n";
    // The filler ends at 65535 bytes, so the read keeps the 0xC3 and loses the 0xBC. One broken
    // character rejects the whole text, even the intact Host box line.
    cut += QByteArray(65535 - cut.size(), '#') + QByteArray("\xc3\xbc") + QByteArray(100, '#');
    write(config, cut);
    EXPECT_TRUE(aliasesOf(*w).isEmpty());

    QFile::remove(config);
    write(dir.path() + u"/elsewhere"_s, "Host box\n");
    ASSERT_TRUE(QFile::link(dir.path() + u"/elsewhere"_s, config));
    EXPECT_TRUE(aliasesOf(*w).isEmpty());
}

// Runs what the GUI thread has been handed so far: an answer made on it would be in.
void drainEvents() {
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents();
}

TEST_F(MachinesWorkerTest, TheSshConfigIsParsedOffTheGuiThreadAndReadAgainOnlyOnceChanged) {
    const QString config = home + u"/.ssh/config"_s;
    QByteArray hosts;
    for (int i = 0; i < 6000; ++i)
        hosts += "Host h" + QByteArray::number(i) + "\n";
    write(config, hosts);
    const auto w = worker();

    // While the machines pool is stuck, nothing is parsed: the GUI thread does not do it.
    testing::PoolStall stall(BackgroundPools::machines().threads());
    std::optional<QList<MachineSSHAlias>> aliases;
    w->sshAliases([&](QList<MachineSSHAlias> answer) { aliases = std::move(answer); });
    drainEvents();
    EXPECT_FALSE(aliases);
    EXPECT_EQ(w->sshConfigReads(), 0);
    stall.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return aliases.has_value(); }, 60'000));
    ASSERT_EQ(aliases->size(), 6000);
    EXPECT_EQ(aliases->at(5999), (MachineSSHAlias{u"h5999"_s, u"h5999"_s}));
    EXPECT_EQ(w->sshConfigReads(), 1);

    // Unchanged, the last parse answers.
    EXPECT_EQ(aliasesOf(*w).size(), 6000);
    EXPECT_EQ(w->sshConfigReads(), 1);

    // Saved anew (an editor's rename) or rewritten with another length, it is read again.
    write(config + u".new"_s, "Host box\n  HostName 10.0.0.5\n");
    // QFile::rename does not replace an existing file, so the old one is removed first.
    ASSERT_TRUE(QFile::remove(config));
    ASSERT_TRUE(QFile::rename(config + u".new"_s, config));
    // HostName becomes the second part of an alias; without one, as with cube below, the alias
    // name fills both.
    EXPECT_EQ(aliasesOf(*w), (QList<MachineSSHAlias>{{u"box"_s, u"10.0.0.5"_s}}));
    EXPECT_EQ(w->sshConfigReads(), 2);
    // 29 bytes become 10, so the length alone gives the change away even if the time stamps were
    // equal.
    write(config, "Host cube\n");
    EXPECT_EQ(aliasesOf(*w), (QList<MachineSSHAlias>{{u"cube"_s, u"cube"_s}}));
    EXPECT_EQ(w->sshConfigReads(), 3);
    ASSERT_TRUE(QFile::remove(config));
    EXPECT_TRUE(aliasesOf(*w).isEmpty());
}

TEST_F(MachinesWorkerTest, ALargeTailscaleStatusIsDecodedOffTheGuiThread) {
    QByteArray status = R"({"BackendState":"Running","Peer":{)";
    // 3000 peers of about 100 bytes each give some 300,000 bytes, a large answer that still stays
    // far below a megabyte.
    for (int i = 0; i < 3000; ++i) {
        status += (i ? "," : "") + QByteArray(R"("p)") + QByteArray::number(i) + R"(":{"ID":"p)" +
                  QByteArray::number(i) + R"(","HostName":"box)" + QByteArray::number(i) +
                  R"(","OS":"linux","TailscaleIPs":["100.64.0.1"],"Online":true})";
    }
    status += "}}";
    write(dir.path() + u"/status.json"_s, status);
    const auto w = worker({tool(u"tailscale"_s, "cat '" + dir.path().toUtf8() + "/status.json'")});

    testing::PoolStall stall(BackgroundPools::machines().threads());
    std::optional<std::expected<TailnetInventory, MachinesError>> result;
    w->inventory(1, [&](auto answer) { result = answer; });
    // The tool has ended and its output reached the worker; the decoding waits for the pool.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->runningCount() == 0; }, 60'000));
    drainEvents();
    EXPECT_FALSE(result);
    stall.release();
    const auto inventory = awaited(result);
    ASSERT_TRUE(inventory);
    EXPECT_EQ(inventory->peers.size(), 3000);
}

TEST_F(MachinesWorkerTest, LocalMetricsPauseAQuarterSecondOnlyTheFirstTime) {
    const auto w = worker();
    // Total 1000 ticks, 800 of them idle. The second sample has 1100 and 850, so 50 of the 100 new
    // ticks were busy: 50%. Memory is 1000 less 250 available, or 75%.
    write(proc + u"/stat"_s, "cpu  100 0 100 800 0 0 0 0 0 0\n");
    write(proc + u"/meminfo"_s, "MemTotal: 1000 kB\nMemAvailable: 250 kB\n");
    std::optional<MachineMetrics> first;
    w->localMetrics([&](MachineMetrics m) { first = m; });
    // The first sample is taken within the call, before the file is rewritten below; CPU load
    // needs two samples, hence the pause.
    EXPECT_EQ(timers.waits(), std::vector<double>{0.25});
    write(proc + u"/stat"_s, "cpu  130 0 120 850 0 0 0 0 0 0\n");
    timers.advance(0.25);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (MachineMetrics{50.0, 75.0, std::nullopt}));

    // Later readings compare with the previous one, at once; identical counters: no value.
    std::optional<MachineMetrics> second;
    w->localMetrics([&](MachineMetrics m) { second = m; });
    EXPECT_EQ(timers.pending(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.has_value(); }, 60'000));
    EXPECT_EQ(*second, (MachineMetrics{std::nullopt, 75.0, std::nullopt}));

    // Unreadable files leave their parts empty.
    QFile::remove(proc + u"/meminfo"_s);
    // Against 1100 and 850 the totals are now 1120 and 860: 10 busy of 20 new ticks, again 50%.
    // The missing meminfo empties memory only.
    write(proc + u"/stat"_s, "cpu  140 0 120 860 0 0 0 0 0 0\n");
    std::optional<MachineMetrics> third;
    w->localMetrics([&](MachineMetrics m) { third = m; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return third.has_value(); }, 60'000));
    EXPECT_EQ(*third, (MachineMetrics{50.0, std::nullopt, std::nullopt}));
}

// The monitor with the real worker: a fake Tailscale, a fake ssh and the user's alias.
TEST_F(MachinesWorkerTest, AMonitorReadsAPeerThroughItsAlias) {
    write(home + u"/.ssh/config"_s, "Host box\n  HostName 100.64.0.2\n");
    write(proc + u"/stat"_s, "cpu  1 0 1 8 0 0 0 0 0 0\n");
    write(proc + u"/meminfo"_s, "MemTotal: 1000 kB\nMemAvailable: 500 kB\n");
    const QString tailscale = tool(u"tailscale"_s, R"(echo '{"BackendState":"Running","Peer":{"k":{"ID":"n1","HostName":"buildbox","OS":"linux","TailscaleIPs":["100.64.0.2"],"Online":true}}}')");
    const QString ssh = tool(u"ssh"_s, "cat >/dev/null; echo '{\"cpuPercent\":12.5,\"memoryPercent\":61}'");
    const QString script = dir.path() + u"/script.py"_s;
    write(script, "print('{}')\n");

    MachinesWorkerEnvironment workerEnvironment;
    workerEnvironment.tailscalePaths = {tailscale};
    workerEnvironment.ssh = ssh;
    workerEnvironment.home = home;
    workerEnvironment.procRoot = proc;
    workerEnvironment.timers = &timers;
    MachinesMonitorEnvironment environment;
    environment.readings = std::make_unique<MachinesWorker>(std::move(workerEnvironment));
    environment.timers = &timers;
    environment.now = [this] { return timers.now(); };
    environment.scriptPath = script;
    MachinesMonitor monitor(std::move(environment));
    monitor.refresh();
    timers.advance(0.25);  // the first local reading's pause
    ASSERT_TRUE(QTest::qWaitFor([&] { return !monitor.refreshing(); }, 60'000));
    ASSERT_EQ(monitor.machines().size(), 2);
    const ListedMachine& local = monitor.machines().at(0);
    EXPECT_EQ(local.detail, u"Local CPU & memory"_s);
    // 1000 less 500 available is half. CPU has no value to check, as both samples read the same
    // unchanged stat file.
    EXPECT_EQ(local.memoryPercent, 50.0);
    const ListedMachine& box = monitor.machines().at(1);
    // The shown name follows the alias box, with a capital, and not the peer's host name buildbox.
    EXPECT_EQ(box.name, u"Box"_s);
    EXPECT_EQ(box.detail, u"CPU & memory via box"_s);
    EXPECT_EQ(box.cpuPercent, 12.5);
    EXPECT_EQ(box.memoryPercent, 61);
}

}  // namespace
}  // namespace quillmoor
