/*
 * Checks how the ancestors, states and exits of processes are read. FakeProc lays out a miniature
 * /proc in a temporary folder and table() points a ProcessTable at it, so ProcessAncestry can walk
 * chains whose parents, names and users the test chooses. Other tests read the test's own process
 * from the real /proc, or hand real child processes to ProcessExitWatcher and run the Qt event
 * loop until its callback has counted an exit.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include "app/platform/process_table.h"
#include "app/controllers/sources/process_ancestry.h"
#include "app/controllers/sources/process_exit_watcher.h"
#include "support/fifo_gate.h"

namespace quillmoor {
namespace {

// A literal with its embedded NUL bytes, without the terminating one.
template <std::size_t N>
QByteArray raw(const char (&text)[N]) {
    // raw("bash\0") is an array of six characters and gives five bytes. Built from a plain
    // pointer, the QByteArray would stop at the first NUL.
    return QByteArray(text, qsizetype(N - 1));
}

// A fixture /proc: one folder per process with its stat line, cmdline and exe link.
class FakeProc : public ::testing::Test {
protected:
    // An empty exe leaves out the link and an absent uid leaves out the status file, which is how
    // a test makes those parts unreadable.
    void add(qint32 pid, qint32 parent, const QByteArray& exe, const QByteArray& cmdline,
             const QByteArray& comm = "proc", char state = 'S', std::optional<quint32> uid = std::nullopt) {
        const QString folder = m_root.filePath(QString::number(pid));
        ASSERT_TRUE(QDir().mkpath(folder));
        // The name goes in unescaped, as in the real /proc, so a ")" inside it can be mistaken for
        // the end of the field.
        write(folder + QStringLiteral("/stat"), QByteArray::number(pid) + " (" + comm + ") " + state + ' ' +
                                                    QByteArray::number(parent) + " 1 1 34817 -1 4194560\n");
        if (uid) {
            const QByteArray id = QByteArray::number(*uid);
            write(folder + QStringLiteral("/status"), "Name:\tproc\nUid:\t" + id + '\t' + id + '\t' + id + '\t' + id + '\n');
        }
        write(folder + QStringLiteral("/cmdline"), cmdline);
        if (!exe.isEmpty()) {
            // The target need not exist, so made-up paths work. The system call takes the bytes as
            // they are, including those that are not UTF-8.
            ASSERT_EQ(::symlink(exe.constData(), QFile::encodeName(folder + QStringLiteral("/exe")).constData()), 0);
        }
    }
    static void write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    ProcessTable table() const { return ProcessTable(m_root.path()); }

    QTemporaryDir m_root;
};

TEST_F(FakeProc, IdsOfZeroOrLessNameNothing) {
    EXPECT_EQ(ProcessAncestry::names(0, table()), QList<QStringList>());
    EXPECT_EQ(ProcessAncestry::names(-5, table()), QList<QStringList>());
}

TEST_F(FakeProc, AMissingProcessIsOneEmptyLevel) {
    // Unlike an id of zero or less, a positive id yields a level even when no such process exists;
    // the level just has no names.
    EXPECT_EQ(ProcessAncestry::names(4242, table()), QList<QStringList>{QStringList()});
}

TEST_F(FakeProc, ASixDeepChainGivesFourLevelsNearestFirst) {
    // Process 100 names parent 1, which has no folder. The explicit length 5 keeps both NULs, so
    // the command line of 105 is "arg105", NUL, "--x", NUL, and just its first argument is
    // expected.
    for (qint32 pid = 100; pid <= 105; ++pid)
        add(pid, pid == 100 ? 1 : pid - 1, "/usr/bin/p" + QByteArray::number(pid),
            "arg" + QByteArray::number(pid) + QByteArray("\0--x\0", 5));
    QList<QStringList> expected;
    for (int pid = 105; pid >= 102; --pid)
        expected.append({QStringLiteral("/usr/bin/p%1").arg(pid), QStringLiteral("arg%1").arg(pid)});
    EXPECT_EQ(ProcessAncestry::names(105, table()), expected);
}

TEST_F(FakeProc, UnreadableOrOddPartsAreLeftOut) {
    add(200, 201, "/opt/\xff\xfe/claude", QByteArray("claude\0", 7), "a) (b");  // not UTF-8; ")" in the name
    add(201, 201, "/usr/bin/node (deleted)", QByteArray());                       // its own parent
    // The undecodable path of 200 is dropped but its first argument stays; 201 loses the "
    // (deleted)" suffix and has no arguments. The walk ends at 201 because it names itself as
    // parent, which would otherwise repeat it up to the level limit.
    EXPECT_EQ(ProcessAncestry::names(200, table()),
              (QList<QStringList>{{QStringLiteral("claude")}, {QStringLiteral("/usr/bin/node")}}));
    EXPECT_EQ(ProcessAncestry::parent(200, table()), 201);
}

TEST_F(FakeProc, TheOriginChainNamesExecutablesUsersAndTheScriptsOfRuntimes) {
    const quint32 me = ::geteuid();
    add(300, 301, "/usr/bin/python3.11", raw("claude\0hook.py\0"), "python3", 'S', me);  // retitled
    add(301, 302, "/usr/bin/node", raw("node\0/opt/claude-code/cli.js\0--resume\0"), "claude", 'S', me);
    add(302, 303, "/usr/bin/bash (deleted)", raw("bash\0"), "bash", 'S', me + 1);
    add(303, 304, "/usr/lib/systemd/systemd", raw("systemd\0"));
    add(304, 1, "/sbin/init", raw("init\0"));
    // Node keeps its arguments although its comm says "claude", so comm does not decide what
    // counts as a runtime. Process 303 has no status file and therefore no user. Process 304
    // exists but would be the fifth entry, so it is left off.
    const OriginChain chain = ProcessAncestry::origin(300, table());
    EXPECT_EQ(chain.user, me);
    const QList<OriginProcess> expected{
        {QStringLiteral("/usr/bin/python3.11"), me, {}},  // argument zero of a non-runtime is never taken
        {QStringLiteral("/usr/bin/node"), me,
         {QStringLiteral("node"), QStringLiteral("/opt/claude-code/cli.js"), QStringLiteral("--resume")}},
        {QStringLiteral("/usr/bin/bash"), me + 1, {}},
        {QStringLiteral("/usr/lib/systemd/systemd"), std::nullopt, {}},  // the writer and three parents
    };
    EXPECT_EQ(chain.processes, expected);
    EXPECT_EQ(ProcessAncestry::origin(0, table()).processes, QList<OriginProcess>());
}

TEST_F(FakeProc, TheStateLetterTellsAnExitedProcessWaitingToBeCollected) {
    add(400, 1, "/usr/bin/python3", QByteArray(), "a) Z (b", 'Z');
    add(401, 1, "/usr/bin/python3", QByteArray(), "python3", 'S');
    EXPECT_EQ(table().state(400), 'Z');
    EXPECT_EQ(table().state(401), 'S');
    // No folder gives no state, which keeps a process that is gone apart from one still waiting as
    // 'Z'.
    EXPECT_EQ(table().state(402), std::nullopt);
}

TEST(ProcessAncestry, ReadsThisProcessFromTheRealProc) {
    const auto levels = ProcessAncestry::names(qint32(::getpid()));
    ASSERT_FALSE(levels.isEmpty());
    ASSERT_FALSE(levels.first().isEmpty());
    // Both sides are made canonical, since the application path may run through links that /proc
    // has already resolved.
    EXPECT_EQ(QFileInfo(levels.first().first()).canonicalFilePath(),
              QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    EXPECT_EQ(ProcessAncestry::parent(qint32(::getpid())), qint32(::getppid()));
}

TEST(ProcessTable, TerminalNumbersOfPseudoTerminalsAreNamed) {
    // 34817 is 136 * 256 + 1. Each major number covers 256 terminals, so 137:4 becomes (137 - 136)
    // * 256 + 4 = 260.
    EXPECT_EQ(ProcessTable::terminalName(34817), QStringLiteral("pts/1"));     // 136:1
    EXPECT_EQ(ProcessTable::terminalName(35072 + 4), QStringLiteral("pts/260"));  // 137:4
    EXPECT_EQ(ProcessTable::terminalName(0), std::nullopt);
    EXPECT_EQ(ProcessTable::terminalName(1025), std::nullopt);  // 4:1, a virtual console
}

TEST(ProcessExitWatcher, EachCallSetsTheWatchedIds) {
    ProcessExitWatcher watcher([] {});
    // Ids 10 and 11 may or may not exist here, hence the empty callback. Zero, negatives and
    // 2147483648, one above the largest 32-bit signed value, are dropped from the list.
    watcher.watch({10, 11, 0, -3, 2147483648LL});
    EXPECT_EQ(watcher.watched(), (QList<qint64>{10, 11}));
    watcher.watch({11, 12});
    EXPECT_EQ(watcher.watched(), (QList<qint64>{11, 12}));
    watcher.watch({});
    EXPECT_EQ(watcher.watched(), QList<qint64>());
}

TEST(ProcessExitWatcher, AnExitIsReportedOnce) {
    int exits = 0;
    ProcessExitWatcher watcher([&] { ++exits; });
    // The child ends when the test opens its gate.
    const QTemporaryDir dir;
    const testing::FifoGate gate(dir.filePath(QStringLiteral("gate")));
    ASSERT_TRUE(gate.ready());
    QProcess child;
    // exec puts head in the shell's place, so the watched id belongs to the very process that is
    // blocked on the gate.
    child.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exec head -n1 '%1' >/dev/null").arg(dir.filePath(QStringLiteral("gate")))});
    ASSERT_TRUE(child.waitForStarted(60'000));
    const qint64 pid = child.processId();
    watcher.watch({pid});
    QTest::qWait(100);  // wait: quiet: room for an exit of a live process, which must not come
    EXPECT_EQ(exits, 0);
    ASSERT_TRUE(gate.open());
    ASSERT_TRUE(QTest::qWaitFor([&] { return exits > 0; }, 60'000));
    // Watching the same id again after its exit was reported must not start a new report.
    watcher.watch({pid});
    QTest::qWait(300);  // wait: quiet: room for a second report of one exit, which must not come
    EXPECT_EQ(exits, 1);
}

TEST(ProcessExitWatcher, AProcessAlreadyGoneReportsOneExit) {
    QProcess child;
    child.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(child.waitForStarted(60'000));
    const qint64 pid = child.processId();
    // Waiting here collects the child, so its id is already gone when watch() first hears of it.
    ASSERT_TRUE(child.waitForFinished(60'000));
    int exits = 0;
    ProcessExitWatcher watcher([&] { ++exits; });
    watcher.watch({pid});
    ASSERT_TRUE(QTest::qWaitFor([&] { return exits > 0; }, 60'000));
    QTest::qWait(200);  // wait: quiet: room for a second report of one exit, which must not come
    EXPECT_EQ(exits, 1);
}

}  // namespace
}  // namespace quillmoor
