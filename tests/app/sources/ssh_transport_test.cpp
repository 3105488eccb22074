/*
 * Runs SSHTransport against real child processes, shell scripts that play the collector, and
 * checks what it delivers and how it reports the end of a stream. A script prints snapshot lines
 * that the test has left in a temporary folder; the transport decodes them and emits received and
 * ended, which are gathered in lists and compared. FIFO gates hold a script back until the test
 * opens them, and the transport's own waits run on a fake clock, so the order of events does not
 * depend on the machine's speed. The ssh command line and the cleaning of error text are checked
 * without a process.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <vector>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include "app/controllers/sources/ssh_transport.h"
#include "app/platform/process_runner.h"
#include "core/approvals/approval_flags.h"
#include "support/fake_timers.h"
#include "support/fifo_gate.h"

namespace quillmoor {
namespace {

// The sentence the fake launches carry for an end that has nothing more to say. Comparing with it
// tells such an end from one with a message of its own, such as a decoding error.
const QString thisMacEnded = QStringLiteral("The collector on this computer stopped.");

// Waits on real processes: generous, since only a hang reaches it.
constexpr int kTransportHangMs = 60000;

// One line as a collector prints it. The time doubles as the line's identity in the tests, and a
// schema other than 1 makes a line that decodes to a version error.
QByteArray line(double sampledAt, qint64 schema = 1) {
    Snapshot snapshot = Snapshot::placeholder(sampledAt);
    snapshot.schemaVersion = schema;
    return snapshot.encode() + '\n';
}

// A fake collector: a shell script run in its own folder, with what the test wants it
// to print waiting in files there.
class FakeCollector : public ::testing::Test {
protected:
    // Both signals are recorded with their stream's id, so a test that runs two streams can tell
    // whose line or whose end arrived.
    FakeCollector() {
        QObject::connect(&m_transport, &SSHTransport::received, [this](const QUuid& stream, const Snapshot& s) {
            m_received.append({stream, s.sampledAt});
        });
        QObject::connect(&m_transport, &SSHTransport::ended, [this](const QUuid& stream, const std::optional<QString>& error) {
            m_ended.append({stream, error});
        });
    }

    // The file is flushed and closed when `out` goes out of scope, so a script started after this
    // call reads all of it.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }
    // The script runs inside the test's folder, which is why the scripts can name their files and
    // gates without a path. Both markers are filled by one arg() call, so a percent sign in the
    // folder's path is not taken for the script's marker.
    CollectorLaunch launch(const QString& script) const {
        return {QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("cd '%1' && %2").arg(m_dir.path(), script)}, thisMacEnded};
    }
    // True as soon as any end is on record, so a test that starts another stream clears m_ended
    // first; otherwise the earlier end would satisfy this at once.
    bool endedWithin() { return QTest::qWaitFor([this] { return !m_ended.isEmpty(); }, kTransportHangMs); }
    // Reads the process id that a script writes with "echo $$ > pid". The shell creates the file
    // before it writes to it, so an empty file counts as not ready yet.
    QByteArray pidOf() {
        QByteArray pid;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            QFile in(m_dir.filePath(QStringLiteral("pid")));
            return in.open(QIODevice::ReadOnly) && !(pid = in.readAll().trimmed()).isEmpty();
        }, kTransportHangMs));
        return pid;
    }

    // Replaces only the timers and leaves the other holding settings at their defaults.
    static CollectorHolding holdingOn(std::shared_ptr<TimerSource> timers) {
        CollectorHolding holding;
        holding.timers = std::move(timers);
        return holding;
    }

    // Declared first because m_never builds its path from it; likewise m_timers must stand before
    // m_transport, which is constructed with it.
    QTemporaryDir m_dir;
    // The gate a collector that must keep running waits at ("exec head -n1 never").
    const testing::FifoGate m_never{m_dir.filePath(QStringLiteral("never"))};
    // The transport's waits: a kill's grace passes only when a test moves this clock.
    const std::shared_ptr<ThreadFakeTimers> m_timers = std::make_shared<ThreadFakeTimers>();
    SSHTransport m_transport{nullptr, holdingOn(m_timers)};
    QList<std::pair<QUuid, double>> m_received;
    QList<std::pair<QUuid, std::optional<QString>>> m_ended;
};

// A collector line whose waiting requests each run a command of their own; the first
// request's command is given.
QByteArray lineWithRequests(double sampledAt, const QString& first) {
    Snapshot snapshot = Snapshot::placeholder(sampledAt);
    PendingApprovals approvals;
    // Fills the line to the maximum number of requests. The index goes into both the id, padded to
    // 32 hexadecimal digits, and the command, so request 10 ends in "0a" and builds target10; no
    // two texts are alike unless `first` is made so.
    for (int i = 0; i < PendingApprovals::maximum; ++i) {
        PendingApproval::Parts parts;
        parts.id = QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'));
        parts.sessionId = QStringLiteral("s");
        parts.project = QStringLiteral("/home/ana/app");
        parts.toolName = QStringLiteral("Bash");
        parts.summary = QStringLiteral("make");
        parts.createdAt = 1'800'000'000;
        parts.expiresAt = 1'800'000'600;
        const QString command = i == 0 ? first : QStringLiteral("make -j8 target%1 && rm -rf build%1").arg(i);
        // Forty repeats make the text long: "git push -f; " has 13 characters and becomes 520.
        parts.detail = ApprovalDetail(ApprovalDetail::Kind::command, command.repeated(40), QStringLiteral("/home/ana/app"),
                                      std::nullopt, {}, 0, 0, 0, false, false, false);
        approvals.items.append(PendingApproval(std::move(parts)));
    }
    snapshot.approvals = approvals;
    return snapshot.encode() + '\n';
}

TEST(CollectorLaunch, TheSSHCommandLineCarriesTheRemoteWait) {
    // A wait of 600 is sent as 590, while the 300 and 120 further down go out unchanged.
    const auto launch = CollectorLaunch::ssh(QStringLiteral("user@host"), 600);
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->executable, QStringLiteral("/usr/bin/ssh"));
    EXPECT_EQ(launch->ended, QStringLiteral("SSH connection ended. Check the host and Python 3."));
    // Splitting at spaces suits the options, but the remote command must remain a single argument
    // with its spaces, so it is appended separately. Its lone "-" makes Python read the script
    // from standard input.
    EXPECT_EQ(launch->arguments,
              QString::fromLatin1("-T -o BatchMode=yes -o ConnectTimeout=8 -o ServerAliveInterval=5 -o ServerAliveCountMax=2 "
                                  "-o StrictHostKeyChecking=yes user@host")
                      .split(u' ') +
                  QStringList{QStringLiteral("python3 -u - --interval 2 --approval-wait 590")});
    for (const auto& [wait, ending] : {std::pair{300, "300"}, std::pair{120, "120"}})
        EXPECT_TRUE(CollectorLaunch::ssh(QStringLiteral("host"), wait)->arguments.last().endsWith(QLatin1String(ending)));
    // An empty destination gives no launch, nor does one that begins with a dash: ssh would read
    // it as an option, and ProxyCommand would even run a command on this computer.
    EXPECT_FALSE(CollectorLaunch::ssh(QString(), 300));
    EXPECT_FALSE(CollectorLaunch::ssh(QStringLiteral("-x"), 300));
    EXPECT_FALSE(CollectorLaunch::ssh(QStringLiteral("-oProxyCommand=touch"), 300));
    EXPECT_EQ(CollectorLaunch::ssh(QStringLiteral("h"), 300, QStringLiteral("/tmp/fake-ssh"))->executable,
              QStringLiteral("/tmp/fake-ssh"));
}

// An idle machine's line at `sampledAt`: its readings move with every line; its one
// session stays unless `status` changes.
QByteArray idleLine(double sampledAt, const QString& status = QStringLiteral("idle")) {
    Snapshot snapshot = Snapshot::placeholder(sampledAt);
    snapshot.system.memoryUsedBytes = 1e9 + sampledAt;
    CodexThread thread;
    thread.id = QStringLiteral("t1");
    thread.status = status;
    snapshot.codex.threads.append(thread);
    return snapshot.encode() + '\n';
}

// While holding, lines that only bring new readings wait on the reader thread instead of
// waking the GUI thread; none is lost: each arrives, in order, with how long it waited,
// once a line differs, once a line comes `handAfter` after the last one handed on, when
// holding ends, or at the latest `flushBy` after that line.
TEST(SSHTransportHolding, RepeatsWaitOnTheReaderThreadUntilSomethingHandsThemOnInOrder) {
    enum class Release : quint8 { differs, late, holdingEnds, flush };
    struct Case {
        const char* name;
        Release release;
        QList<double> ages;      // of lines 1 to 4 as they arrive
        QList<bool> followed;  // whether a later line came in the same turn
    };
    const QList<Case> cases{
        {"a line that differs", Release::differs, {0, 1.5, 1.5, 0}, {false, true, true, false}},
        {"a repeat after handAfter", Release::late, {0, 3, 3, 0}, {false, true, true, false}},
        {"holding ends", Release::holdingEnds, {0, 1.5, 1.5, 0}, {false, true, false, false}},
        {"flushBy passes", Release::flush, {0, 5, 5, 0}, {false, true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const auto timers = std::make_shared<ThreadFakeTimers>(1000);
        CollectorHolding holding;
        // Ages and waits must read the same clock, or advancing the timers would leave the ages at
        // zero.
        holding.clock = [timers] { return timers->now(); };
        holding.timers = timers;
        // Longer than the 1.5 and handAfter steps used below, so the flush cannot fire in the
        // other three cases.
        holding.flushBy = 5;
        SSHTransport transport(nullptr, holding);
        transport.setHolding(true);
        QList<std::pair<double, double>> received;  // sampledAt, age
        QList<bool> followed;
        QObject::connect(&transport, &SSHTransport::received,
                         [&](const QUuid&, const Snapshot& s, double age, bool more) {
                             received.append({s.sampledAt, age});
                             followed.append(more);
                         });
        const auto write = [&dir](const char* name, const QByteArray& bytes) {
            QFile out(dir.filePath(QString::fromLatin1(name)));
            return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
        };
        ASSERT_TRUE(write("first", idleLine(1)));
        ASSERT_TRUE(write("repeats", idleLine(2) + idleLine(3)));
        const QString lastStatus = c.release == Release::differs ? QStringLiteral("working") : QStringLiteral("idle");
        ASSERT_TRUE(write("last", idleLine(4, lastStatus)));
        const testing::FifoGate more(dir.filePath(QStringLiteral("more")));
        const testing::FifoGate go(dir.filePath(QStringLiteral("go")));
        const testing::FifoGate never(dir.filePath(QStringLiteral("never")));  // keeps the collector running
        // The FIFOs must exist before the script starts: head fails at once on a missing file, and
        // the script would run on without waiting.
        ASSERT_TRUE(more.ready() && go.ready() && never.ready());
        const QString script = QStringLiteral("cd '%1' && cat first; head -n1 more >/dev/null; cat repeats; "
                                              "head -n1 go >/dev/null; cat last; exec head -n1 never")
                                   .arg(dir.path());
        transport.stream({{QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, thisMacEnded}}, {});
        const auto sampled = [&] {
            QList<double> times;
            for (const auto& [at, age] : std::as_const(received))
                times.append(at);
            return times;
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 1; }, kTransportHangMs));
        ASSERT_TRUE(more.open());
        // The first line goes on; the two repeats wait, and so does their hand-on at flushBy.
        ASSERT_TRUE(QTest::qWaitFor([&] { return transport.held() == 2 && timers->pending() == 1; }, kTransportHangMs));
        QCoreApplication::processEvents();  // a delivery on its way would land here
        EXPECT_EQ(sampled(), QList<double>{1});
        if (c.release == Release::flush) {
            timers->advance(holding.flushBy);
            ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 3; }, kTransportHangMs));
        } else {
            timers->advance(c.release == Release::late ? holding.handAfter : 1.5);
            if (c.release == Release::holdingEnds) {
                transport.setHolding(false);
                ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 3; }, kTransportHangMs));
            }
        }
        ASSERT_TRUE(go.open());
        ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 4; }, kTransportHangMs));
        EXPECT_EQ(sampled(), (QList<double>{1, 2, 3, 4}));
        QList<double> ages;
        for (const auto& [at, age] : std::as_const(received))
            ages.append(age);
        EXPECT_EQ(ages, c.ages);
        EXPECT_EQ(followed, c.followed);
        EXPECT_EQ(transport.held(), 0);
        // Ends the child that still waits at "never" before this round's gates and folder go away.
        transport.stop();
    }
}

TEST(SSHTransportText, TheEndedTextLosesControlCharactersButLineFeedsAndTabs) {
    // The escape bytes, the carriage return and the bell go, but the printable rest of a colour
    // code, "[31m", stays. Outer spaces and the last line feed are trimmed, while the inner line
    // feed and tab remain.
    EXPECT_EQ(SSHTransport::cleanedEnding("  \x1b[31mboom\x1b[0m\r\n\tat line 2\x07\n"),
              QStringLiteral("[31mboom[0m\n\tat line 2"));
    // Bytes that are not valid UTF-8 leave an empty text, not replacement characters.
    EXPECT_EQ(SSHTransport::cleanedEnding("\xff\xfe"), QString());
}

TEST_F(FakeCollector, TheScriptArrivesOnStandardInputAndEveryLineIsDecoded) {
    file(QStringLiteral("lines"), line(1) + line(2));
    // 19 bytes repeated 5000 times make 95,000, more than the 64 KiB a Linux pipe holds by
    // default, so the script cannot go out in a single write to the pipe.
    const QByteArray script = QByteArray("print('collector')\n").repeated(5000);
    // "cat > got" ends only when its input is closed, so the lines are printed only if the
    // transport closes the channel after the script.
    const QUuid stream = m_transport.stream(launch(QStringLiteral("cat > got; cat lines; exit 0")), script);
    ASSERT_TRUE(endedWithin());
    ASSERT_FALSE(m_received.isEmpty());
    EXPECT_EQ(m_received.last(), std::pair(stream, 2.0));  // two lines in one chunk: the newest is handed on
    EXPECT_EQ(m_ended.first(), std::pair(stream, std::optional(thisMacEnded)));
    QFile got(m_dir.filePath(QStringLiteral("got")));
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), script);
}

TEST_F(FakeCollector, ASlowChildIsSeenLineByLineAndTheLastLineArrivesBeforeTheEnd) {
    file(QStringLiteral("a"), line(1));
    file(QStringLiteral("b"), line(2));
    file(QStringLiteral("c"), line(3));
    const testing::FifoGate b(m_dir.filePath(QStringLiteral("gate-b")));
    const testing::FifoGate c(m_dir.filePath(QStringLiteral("gate-c")));
    const QUuid stream = m_transport.stream(
        launch(QStringLiteral("cat a; head -n1 gate-b >/dev/null; cat b; head -n1 gate-c >/dev/null; cat c; exit 0")), {});
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_received.size() == 1; }, kTransportHangMs));
    ASSERT_TRUE(b.open());
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_received.size() == 2; }, kTransportHangMs));
    ASSERT_TRUE(c.open());
    ASSERT_TRUE(endedWithin());
    EXPECT_EQ(m_received, (QList<std::pair<QUuid, double>>{{stream, 1}, {stream, 2}, {stream, 3}}));
}

TEST_F(FakeCollector, TooMuchUnfinishedOutputEndsTheStreamButExactlyTheLimitDoesNot) {
    // The child would wait on: only the limit ends the stream.
    m_transport.stream(launch(QStringLiteral("head -c 2097153 /dev/zero | tr '\\000' x; exec head -n1 never")), {});
    ASSERT_TRUE(endedWithin());
    EXPECT_EQ(m_ended.first().second, QStringLiteral("Invalid telemetry stream."));

    m_ended.clear();
    // Exactly 2 MiB is accepted, and the unfinished rest is dropped at the exit: the end is the
    // plain sentence, not a decoding error.
    m_transport.stream(launch(QStringLiteral("head -c 2097152 /dev/zero | tr '\\000' x; exit 0")), {});
    ASSERT_TRUE(endedWithin());
    EXPECT_EQ(m_ended.first().second, thisMacEnded);
}

TEST_F(FakeCollector, LinesThatAreNotSnapshotsEndTheStream) {
    file(QStringLiteral("empty"), line(1) + "\n" + line(2));
    const QUuid stream = m_transport.stream(launch(QStringLiteral("cat empty; exec head -n1 never")), {});
    ASSERT_TRUE(endedWithin());
    EXPECT_EQ(m_received, (QList<std::pair<QUuid, double>>{{stream, 1}}));
    ASSERT_TRUE(m_ended.first().second);
    EXPECT_NE(*m_ended.first().second, thisMacEnded);

    m_ended.clear();
    file(QStringLiteral("schema"), line(5, 2));
    m_transport.stream(launch(QStringLiteral("cat schema; exec head -n1 never")), {});
    ASSERT_TRUE(endedWithin());
    EXPECT_EQ(m_ended.first().second, QStringLiteral("Update Quillmoor to read this collector version."));
}

TEST_F(FakeCollector, TheEndNamesTheLastOfStandardError) {
    // 1808 + 8189 + 3 makes 10,000 bytes. The last 8192 of them are the 8189 b's and the three
    // trailing characters, which cleaning removes; one more byte kept would let an "a" through.
    const QByteArray error = QByteArray(1808, 'a') + QByteArray(8189, 'b') + " \n\x07";
    file(QStringLiteral("err"), error);
    m_transport.stream(launch(QStringLiteral("cat err >&2; exit 1")), {});
    ASSERT_TRUE(endedWithin());
    EXPECT_EQ(m_ended.first().second, QString(8189, u'b'));
}

TEST_F(FakeCollector, AnSSHRunThatEndsSilentlyAsksToCheckTheHost) {
    const QString fakeSSH = file(QStringLiteral("ssh"), "#!/bin/sh\nexit 255\n");
    // A script with a "#!" line must be readable as well as executable, because /bin/sh opens it
    // itself.
    QFile::setPermissions(fakeSSH, QFile::ReadOwner | QFile::ExeOwner);
    m_transport.stream(CollectorLaunch::ssh(QStringLiteral("user@host"), 300, fakeSSH), {});
    ASSERT_TRUE(endedWithin());
    EXPECT_EQ(m_ended.first().second, QStringLiteral("SSH connection ended. Check the host and Python 3."));
}

TEST_F(FakeCollector, NoLaunchOrNoProgramEndsAtOnce) {
    m_transport.stream(std::nullopt, {});
    ASSERT_TRUE(endedWithin());
    EXPECT_EQ(m_ended.first().second, QStringLiteral("Use an SSH host alias, or user@hostname."));
    m_ended.clear();
    // A program that cannot be started also ends the stream with a message; the test asks only
    // that it is not empty.
    m_transport.stream(CollectorLaunch{QStringLiteral("/nonexistent/python3"), {}, thisMacEnded}, {});
    ASSERT_TRUE(endedWithin());
    ASSERT_TRUE(m_ended.first().second);
    EXPECT_FALSE(m_ended.first().second->isEmpty());
}

// A collector line carries the same waiting requests every two seconds: the flags of each
// are found once while its text stays the same, and again when it changes.
TEST_F(FakeCollector, EachRequestOfTheLinesIsFlaggedOnceWhileItsTextStaysTheSame) {
    file(QStringLiteral("same"), lineWithRequests(1, QStringLiteral("git push -f; ")));
    file(QStringLiteral("changed"), lineWithRequests(2, QStringLiteral("git reset --hard; ")));
    // The counter is shared by the whole process, so only its growth during this test counts.
    const quint64 found = ApprovalFlags::timesFound();
    m_transport.stream(launch(QStringLiteral("cat same; cat same; cat same; cat changed; exit 0")), {});
    ASSERT_TRUE(endedWithin());
    ASSERT_FALSE(m_received.isEmpty());
    EXPECT_EQ(m_received.last().second, 2.0);
    // The first line costs one finding per request and its two repeats none. The changed line
    // differs only in request 0, which adds one.
    EXPECT_EQ(ApprovalFlags::timesFound() - found, quint64(PendingApprovals::maximum + 1));
}

TEST_F(FakeCollector, ANewStreamEndsTheOldOneAndTheOldOnesLateCancelClosesNothing) {
    file(QStringLiteral("a"), line(1));
    const testing::FifoGate go(m_dir.filePath(QStringLiteral("go")));
    const QUuid first = m_transport.stream(launch(QStringLiteral("cat a; exec head -n1 never")), {});
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_received.isEmpty(); }, kTransportHangMs));
    const QUuid second =
        m_transport.stream(launch(QStringLiteral("head -n1 go >/dev/null; cat a; exec head -n1 never")), {});
    // The second stream is already current but still waits at its gate, so its line can arrive
    // only if this cancel left it alone.
    m_transport.cancel(first);
    ASSERT_TRUE(go.open());
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_received.size() == 2; }, kTransportHangMs));
    EXPECT_EQ(m_received.last().first, second);
    EXPECT_EQ(m_ended, (QList<std::pair<QUuid, std::optional<QString>>>{{first, std::nullopt}}));
    m_transport.cancel(second);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_ended.size() == 2; }, kTransportHangMs));
    EXPECT_EQ(m_ended.last(), std::pair(second, std::optional<QString>()));
}

// A handed-over child runs on, its output dropped, until the run that replaced it prints
// its first line or ends without one; its stream ends normally at the hand-over.
TEST_F(FakeCollector, AHandedOverChildEndsOnlyOnceTheNewRunHasPrintedOrEnded) {
    file(QStringLiteral("a"), line(1));
    const QList<std::pair<QString, QByteArray>> cases{
        {QStringLiteral("echo printed >> log; cat a; exec head -n1 hold"), "printed\nend\n"},
        {QStringLiteral("echo failed >> log; exit 1"), "failed\nend\n"},
    };
    for (const auto& [next, order] : cases) {
        // The rounds share one folder, so files left by the first would satisfy the waits of the
        // second at once.
        QFile::remove(m_dir.filePath(QStringLiteral("log")));
        QFile::remove(m_dir.filePath(QStringLiteral("again")));
        m_received.clear();
        m_ended.clear();
        // The old child prints once, again when "more" opens, then waits to be ended; the
        // new one waits for "go" before its own start.
        const testing::FifoGate more(m_dir.filePath(QStringLiteral("more")));
        const testing::FifoGate go(m_dir.filePath(QStringLiteral("go")));
        const testing::FifoGate hold(m_dir.filePath(QStringLiteral("hold")));
        ASSERT_TRUE(more.ready() && go.ready() && hold.ready());
        // The old child waits on a background head because a shell runs a trap only after a
        // foreground command returns, whereas "wait" is interrupted at once. The trap also kills
        // that head and logs "end", which dates the child's end against the new run's entry.
        const QUuid first = m_transport.stream(
            launch(QStringLiteral("trap 'kill $! 2>/dev/null; echo end >> log; exit 0' TERM; cat a; "
                                  "head -n1 more >/dev/null; cat a; touch again; head -n1 hold >/dev/null & wait $!")),
            {});
        ASSERT_TRUE(QTest::qWaitFor([this] { return !m_received.isEmpty(); }, kTransportHangMs));
        const QUuid second = m_transport.handOver(launch(QStringLiteral("head -n1 go >/dev/null; ") + next), {});
        // The old stream's end is reported while its child is still running, with no error.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_ended.contains(std::pair(first, std::optional<QString>())); }, kTransportHangMs));
        ASSERT_TRUE(more.open());
        // The "again" file proves that the old child lived past the hand-over and printed its line
        // once more, before the new run is allowed to begin.
        ASSERT_TRUE(QTest::qWaitFor([this] { return QFile::exists(m_dir.filePath(QStringLiteral("again"))); }, kTransportHangMs));
        ASSERT_TRUE(go.open());
        // Waits for length only, 12 bytes in the first case and 11 in the second; the comparison
        // below then checks the order.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(m_dir.filePath(QStringLiteral("log"))).size() >= order.size(); }, kTransportHangMs));
        QFile log(m_dir.filePath(QStringLiteral("log")));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_EQ(log.readAll(), order) << next.toStdString();
        // Nothing the old child printed after the hand-over reached the new stream.
        for (const auto& [stream, at] : std::as_const(m_received)) {
            if (stream != first) {
                EXPECT_EQ(stream, second);
            }
        }
        m_transport.stop();
    }
}

// A handed-over child whose replacement stays silent is asked to end once the hand-over's
// bound has passed on the transport's clock, and not before.
TEST_F(FakeCollector, AHandedOverChildIsEndedAtTheHandOversBound) {
    file(QStringLiteral("a"), line(1));
    ASSERT_TRUE(m_never.ready());
    m_transport.stream(launch(QStringLiteral("trap 'kill $! 2>/dev/null; echo end >> log; exit 0' TERM; cat a; "
                                             "head -n1 never >/dev/null & wait $!")),
                       {});
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_received.isEmpty(); }, kTransportHangMs));
    m_transport.handOver(launch(QStringLiteral("exec head -n1 never >/dev/null")), {});
    const double bound = SSHTransport::handOverLimitMs / 1000.0;
    // The clock may move only once the wait is registered, or the advance would pass before there
    // was anything to fire.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_timers->waits() == std::vector<double>{bound}; }, kTransportHangMs));
    // One second short of the bound the same wait is still pending and the trap has logged
    // nothing; the next advance of 1 reaches it exactly.
    m_timers->advance(bound - 1);
    EXPECT_EQ(m_timers->waits(), std::vector<double>{bound});
    const QString log = m_dir.filePath(QStringLiteral("log"));
    EXPECT_FALSE(QFile::exists(log));
    m_timers->advance(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(log).size() > 0; }, kTransportHangMs));
    QFile ended(log);
    ASSERT_TRUE(ended.open(QIODevice::ReadOnly));
    EXPECT_EQ(ended.readAll(), "end\n");
    m_transport.stop();
}

TEST_F(FakeCollector, StopEndsTheStreamNormallyAndKillsAChildThatIgnoresSigterm) {
    // An ignored signal stays ignored across exec, and exec keeps the process id, so the pid file
    // names a head that SIGTERM cannot end.
    m_transport.stream(launch(QStringLiteral("trap '' TERM; echo $$ > pid; exec head -n1 never >/dev/null")), {});
    const QByteArray pid = pidOf();
    ASSERT_FALSE(pid.isEmpty());
    m_transport.stop();
    ASSERT_TRUE(endedWithin());
    EXPECT_EQ(m_ended.first().second, std::nullopt);
    // Still alive: it ignores SIGTERM, and stop did not wait for its kill, which waits
    // out the grace.
    EXPECT_EQ(::kill(pid.toInt(), 0), 0);
    // The grace is the only wait pending; advancing by it is what lets the kill happen.
    EXPECT_EQ(m_timers->waits(), std::vector<double>{ProcessRunner::killGraceMs / 1000.0});
    m_timers->advance(ProcessRunner::killGraceMs / 1000.0);
    // Signal 0 only asks whether the process exists. It still succeeds for a dead child that has
    // not been reaped, so this waits for the reaping too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(pid.toInt(), 0) != 0; }, kTransportHangMs));
}

}  // namespace
}  // namespace quillmoor
