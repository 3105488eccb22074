/*
 * Builds small process trees in a temporary folder and checks which agent processes are found
 * there and which steps would bring a session's terminal to the front. A test describes processes
 * with Fake, add() writes them as /proc-style files, and system() wraps that folder together with
 * a fake user id, executable check and window owner list. The result goes to stepsOn() or
 * agentProcesses(), so nothing depends on the processes, tmux install or display of the host.
 * Processes have to be added before those calls. The last test needs no folder and checks the name
 * filter alone.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "app/controllers/sources/terminal_jumper.h"

namespace quillmoor {
namespace {

constexpr quint32 me = 1000;
// The device number packs the major above the low eight bits: 136 * 256 + 1 = 34817, which is read
// back as "pts/1". Adding 1 gives the next terminal, pts/2.
constexpr quint32 pts1 = 34817;  // 136:1

// The defaults describe a matching agent: the user's own, on a terminal, in /work/project. A test
// overrides just the fields it is about; pid has no usable default and must be unique within a
// test, since a second symlink at the same path fails.
struct Fake {
    qint32 pid = 0;
    qint32 parent = 1;
    QByteArray comm = "claude";
    QStringList arguments{QStringLiteral("claude")};
    QStringList environment{};
    quint32 tty = pts1;
    QByteArray cwd = "/work/project";
    quint32 uid = me;
};

// A fixture /proc of agent processes, read through the jumper's process table.
class FakeProcesses : public ::testing::Test {
protected:
    // The ASSERT macros need a void function and return from this one alone, so after a failure
    // here the calling test still runs on.
    void add(const Fake& fake) {
        const QString folder = m_root.filePath(QString::number(fake.pid));
        ASSERT_TRUE(QDir().mkpath(folder));
        write(folder + QStringLiteral("/comm"), fake.comm + '\n');
        // The first two Uid fields, real and effective, carry the fake's user. The last two are 0,
        // so reading the wrong column would show root instead.
        write(folder + QStringLiteral("/status"), "Name:\t" + fake.comm + "\nUid:\t" + QByteArray::number(fake.uid) +
                                                      "\t" + QByteArray::number(fake.uid) + "\t0\t0\n");
        // The name sits in parentheses and may itself contain a space, as "opencode helper" does,
        // so the parent and terminal fields can't be found by splitting the line on spaces from
        // its start.
        write(folder + QStringLiteral("/stat"), QByteArray::number(fake.pid) + " (" + fake.comm + ") S " +
                                                    QByteArray::number(fake.parent) + " 1 1 " +
                                                    QByteArray::number(fake.tty) + " -1 0\n");
        write(folder + QStringLiteral("/cmdline"), nulEnded(fake.arguments));
        write(folder + QStringLiteral("/environ"), nulEnded(fake.environment));
        // The link's target need not exist, because the folder is known from the link text alone.
        // An empty cwd leaves the link out.
        if (!fake.cwd.isEmpty()) {
            ASSERT_EQ(::symlink(fake.cwd.constData(), QFile::encodeName(folder + QStringLiteral("/cwd")).constData()), 0);
        }
    }
    // A NUL follows each string, the last one included, as in the real cmdline and environ: "A=1"
    // and "B=x=y" become A=1\0B=x=y\0. An empty list gives an empty file.
    static QByteArray nulEnded(const QStringList& strings) {
        QByteArray bytes;
        for (const QString& s : strings)
            bytes += s.toUtf8() + '\0';
        return bytes;
    }
    static void write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // No value for windows stands for a missing display, which differs from a set that holds no
    // ancestor of the agent.
    TerminalJumper::System system(std::optional<QSet<qint32>> windows = std::nullopt) const {
        TerminalJumper::System s{ProcessTable(m_root.path()), me, {}, {}};
        s.isExecutable = [](const QString& path) { return path == QStringLiteral("/usr/bin/tmux"); };
        // The set is captured by value because the callback outlives this call's parameter.
        s.windowOwners = [windows] { return windows; };
        return s;
    }

    QTemporaryDir m_root;
    const QString session = QStringLiteral("0198c3f2-5b7e-7a10-9c41-3f2d8e6b1a55");
};

// The session is found through the agent's arguments, as no folder is passed. The socket is the
// part of TMUX before the first comma, /sock/tmux, and TMUX_PANE supplies the %3 that all three
// commands target. The list comparison also fixes their order: client, window, pane.
TEST_F(FakeProcesses, ASessionInATmuxPaneGetsTheThreeTmuxCommandsOnItsSocket) {
    add({.pid = 300,
         .arguments = {QStringLiteral("claude"), QStringLiteral("--resume"), session},
         .environment = {QStringLiteral("TMUX=/sock/tmux,1234,0"), QStringLiteral("TMUX_PANE=%3"),
                         QStringLiteral("TERM_PROGRAM=tmux")}});
    const auto steps = TerminalJumper::stepsOn(system(), session, std::nullopt);
    const QString tmux = QStringLiteral("/usr/bin/tmux");
    const QStringList socket{QStringLiteral("-S"), QStringLiteral("/sock/tmux")};
    ASSERT_TRUE(steps);
    EXPECT_EQ(*steps, (QList<TerminalStep>{
                          TerminalStep::run(tmux, socket + QStringList{QStringLiteral("switch-client"), QStringLiteral("-t"), QStringLiteral("%3")}),
                          TerminalStep::run(tmux, socket + QStringList{QStringLiteral("select-window"), QStringLiteral("-t"), QStringLiteral("%3")}),
                          TerminalStep::run(tmux, socket + QStringList{QStringLiteral("select-pane"), QStringLiteral("-t"), QStringLiteral("%3")}),
                      }));
}

// Neither agent names the session, so only the folder matches and it matches both. They sit on
// different terminals, but both point to WezTerm, so the app can still be activated without
// choosing between them. The second one qualifies under a version number as its process name.
TEST_F(FakeProcesses, TwoAgentsInOneFolderOfOneAppActivateThatApp) {
    const QStringList wezterm{QStringLiteral("TERM_PROGRAM=WezTerm")};
    add({.pid = 310, .environment = wezterm});
    add({.pid = 311, .comm = "2.1.7", .environment = wezterm, .tty = pts1 + 1});
    const auto steps = TerminalJumper::stepsOn(system({{1}}), session, QStringLiteral("/work/project"));
    ASSERT_TRUE(steps);
    EXPECT_EQ(*steps, QList<TerminalStep>{TerminalStep::activate(QStringLiteral("com.github.wez.wezterm"))});
}

// Each process fails for one reason: 320 has no terminal, 321 belongs to another user, 322 is a
// node whose arguments name no agent, and 323 has a name that is no candidate. Process 320 is
// still listed by agentProcesses(), with an empty tty; the terminal requirement takes effect in
// stepsOn().
TEST_F(FakeProcesses, OnlyThisUsersAgentsWithATerminalCount) {
    add({.pid = 320, .arguments = {QStringLiteral("claude"), session}, .tty = 0});
    add({.pid = 321, .arguments = {QStringLiteral("claude"), session}, .uid = me + 1});
    add({.pid = 322, .comm = "node", .arguments = {QStringLiteral("/usr/bin/node"), session}});
    add({.pid = 323, .comm = "bash", .arguments = {QStringLiteral("claude"), session}});
    EXPECT_EQ(TerminalJumper::stepsOn(system({{1}}), session, QStringLiteral("/work/project")), std::nullopt);
    const auto found = TerminalJumper::agentProcesses(system());
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().pid, 320);
    EXPECT_EQ(found.first().tty, std::nullopt);
}

// The value of B keeps its second equals sign, so a variable is split at the first one only.
TEST_F(FakeProcesses, TheProcessReadsItsTerminalFolderArgumentsAndEnvironment) {
    add({.pid = 330, .comm = "opencode helper", .arguments = {QStringLiteral("/opt/opencode"), QStringLiteral("run")},
         .environment = {QStringLiteral("A=1"), QStringLiteral("B=x=y")}});
    const auto found = TerminalJumper::agentProcesses(system());
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first(), (AgentProcess{330, QStringLiteral("/work/project"), QStringLiteral("pts/1"),
                                           {QStringLiteral("/opt/opencode"), QStringLiteral("run")},
                                           {{QStringLiteral("A"), QStringLiteral("1")}, {QStringLiteral("B"), QStringLiteral("x=y")}}}));
}

// The long argument alone is exactly 1048576 bytes; "claude" and the two NULs bring the record to
// 1048584. The whole process is dropped rather than listed with shortened arguments.
TEST_F(FakeProcesses, AnArgumentRecordAboveOneMebibyteIsSkipped) {
    add({.pid = 340, .arguments = {QStringLiteral("claude"), QString(1048576, u'a')}});
    EXPECT_TRUE(TerminalJumper::agentProcesses(system()).isEmpty());
}

// The chain is 300, 299, 298, 1. Both 298 and 1 own windows, and the walk upwards stops at 298.
// Process 777 owns a window too but is not in the chain, so it gives no step.
TEST_F(FakeProcesses, WithoutAnAppStepTheNearestAncestorOwningAWindowIsRaised) {
    add({.pid = 298, .parent = 1, .comm = "xterm", .arguments = {QStringLiteral("xterm")}});
    add({.pid = 299, .parent = 298, .comm = "bash", .arguments = {QStringLiteral("bash")}});
    add({.pid = 300, .parent = 299, .arguments = {QStringLiteral("claude"), session}});
    EXPECT_EQ(TerminalJumper::stepsOn(system({{298, 1}}), session, std::nullopt),
              QList<TerminalStep>{TerminalStep::activate(QStringLiteral("x11-pid:298"))});
    // No display, or no window above the agent: nothing to do.
    EXPECT_EQ(TerminalJumper::stepsOn(system(), session, std::nullopt), std::nullopt);
    EXPECT_EQ(TerminalJumper::stepsOn(system({{777}}), session, std::nullopt), std::nullopt);
}

TEST(TerminalJumper, CandidateNames) {
    // "Codex" shows that case is ignored, and "2.1.7" that a three-part version number counts as a
    // name.
    for (const char* name : {"claude", "Codex", "node", "opencode", "opencode helper", "2.1.7"})
        EXPECT_TRUE(TerminalJumper::isCandidateName(QString::fromLatin1(name))) << name;
    // The whole name has to match: a suffix, a two-part version and even a trailing newline are
    // refused.
    for (const char* name : {"bash", "2.1", "2.1.7\n", "claude-code", ""})
        EXPECT_FALSE(TerminalJumper::isCandidateName(QString::fromLatin1(name))) << name;
}

}  // namespace
}  // namespace quillmoor
