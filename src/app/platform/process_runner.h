#pragma once

// Runs one short-lived outside program to its end with a time-out and a cap on the
// captured output, never through a shell. The children live on one worker thread with
// its own event loop; callers get a QFuture (cancelling it ends the child) or a
// callback on the thread of a context object, and never block.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QFuture>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "core/foundation/timer_source.h"

namespace quillmoor {

class ProcessRunner {
public:
    // The full answer of one child.
    struct Capture {
        // The exit code, or the number of the signal that ended the child; -1 when the
        // program could not be started or was ended by force before its exit was seen.
        qint32 status = -1;
        QByteArray data;  // at most `limit` bytes, in arrival order
        bool timedOut = false;
        bool truncated = false;
        // With a Request: what follows.
        bool overLimit = false;    // output or errors went past their cap; the child was ended
        bool crashed = false;      // ended by a signal; `status` is the signal's number
        bool inputFailed = false;  // the input could not be written (the child left first)
        bool started = true;       // false when the program could not be started
        QByteArray errors;         // standard error, when captured apart

        bool operator==(const Capture&) const = default;
    };

    // Where a child's standard error goes.
    enum class Errors : quint8 { discarded, merged, apart };

    // One run in full.
    struct Request {
        QString executable;
        QStringList arguments;
        double timeout = 0;
        qsizetype limit = 65536;
        // Output past `limit` ends the child and the run (`overLimit`) instead of being cut.
        bool failOverLimit = false;
        // Written to standard input, which is then closed; none: the null device.
        std::optional<QByteArray> input;
        // Added to the app's environment, replacing inherited variables of the same name.
        QHash<QString, QString> environment;
        Errors errors = Errors::discarded;
        // The cap on standard error captured apart; more ends the run (`overLimit`).
        qsizetype errorLimit = 8192;
        // The child leads a process group of its own (setsid); ending the run signals the
        // whole group, so nothing the child started outlives it.
        bool ownProcessGroup = false;
        // Limits set in the child before it runs (0: none): seconds of CPU time, after
        // which the kernel ends it with SIGXCPU, and bytes of address space.
        int cpuSeconds = 0;
        qint64 addressSpace = 0;
        // The child gets SIGKILL when the app goes, however it goes.
        bool endWithApp = false;
        // Added to the child's nice value (0: the app's own), so long work in the
        // background leaves the processors to the app's GUI thread first.
        int niceness = 0;
        // Where the time-out and the grace before SIGKILL are timed, armed on the runner's
        // thread: precise Qt timers when empty, a fake clock in tests.
        std::shared_ptr<TimerSource> timers;
    };

    // The short answer: at most 65,536 bytes of output.
    struct Result {
        bool started = false;  // false when the program could not be started
        bool timedOut = false;
        int exitCode = -1;     // the same as `status`
        QByteArray output;
        qint32 status = -1;    // as in Capture

        // The output as text; empty when it is not valid UTF-8.
        QString text() const;
    };

    static constexpr qsizetype runLimit = 65536;
    // Between SIGTERM and SIGKILL.
    static constexpr int killGraceMs = 3000;

    // Runs `executable` with `arguments`; standard input is the null device, standard
    // error goes into the capture with includeErrors, else nowhere. A program that
    // cannot be started answers at once with status -1 and the reason as data. After
    // the time-out, or on cancellation, the child gets SIGTERM and 3 s later SIGKILL.
    static QFuture<Capture> capture(const QString& executable, const QStringList& arguments, double timeout,
                                    qsizetype limit, bool includeErrors);
    // The same for a full request. Reads are event-driven on the runner's thread.
    static QFuture<Capture> capture(const Request& request);

    // capture() with 65,536 bytes and standard error included.
    static QFuture<Result> run(const QString& executable, const QStringList& arguments, double timeout);

    // The same child with standard output only; `done` runs on the thread of `context`,
    // never before this returns, and not at all once `context` is gone.
    static void run(const QString& executable, const QStringList& arguments, double timeout, QObject* context,
                    std::function<void(const Result&)> done);
};

}  // namespace quillmoor
