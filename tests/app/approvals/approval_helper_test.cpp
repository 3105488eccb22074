/*
 * Runs `ApprovalHelper` against fake shell programs in a temporary folder and checks the
 * arguments, input, answers and errors of a run. The fixture's `launcher` replaces the SSH
 * program, the Python lookup and the bundled script, and `runAndWait` returns the result for the
 * test to inspect. Size limits are tried at their last allowed byte and one beyond. The last tests
 * cover a helper that refuses to stop, one that cannot start and a receiver that is gone before
 * the answer arrives.
 */
#include <signal.h>

#include <atomic>
#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include "app/controllers/approvals/approval_helper.h"
#include "app/approvals/approval_helper_test_support.h"
#include "app/platform/thread_names.h"
#include "core/sessions/local_python.h"
#include "support/fifo_gate.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// Whether a thread of this process with the app's name `name` is running.
bool threadRuns(ThreadName name) {
    // Linux lists each thread as a folder here, with its name in `comm`. The kernel keeps at most
    // 15 bytes of a name and ends the file with a line feed, hence the trim. A thread that ends
    // between the listing and the open simply fails to open and is passed over.
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == threadNameText(name))
            return true;
    }
    return false;
}

using ApprovalHelper::Failure;
using Mode = ApprovalHelperCommand::Mode;

class ApprovalHelperRun : public ::testing::Test {
protected:
    // Declared first because `never` builds its path from it. It is also destroyed last, so the
    // folder outlives the gate inside it.
    QTemporaryDir dir;
    QByteArray script = "print('helper')\n"_ba;
    // Where a child waits until it is ended.
    const testing::FifoGate never{dir.filePath(u"never"_s)};

    QString path(const QString& name) const { return dir.filePath(name); }

    // The SSH program and the Python found are the same fake, so one body serves local and remote
    // runs, and the logged arguments tell which way was taken. The script lookup reads `script`
    // through `this`, so a launcher must not outlive the fixture.
    ApprovalHelper::Launcher launcher(const QString& body) {
        const QString program = testing_support::writeFakeProgram(dir.path(), u"fake"_s, body);
        ApprovalHelper::Launcher l;
        l.ssh = program;
        l.findPython = [program] { return std::optional<QString>(program); };
        l.resource = [this](QStringView) { return std::optional<QByteArray>(script); };
        return l;
    }

    // Standard fake: logs its arguments and input, prints a fixed answer.
    QString logging() const {
        // One argument goes on each line, so an argument containing a line feed would be counted
        // twice. `cat` ends only when its input is closed, so the answer comes only if the run
        // closes the pipe after writing.
        return u"printf '%s\\n' \"$@\" > '"_s + path(u"argv"_s) + u"'\ncat > '"_s + path(u"stdin"_s) +
               u"'\nprintf '{\"ok\":true}'\n"_s;
    }

    QStringList loggedArguments() const {
        QFile file(path(u"argv"_s));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // The log ends in a line feed, so "a\nb\n" splits into "a", "b" and an empty piece, which
        // is dropped. If no program ever ran there is no file and the list is empty.
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        lines.removeLast();
        return lines;
    }
};

TEST_F(ApprovalHelperRun, LocalRunPassesThreeArgumentsAndTheInput) {
    const auto result = testing_support::runAndWait(std::nullopt, Mode::apply, "{\"settings\":\"{}\"}"_ba, 10,
                                                    launcher(logging()));
    ASSERT_TRUE(result.has_value()) << ApprovalHelper::describe(result.error()).toStdString();
    EXPECT_EQ(*result, "{\"ok\":true}"_ba);
    const QStringList arguments = loggedArguments();
    ASSERT_EQ(arguments.size(), 3);
    EXPECT_EQ(arguments[0], u"-c"_s);
    // Base64 has no quotes, spaces or line feeds, so a script of any content fits inside the
    // quoted Python string and stays one line in the log.
    EXPECT_EQ(arguments[1], u"import base64; exec(base64.b64decode(\""_s + QString::fromLatin1(script.toBase64()) +
                                u"\"))"_s);
    EXPECT_EQ(arguments[2], u"apply"_s);
    QFile input(path(u"stdin"_s));
    ASSERT_TRUE(input.open(QIODevice::ReadOnly));
    EXPECT_EQ(input.readAll(), "{\"settings\":\"{}\"}"_ba);
}

// An empty destination takes the local path just as a missing one does; three arguments instead of
// nine show it.
TEST_F(ApprovalHelperRun, EmptyDestinationMeansThisComputer) {
    const auto result = testing_support::runAndWait(QString(), Mode::inspect, {}, 10, launcher(logging()));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(loggedArguments().size(), 3);
}

