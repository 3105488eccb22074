#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QTest>

#include "app/platform/process_runner.h"
#include "support/fake_timers.h"
#include "support/child_processes.h"
#include "support/fifo_gate.h"

namespace quillmoor {
namespace {

const QString sh = QStringLiteral("/bin/sh");

// Waits on a test thread for an answer, bounded so that a fault fails instead of hanging.
template <typename T>
T answer(QFuture<T> future, int boundMs = 60000) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, boundMs));
    return future.isFinished() && future.resultCount() > 0 ? future.result() : T{};
}

TEST(ProcessRunner, OutputAboveTheCapIsCutAndTheChildStillEndsWithItsOwnStatus) {
    const auto capture = answer(ProcessRunner::capture(
        sh, {QStringLiteral("-c"), QStringLiteral("head -c 70000 /dev/zero | tr '\\000' a; exit 3")}, 10, 65536, false));
    EXPECT_EQ(capture.data.size(), 65536);
    EXPECT_EQ(capture.data, QByteArray(65536, 'a'));
    EXPECT_TRUE(capture.truncated);
    EXPECT_FALSE(capture.timedOut);
    EXPECT_EQ(capture.status, 3);
}

TEST(ProcessRunner, ARequestWritesInputAddsEnvironmentAndKeepsErrorsApart) {
    qputenv("QUILLMOOR_RUNNER_KEPT", "kept");
    qputenv("QUILLMOOR_RUNNER_REPLACED", "old");
    ProcessRunner::Request request;
    request.executable = sh;
    request.arguments = {QStringLiteral("-c"),
                         QStringLiteral("cat; echo \" $QUILLMOOR_RUNNER_KEPT $QUILLMOOR_RUNNER_REPLACED\"; echo oops >&2")};
    request.input = QByteArray("script");
    request.environment.insert(QStringLiteral("QUILLMOOR_RUNNER_REPLACED"), QStringLiteral("new"));
    request.errors = ProcessRunner::Errors::apart;
    request.timeout = 10;
    const auto capture = answer(ProcessRunner::capture(request));
    // cat ends only because the input was closed after it was written.
    EXPECT_EQ(capture.data, QByteArray("script kept new\n"));
    EXPECT_EQ(capture.errors, QByteArray("oops\n"));
    EXPECT_EQ(capture.status, 0);
    EXPECT_FALSE(capture.overLimit);
    qunsetenv("QUILLMOOR_RUNNER_KEPT");
    qunsetenv("QUILLMOOR_RUNNER_REPLACED");
}

TEST(ProcessRunner, AChildAskedToBeNicerRunsAtAHigherNiceValue) {
    const int own = ::getpriority(PRIO_PROCESS, 0);
    ProcessRunner::Request request;
    request.executable = QStringLiteral("/usr/bin/nice");  // with no arguments: its own nice value
    request.timeout = 10;
    request.niceness = 10;
    const auto capture = answer(ProcessRunner::capture(request));
    EXPECT_EQ(capture.data.trimmed().toInt(), std::min(own + 10, 19));
}

TEST(ProcessRunner, OutputPastAFailingCapEndsTheChild) {
    ProcessRunner::Request request;
    request.executable = sh;
    request.arguments = {QStringLiteral("-c"), QStringLiteral("printf abcde; exec tail -f /dev/null")};
    request.limit = 4;
    request.failOverLimit = true;
    request.timeout = 600;
    const auto capture = answer(ProcessRunner::capture(request));
    // Ended by the cap: not by the time-out, and the child never ends by itself.
    EXPECT_TRUE(capture.overLimit);
    EXPECT_FALSE(capture.timedOut);
    EXPECT_TRUE(capture.crashed);
    EXPECT_EQ(capture.status, SIGTERM);
}

TEST(ProcessRunner, AChildWithoutOutputAnswersEmpty) {
    const auto capture = answer(ProcessRunner::capture(sh, {QStringLiteral("-c"), QStringLiteral("exit 0")}, 10, 32, false));
    ProcessRunner::Capture expected;
    expected.status = 0;
    EXPECT_EQ(capture, expected);
}

