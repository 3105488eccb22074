#pragma once

// The one way to run the approvals helper, here or over SSH: the script travels inline,
// the input goes to its standard input, and every way a run can fail becomes one
// sentence for the user. Runs happen on a worker thread; the result comes back on the
// GUI thread.

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <variant>

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "core/approvals/approvals_helper_commands.h"
#include "core/sessions/telemetry_error.h"

namespace quillmoor::ApprovalHelper {

// Caps on what a run collects, and on a bundled script.
inline constexpr qsizetype maximumOutput = 2097152;
inline constexpr qsizetype maximumErrors = 16384;
inline constexpr qsizetype maximumResource = 65536;

struct Failure {
    qint32 status = -1;  // exit status; -1 not started, -2 time-out
    QString message;
    QString description() const { return message; }
    bool operator==(const Failure&) const = default;
};

// A run fails with the runner's failure or, for a bad SSH destination, the
// destination error; callers add their own errors beside these.
using Error = std::variant<Failure, TelemetryError>;
QString describe(const Error& error);

using Result = std::expected<QByteArray, Error>;
using Completion = std::function<void(Result)>;

// What a run takes from the system, replaceable in tests.
struct Launcher {
    QString ssh = QStringLiteral("/usr/bin/ssh");
    // A local Python 3.9 or later; called on a worker thread. Empty: localPython().
    std::function<std::optional<QString>()> findPython;
    // The helper script's bytes. Empty: resource().
    std::function<std::optional<QByteArray>(QStringView)> resource;
    // Between SIGTERM and SIGKILL at the deadline, in seconds.
    double killGrace = 2.0;
    // Where the deadline and the grace are timed: the steady clock when empty. Called on
    // the helper's worker thread; tests hand a clock that moves by itself.
    std::function<std::chrono::steady_clock::time_point()> clock;
};

// share/quillmoor/<name>.py, at most 64 KiB; none when missing, unreadable or larger.
std::optional<QByteArray> resource(QStringView name);
// The bytes of one script file under the same 64 KiB limit.
std::optional<QByteArray> readScript(const QString& path);

// The first accepted interpreter among the usual places, probed with a bound.
std::optional<QString> localPython();

// Runs the helper in `mode` on this computer (no or empty destination) or over SSH and calls
// `done` once, on the GUI thread, unless `receiver` is gone by then. The deadline is
// fixed when the process starts and covers writing the input.
void run(const std::optional<QString>& destination, ApprovalHelperCommand::Mode mode, QByteArray input,
         double timeout, QObject* receiver, Completion done, Launcher launcher = {});

// Calls `work` on the GUI thread's next turn unless `receiver` is gone by then, so
// callers get every answer the same way, early failures included.
void later(QObject* receiver, std::function<void()> work);

// Finds a local Python on a worker thread and hands the answer back on the GUI thread.
void findPython(const Launcher& launcher, QObject* receiver, std::function<void(std::optional<QString>)> done);

// What one process run came to, before it is turned into a result. Exposed for tests.
struct Outcome {
    std::optional<int> status;        // exit status, or 128 + signal
    std::optional<QString> notStarted;  // launch or input failure, with the system's reason
    bool timedOut = false;
    bool outputTooLarge = false;
    QByteArray output;
    QByteArray errors;
};

// Spawns `executable` as the leader of a new process group and feeds, drains and
// reaps it within `timeout` seconds (plus `killGrace` after SIGTERM). Blocks.
Outcome execute(const QString& executable, const QStringList& arguments, const QByteArray& input, double timeout,
                double killGrace);

// The runner's reading of an outcome; 255 means SSH only over SSH.
Result interpret(const Outcome& outcome, bool overSSH);

}  // namespace quillmoor::ApprovalHelper