TEST_F(ApprovalHelperRun, SSHRunPassesNineArguments) {
    const auto result =
        testing_support::runAndWait(u"me@box.local"_s, Mode::inspectCodex, {}, 10, launcher(logging()));
    ASSERT_TRUE(result.has_value());
    const QStringList arguments = loggedArguments();
    // Nine is `-T`, three `-o` pairs, the destination and the command: 1 + 6 + 1 + 1. The command
    // is one argument because a shell on the other machine parses it, so the Python code sits in
    // single quotes and uses double quotes inside.
    ASSERT_EQ(arguments.size(), 9);
    EXPECT_EQ(arguments.mid(0, 8), (QStringList{u"-T"_s, u"-o"_s, u"BatchMode=yes"_s, u"-o"_s,
                                                u"StrictHostKeyChecking=yes"_s, u"-o"_s, u"ConnectTimeout=8"_s,
                                                u"me@box.local"_s}));
    EXPECT_EQ(arguments[8], u"python3 -c 'import base64; exec(base64.b64decode(\""_s +
                                QString::fromLatin1(script.toBase64()) + u"\"))' inspect-codex"_s);
}

TEST_F(ApprovalHelperRun, FailuresBecomeOneSentence) {
    struct Case {
        const char* name;
        std::optional<QString> destination;
        QString body;
        Failure expected;
    };
    // Only the time-out's case waits for the helper's deadline, on the helper's own clock,
    // so it alone has a short one.
    const QList<Case> cases{
        {"ssh 255", u"box"_s, u"echo 'ssh: connect to host box port 22: refused' >&2\nexit 255"_s,
         {255, u"SSH could not reach the machine."_s}},
        {"local 255 is no SSH failure", std::nullopt, u"exit 255"_s, {255, u"The approvals helper failed (255)."_s}},
        {"blank errors", std::nullopt, u"printf '  \\n\\n' >&2\nexit 3"_s, {3, u"The approvals helper failed (3)."_s}},
        {"trimmed errors", std::nullopt, u"printf '  boom \\n' >&2\nexit 4"_s, {4, u"boom"_s}},
        {"errors not UTF-8", std::nullopt, u"printf '\\377\\376' >&2\nexit 6"_s,
         {6, u"The approvals helper failed (6)."_s}},
        {"time-out despite exit 0", std::nullopt, u"trap 'exit 0' TERM\n"_s + never.waitCommand() + u" &\nwait"_s,
         {-2, u"The machine did not answer in time."_s}},
        {"answer too large", std::nullopt, u"head -c 2097153 /dev/zero"_s,
         {-1, u"The approvals helper's answer was too large."_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double timeout = c.expected.status == -2 ? 0.2 : 20;
        const auto result = testing_support::runAndWait(c.destination, Mode::inspect, {}, timeout, launcher(c.body));
        ASSERT_FALSE(result.has_value());
        // Checked first because `std::get` throws when the error is of the other type.
        ASSERT_TRUE(std::holds_alternative<Failure>(result.error()));
        EXPECT_EQ(std::get<Failure>(result.error()), c.expected);
    }
}

// Exit code 0 without output is a success with an empty answer, not a failure. 2097152 bytes,
// exactly 2 MiB, still pass whole.
TEST_F(ApprovalHelperRun, SuccessKeepsEveryByteUpToTheCap) {
    auto result = testing_support::runAndWait(std::nullopt, Mode::inspect, {}, 10, launcher(u"exit 0"_s));
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->isEmpty());
    result = testing_support::runAndWait(std::nullopt, Mode::inspect, {}, 10, launcher(u"head -c 2097152 /dev/zero"_s));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->size(), ApprovalHelper::maximumOutput);
}

TEST_F(ApprovalHelperRun, NothingStartsForABadDestinationMissingScriptOrPython) {
    auto l = launcher(logging());
    // A destination that starts with a dash would be read by `ssh` as an option. It is refused
    // with a `TelemetryError`, not a `Failure`, since no run took place.
    auto result = testing_support::runAndWait(u"-oProxyCommand=x"_s, Mode::inspect, {}, 10, l);
    ASSERT_FALSE(result.has_value());
    ASSERT_TRUE(std::holds_alternative<TelemetryError>(result.error()));
    EXPECT_EQ(ApprovalHelper::describe(result.error()), u"Use an SSH host alias, or user@hostname."_s);

    l.findPython = [] { return std::optional<QString>(); };
    result = testing_support::runAndWait(std::nullopt, Mode::inspect, {}, 10, l);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(std::get<Failure>(result.error()), (Failure{-1, LocalPython::problem()}));

    // The Python lookup from the step above still finds nothing, but this run has a destination,
    // and the missing script is what gets reported.
    l.resource = [](QStringView) { return std::optional<QByteArray>(); };
    result = testing_support::runAndWait(u"box"_s, Mode::inspect, {}, 10, l);
    EXPECT_EQ(std::get<Failure>(result.error()),
              (Failure{-1, u"The bundled approvals helper is missing. Rebuild Quillmoor."_s}));
    // One check covers all three attempts: had the fake started in any of them, it would have left
    // its argument log.
    EXPECT_FALSE(QFile::exists(path(u"argv"_s)));
}