TEST(ProcessRunner, AMissingProgramAnswersAtOnceWithMinusOneAndTheReason) {
    // A time-out far past the wait's bound: an answer that waited for it never comes in time.
    const auto result = answer(ProcessRunner::run(QStringLiteral("/nonexistent/tool"), {}, 600));
    EXPECT_FALSE(result.started);
    EXPECT_EQ(result.status, -1);
    EXPECT_FALSE(result.text().isEmpty());
    EXPECT_FALSE(result.timedOut);
}

// A run of `script` whose time-out and kill are timed on `timers`; the script writes a
// pid into the folder's "pid" once it is ready for what the test does next.
ProcessRunner::Request timedRun(const QString& script, const std::shared_ptr<TimerSource>& timers, double timeout,
                                bool ownGroup = false) {
    ProcessRunner::Request request;
    request.executable = sh;
    request.arguments = {QStringLiteral("-c"), script};
    request.timeout = timeout;
    request.timers = timers;
    request.ownProcessGroup = ownGroup;
    return request;
}

int pidIn(const QString& path) {
    return int(testing::pidWrittenTo(path));
}

// Waits until the runner has armed exactly these waits on the clock.
bool armed(const ThreadFakeTimers& timers, const std::vector<double>& waits) {
    return QTest::qWaitFor([&] { return timers.waits() == waits; }, 60000);
}

using testing::goneWithin;

// Where a child waits until it is ended: a gate the test never opens.
class HeldChildren : public ::testing::Test {
protected:
    QTemporaryDir dir;
    const testing::FifoGate never{dir.filePath(QStringLiteral("never"))};
    QString pidFile() const { return dir.filePath(QStringLiteral("pid")); }
};

constexpr double grace = ProcessRunner::killGraceMs / 1000.0;

TEST_F(HeldChildren, ATimedOutChildIsEndedWithSigterm) {
    const auto timers = std::make_shared<ThreadFakeTimers>();
    // The child waits until it is ended: only the runner's signal ends it.
    auto future = ProcessRunner::capture(
        timedRun(QStringLiteral("echo started; echo $$ > '%1'; exec %2").arg(pidFile(), never.waitCommand()), timers, 5));
    ASSERT_GT(pidIn(pidFile()), 0);
    ASSERT_TRUE(armed(*timers, {5}));
    timers->advance(5);
    const auto capture = answer(future);
    EXPECT_TRUE(capture.timedOut);
    EXPECT_EQ(capture.data, QByteArray("started\n"));
    EXPECT_TRUE(capture.crashed);
    EXPECT_EQ(capture.status, SIGTERM);  // the signal's number
}

TEST_F(HeldChildren, AChildThatIgnoresSigtermIsKilledAfterTheGrace) {
    const auto timers = std::make_shared<ThreadFakeTimers>();
    auto future = ProcessRunner::capture(timedRun(
        QStringLiteral("trap '' TERM; echo up; echo $$ > '%1'; exec %2").arg(pidFile(), never.waitCommand()), timers, 1));
    const int pid = pidIn(pidFile());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(armed(*timers, {1}));
    timers->advance(1);
    // SIGTERM went and the kill waits out the grace; the child shrugged the signal off.
    ASSERT_TRUE(armed(*timers, {grace}));
    EXPECT_EQ(::kill(pid, 0), 0);
    EXPECT_FALSE(future.isFinished());
    timers->advance(grace);
    // The child never ends by itself: its end is the runner's SIGKILL.
    const auto capture = answer(future);
    EXPECT_TRUE(capture.timedOut);
    EXPECT_EQ(capture.data, QByteArray("up\n"));
    EXPECT_TRUE(capture.status == -1 || capture.status == SIGKILL) << capture.status;
    EXPECT_TRUE(goneWithin(pid));
}