TEST_F(ApprovalHelperRun, ScriptsOverTheLimitCountAsMissing) {
    // 65536 bytes, or 64 KiB, is the largest script accepted. One byte more gives no script at
    // all, not a shortened one.
    for (const qsizetype size : {qsizetype(65536), qsizetype(65537)}) {
        QFile file(path(u"script.py"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(size, '#'));
        // Closing flushes the buffered bytes, so the read below sees the full size.
        file.close();
        EXPECT_EQ(ApprovalHelper::readScript(file.fileName()).has_value(), size == 65536);
    }
    EXPECT_FALSE(ApprovalHelper::readScript(path(u"absent.py"_s)).has_value());
}

TEST_F(ApprovalHelperRun, StubbornHelperIsKilledAfterTheGrace) {
    // Ignores SIGTERM, leaves a process outside its group holding standard output, and
    // never reads its 1 MiB of input. Both wait at a gate never opened: an answer is the
    // helper's kill, not waiting for the process holding the output.
    const QString held = path(u"held.pid"_s);
    // An ignored signal stays ignored across `exec`, so the waiting program that replaces the
    // shell also ignores SIGTERM. `$!` records the process started by `setsid`, which the test has
    // to end itself because it is outside the helper's group.
    auto l = launcher(u"trap '' TERM\nsetsid head -n1 '"_s + never.path() + u"' &\necho $! > '"_s + held + u"'\nexec "_s +
                      never.waitCommand());
    l.killGrace = 0.3;
    // The helper's own clock moves 50 ms at each look, however fast the machine is; the
    // look that ends the run is the one that sends the kill.
    constexpr auto step = std::chrono::milliseconds(50);
    auto looks = std::make_shared<std::atomic<int>>(0);
    // `fetch_add` returns the old count, so the looks read 0, 50, 100 ms and so on. The counter is
    // atomic because the run works on a thread of its own, and shared so that it lives as long as
    // the clock does.
    l.clock = [looks, step] { return std::chrono::steady_clock::time_point() + step * looks->fetch_add(1); };
    const auto result =
        testing_support::runAndWait(std::nullopt, Mode::apply, QByteArray(1024 * 1024, 'x'), 0.2, l);
    // Done before the assertions, which may return early and leave the process behind. The check
    // for a positive number matters: an empty file reads as 0, and `kill` with 0 would signal the
    // test's own process group.
    if (QFile holder(held); holder.open(QIODevice::ReadOnly)) {
        if (const int pid = holder.readAll().trimmed().toInt(); pid > 0)
            ::kill(pid, SIGKILL);
    }
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(std::get<Failure>(result.error()).status, -2);
    // Killed no sooner than the deadline and the grace after the start: counted in the
    // clock's steps, the looks before the kill cover 0.2 s + 0.3 s.
    const int looksBeforeKill = looks->load() - 1;
    // 500 ms in steps of 50 ms makes at least 10 looks before the one that kills.
    EXPECT_GE(looksBeforeKill, (200 + 300) / int(step.count()));
}

TEST_F(ApprovalHelperRun, LaunchFailureIsReported) {
    ApprovalHelper::Launcher l = launcher(logging());
    // The lookup succeeds but names a file that does not exist, so the failure comes from starting
    // the program and not from a missing Python. The end of the message depends on the system, so
    // only its beginning is compared.
    l.findPython = [this] { return std::optional<QString>(path(u"no-such-python"_s)); };
    const auto result = testing_support::runAndWait(std::nullopt, Mode::inspect, {}, 10, l);
    ASSERT_FALSE(result.has_value());
    const Failure failure = std::get<Failure>(result.error());
    EXPECT_EQ(failure.status, -1);
    EXPECT_TRUE(failure.message.startsWith(u"Could not run the approvals helper: "_s)) << failure.message.toStdString();
}

TEST_F(ApprovalHelperRun, ResultIsDroppedWhenTheReceiverIsGone) {
    bool called = false;
    auto receiver = std::make_unique<QObject>();
    ApprovalHelper::run(std::nullopt, Mode::inspect, {}, 10, receiver.get(),
                        [&](const ApprovalHelper::Result&) { called = true; }, launcher(u"exit 0"_s));
    // No events run between the start and this line, so an answer delivered through the event loop
    // cannot have arrived yet and finds its receiver gone.
    receiver.reset();
    // The run's thread hands its answer on before it ends; once it has ended, what it
    // handed on has come through the event loop.
    ASSERT_TRUE(QTest::qWaitFor([] { return !threadRuns(ThreadName::approvalHelper); }, 60000));
    // Delivers anything still queued, so that a late callback would be seen by the check below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace quillmoor