TEST_F(HeldChildren, AProcessGroupIsKilledAfterTheGraceOnceItsLeaderAndItsRunAreGone) {
    const auto timers = std::make_shared<ThreadFakeTimers>();
    // The leader ends on SIGTERM; the grandchild it leaves in its group shrugs it off.
    const QString script = QStringLiteral("sh -c \"trap '' TERM; echo \\$\\$ > '%1'; exec %2\" & exec %2")
                               .arg(pidFile(), never.waitCommand());
    auto future = ProcessRunner::capture(timedRun(script, timers, 1, true));
    const int grandchild = pidIn(pidFile());
    ASSERT_GT(grandchild, 0);
    ASSERT_TRUE(armed(*timers, {1}));
    timers->advance(1);
    const auto capture = answer(future);
    EXPECT_TRUE(capture.timedOut);
    EXPECT_EQ(capture.status, SIGTERM);
    // The run's object is gone with its own kill; the group's kill still waits.
    ASSERT_TRUE(armed(*timers, {grace}));
    EXPECT_EQ(::kill(grandchild, 0), 0);
    timers->advance(grace);
    EXPECT_TRUE(goneWithin(grandchild)) << "the grandchild outlived its group's kill";
}

TEST_F(HeldChildren, AGrandchildHoldingThePipeDoesNotHoldUpTheAnswer) {
    // The grandchild keeps the output pipe open while it waits at the gate.
    const auto result = answer(ProcessRunner::run(
        sh, {QStringLiteral("-c"), QStringLiteral("head -n1 '%1' & echo $! > '%2'; echo parent; exit 4").arg(never.path(), pidFile())},
        900));
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.text(), QStringLiteral("parent\n"));
    EXPECT_FALSE(result.timedOut);
    // The answer came while the grandchild still held the pipe.
    QFile file(pidFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const int grandchild = file.readAll().trimmed().toInt();
    ASSERT_GT(grandchild, 0);
    EXPECT_EQ(::kill(grandchild, 0), 0);
    ::kill(grandchild, SIGKILL);
}

TEST(ProcessRunner, StandardErrorIsLeftOutUnlessAsked) {
    const QStringList both{QStringLiteral("-c"), QStringLiteral("echo out; echo err >&2")};
    EXPECT_EQ(answer(ProcessRunner::capture(sh, both, 10, 100, false)).data, QByteArray("out\n"));
    EXPECT_EQ(answer(ProcessRunner::capture(sh, both, 10, 100, true)).data, QByteArray("out\nerr\n"));
    EXPECT_EQ(answer(ProcessRunner::run(sh, both, 10)).text(), QStringLiteral("out\nerr\n"));
}

TEST(ProcessRunner, OutputThatIsNotUtf8GivesEmptyTextWithTheRealStatus) {
    const auto result = answer(ProcessRunner::run(sh, {QStringLiteral("-c"), QStringLiteral("printf '\\377\\376'; exit 2")}, 10));
    EXPECT_EQ(result.text(), QString());
    EXPECT_EQ(result.status, 2);
}

TEST_F(HeldChildren, CancellingTheFutureEndsTheChild) {
    auto future = ProcessRunner::capture(
        sh, {QStringLiteral("-c"), QStringLiteral("echo $$ > '%1'; exec %2").arg(pidFile(), never.waitCommand())}, 900, 100,
        false);
    const int pid = pidIn(pidFile());
    ASSERT_GT(pid, 0);
    future.cancel();
    // The child waits until it is ended, and the time-out is far off: only the cancellation ends it.
    EXPECT_TRUE(goneWithin(pid));
}

TEST(ProcessRunner, TheCallbackFormAnswersOnTheContextThreadWithStandardOutputOnly) {
    QObject context;
    std::optional<ProcessRunner::Result> got;
    ProcessRunner::run(sh, {QStringLiteral("-c"), QStringLiteral("echo out; echo err >&2; exit 5")}, 10, &context,
                       [&](const ProcessRunner::Result& result) {
                           EXPECT_EQ(QThread::currentThread(), context.thread());
                           got = result;
                       });
    EXPECT_FALSE(got);  // never before run() returns
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 60000));
    EXPECT_TRUE(got->started);
    EXPECT_EQ(got->exitCode, 5);
    EXPECT_EQ(got->output, QByteArray("out\n"));

    got.reset();
    ProcessRunner::run(QStringLiteral("/nonexistent/tool"), {}, 10, &context,
                       [&](const ProcessRunner::Result& result) { got = result; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 60000));
    EXPECT_FALSE(got->started);
    EXPECT_EQ(got->status, -1);
}

}  // namespace
}  // namespace quillmoor
