/*
 * Runs outside programs on one worker thread and turns the end of each child into a single answer.
 * The public calls pack a request and post it to that thread, where a self-deleting object starts
 * the child, gathers its output and waits for exit, time-out, cancellation or a passed cap. Ending
 * a running child means SIGTERM first and SIGKILL after the grace. The answer travels back through
 * a promise or a callback. A child's state is touched on the worker thread alone, so it needs no
 * lock.
 */
#include "app/platform/process_runner.h"

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QtCore/QFutureWatcher>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QPromise>
#include <QtCore/QThread>

#include "app/platform/qt_timer_source.h"
#include "app/platform/thread_names.h"
#include "core/foundation/text.h"

namespace quillmoor {

namespace {

using Capture = ProcessRunner::Capture;
using Result = ProcessRunner::Result;
constexpr double killGrace = ProcessRunner::killGraceMs / 1000.0;

// The one thread whose event loop owns every short-lived child. It lives as long as
// the program does, so it is never joined.
QObject* runnerContext() {
    static QObject* context = [] {
        // A child that closes its end of a pipe must give EPIPE, never kill the app.
        std::signal(SIGPIPE, SIG_IGN);
        auto* thread = new QThread();
        nameThread(thread, ThreadName::process);
        thread->start();
        auto* object = new QObject();
        object->moveToThread(thread);
        return object;
    }();
    return context;
}

// A process group's SIGKILL after the grace. It lives on the runner's own context, not on
// the child's object: the group outlives that object when its leader leaves first.
class GroupKill : public QObject {
public:
    // Must run on the runner thread, since a QObject has to share its parent's thread. A negative
    // pid addresses the whole group: leader 500 gives kill(-500).
    GroupKill(std::shared_ptr<TimerSource> timers, pid_t group) : QObject(runnerContext()), m_timers(std::move(timers)) {
        m_wait = m_timers->after(killGrace, [this, group] {
            ::kill(-group, SIGKILL);
            // Deferred, because a plain delete would destroy the pending wait while its own
            // callback is still running.
            deleteLater();
        });
    }

private:
    std::shared_ptr<TimerSource> m_timers;
    std::unique_ptr<TimerSource::Pending> m_wait;
};

std::shared_ptr<TimerSource> preciseTimers() {
    static const auto timers = std::make_shared<QtTimerSource>(Qt::PreciseTimer);
    return timers;
}

// One child, from its launch to its answer; lives on the runner thread and deletes
// itself once it has answered and the child has been reaped.
class ChildProcess : public QObject {
public:
    using Deliver = std::function<void(const Capture&, bool started)>;

    ChildProcess(std::optional<QFuture<void>> cancelSource, Deliver deliver, qsizetype limit)
        : m_deliver(std::move(deliver)), m_limit(limit), m_cancellable(cancelSource.has_value()) {
        if (cancelSource)
            m_watcher.setFuture(*cancelSource);
        QObject::connect(&m_watcher, &QFutureWatcherBase::canceled, this, [this] { terminate(); });
    }

    // All set-up comes before m_process.start(): channels, environment and the child modifier take
    // effect at the launch, and the signals must be connected by then, since a failed start can be
    // reported from inside that call.
    void start(const ProcessRunner::Request& request) {
        m_process.setProgram(request.executable);
        m_process.setArguments(request.arguments);
        m_ownGroup = request.ownProcessGroup;
        if (request.timers)
            m_timers = request.timers;
        if (m_ownGroup || request.cpuSeconds > 0 || request.addressSpace > 0 || request.endWithApp ||
            request.niceness > 0) {
            // Only async-signal-safe calls: this runs between fork and exec.
            m_process.setChildProcessModifier([group = m_ownGroup, cpu = request.cpuSeconds,
                                               space = request.addressSpace, withApp = request.endWithApp,
                                               niceness = request.niceness] {
                // Only a positive value is applied: raising the nice value needs no privilege,
                // while lowering it does.
                if (niceness > 0)
                    (void)::nice(niceness);
                // A freshly forked child leads no group yet, so setsid() makes it the leader of a
                // new one whose id is its own pid. terminate() relies on that.
                if (group)
                    ::setsid();
                // Linux ties this signal to the end of the thread that forked, here the runner
                // thread, which lasts as long as the program.
                if (withApp)
                    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (cpu > 0) {
                    // Past the soft limit SIGXCPU ends it; a second later the hard one kills it.
                    const rlimit limit{rlim_t(cpu), rlim_t(cpu) + 1};
                    ::setrlimit(RLIMIT_CPU, &limit);
                }
                if (space > 0) {
                    const rlimit limit{rlim_t(space), rlim_t(space)};
                    ::setrlimit(RLIMIT_AS, &limit);
                }
            });
        }
        m_failOverLimit = request.failOverLimit;
        m_errorLimit = request.errorLimit;
        // A child that reads its input then meets end of file at once. An input that is present
        // but empty still takes the pipe, which is closed right after the start.
        if (!request.input)
            m_process.setStandardInputFile(QProcess::nullDevice());
        switch (request.errors) {
        case ProcessRunner::Errors::merged:
            m_process.setProcessChannelMode(QProcess::MergedChannels);
            break;
        case ProcessRunner::Errors::discarded:
            m_process.setStandardErrorFile(QProcess::nullDevice());
            break;
        case ProcessRunner::Errors::apart:
            QObject::connect(&m_process, &QProcess::readyReadStandardError, this, [this] { takeErrors(); });
            break;
        }
        if (!request.environment.isEmpty()) {
            // Setting an environment replaces the inherited one as a whole, so the app's own
            // variables have to be copied in first.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            for (auto it = request.environment.cbegin(); it != request.environment.cend(); ++it)
                environment.insert(it.key(), it.value());
            m_process.setProcessEnvironment(environment);
        }
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, this, [this] { take(); });
        QObject::connect(&m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
            // The last bytes may still be unread when the exit is seen. They must be taken before
            // finish(), because both readers drop what arrives once m_finished is set.
            take();
            takeErrors();
            // Input still unwritten when the child left: it never read it.
            if (m_process.bytesToWrite() > 0)
                m_inputFailed = true;
            m_exited = true;
            m_exitCode = code;
            m_crashed = status == QProcess::CrashExit;
            finish(std::nullopt);
            release();
        });
        QObject::connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::WriteError) {
                // A child that left without reading its input: the pipe said EPIPE.
                m_inputFailed = true;
                return;
            }
            // Other errors are not answered here; a crash, for instance, is followed by
            // finished(). A failed start is not, so this branch both answers and releases.
            if (error != QProcess::FailedToStart || m_finished)
                return;
            m_data = m_process.errorString().toUtf8();
            m_truncated = false;
            m_started = false;
            finish(-1);
            release();
        });
        m_process.start(request.input ? QIODevice::ReadWrite : QIODevice::ReadOnly);
        if (m_finished)
            return;  // failed at once
        if (request.input) {
            m_process.write(*request.input);
            m_process.closeWriteChannel();
        }
        // A future cancelled before the child existed is caught here without waiting for the
        // watcher's signal. If that signal still comes, terminate() ignores the repeat.
        if (m_cancellable && m_watcher.isCanceled())
            terminate();
        const double timeout = request.timeout;
        // Zero or less means no wait at all, not an endless run. The upper bound is one day:
        // 100000 s becomes 86400 s.
        m_timeout = m_timers->after(timeout <= 0 ? 0 : std::min(timeout, 86400.0), [this] {
            // An ending already under way keeps its own cause: a run cancelled at 4 s is not also
            // marked timed out when its 5 s are up.
            if (m_finished || m_exited || m_cancelled)
                return;
            m_timedOut = true;
            terminate();
        });
    }

private:
    void take() {
        const QByteArray chunk = m_process.readAllStandardOutput();
        if (chunk.isEmpty() || m_finished || m_overLimit)
            return;
        // With a cap of 100 and 90 bytes held, a chunk of 20 exceeds the 10 left: the chunk is
        // dropped whole and the run is ended.
        if (m_failOverLimit && chunk.size() > m_limit - m_data.size()) {
            overLimit();
            return;
        }
        // When cutting is allowed, the same numbers keep 10 of the 20 bytes and set m_truncated.
        // Later chunks are still read, but nothing of them is kept.
        const qsizetype remaining = m_limit - m_data.size();
        if (chunk.size() > remaining)
            m_truncated = true;
        if (remaining > 0)
            m_data.append(chunk.first(std::min(remaining, chunk.size())));
    }

    void takeErrors() {
        if (m_process.processChannelMode() != QProcess::SeparateChannels)
            return;
        const QByteArray chunk = m_process.readAllStandardError();
        if (chunk.isEmpty() || m_finished || m_overLimit)
            return;
        // Standard error is never cut: passing its cap ends the run even without failOverLimit.
        if (chunk.size() > m_errorLimit - m_errors.size()) {
            overLimit();
            return;
        }
        m_errors.append(chunk);
    }

    // The flag goes up before the child is ended, so output still arriving during the grace stays
    // out of the answer.
    void overLimit() {
        m_overLimit = true;
        terminate();
    }

    // Shared by cancellation, time-out and passed caps. It only asks the child to go; the answer
    // comes from the finished signal or, after the grace, from the m_kill callback.
    void terminate() {
        m_cancelled = true;
        if (m_finished || m_terminating || m_process.state() == QProcess::NotRunning)
            return;
        m_terminating = true;
        // The kills are armed before the polite signal goes, so whoever sees the signal
        // also finds them armed.
        m_kill = m_timers->after(killGrace, [this] {
            if (m_process.state() != QProcess::NotRunning)
                ::kill(pid_t(m_process.processId()), SIGKILL);
            // Answers without waiting for the exit to be reported, so the status is -1 when none
            // was seen. The object stays until finished() leads to release().
            finish(std::nullopt);
        });
        if (m_ownGroup) {
            // The child's pid is also its group's id. Zero must not pass, because kill() with 0
            // would signal the app's own group.
            const pid_t group = pid_t(m_process.processId());
            if (group > 0) {
                new GroupKill(m_timers, group);
                ::kill(-group, SIGTERM);
            }
        } else {
            m_process.terminate();
        }
    }

    // The first call wins and later ones return, so the caller is answered once. A child ended by
    // SIGTERM within the grace gives status 15 and crashed; one whose exit was not seen by the end
    // of the grace gives -1 and not crashed.
    void finish(std::optional<qint32> status) {
        if (m_finished)
            return;
        m_finished = true;
        Capture capture;
        capture.status = status ? *status : (m_exited ? m_exitCode : -1);
        capture.data = std::exchange(m_data, {});
        capture.timedOut = m_timedOut;
        capture.truncated = m_truncated;
        capture.overLimit = m_overLimit;
        capture.crashed = m_exited && m_crashed;
        capture.inputFailed = m_inputFailed;
        capture.started = m_started;
        capture.errors = std::exchange(m_errors, {});
        m_deliver(capture, m_started);
        m_deliver = nullptr;
    }

    // Once answered and reaped, the object goes.
    void release() {
        if (m_finished && m_process.state() == QProcess::NotRunning)
            deleteLater();
    }

    // Qt's precise timers, stateless and shared by every child.
    std::shared_ptr<TimerSource> m_timers = preciseTimers();
    std::unique_ptr<TimerSource::Pending> m_timeout;
    std::unique_ptr<TimerSource::Pending> m_kill;
    QProcess m_process{this};
    QFutureWatcher<void> m_watcher{this};
    Deliver m_deliver;
    qsizetype m_limit;
    qsizetype m_errorLimit = 0;
    QByteArray m_data;
    QByteArray m_errors;
    bool m_failOverLimit = false;
    bool m_overLimit = false;
    bool m_crashed = false;
    bool m_inputFailed = false;
    qint32 m_exitCode = -1;
    bool m_truncated = false;
    bool m_exited = false;
    bool m_timedOut = false;
    bool m_cancelled = false;
    // Set once the ending has begun, so a second request neither signals again nor restarts the
    // grace.
    bool m_terminating = false;
    bool m_finished = false;
    bool m_started = true;
    bool m_cancellable = false;
    bool m_ownGroup = false;
};

// Callable from any thread. The lambda copies all it needs, so the caller's request may go at
// once, and the child object is made on the runner thread, where its process and watcher must
// live.
void launch(std::optional<QFuture<void>> cancelSource, ChildProcess::Deliver deliver,
            const ProcessRunner::Request& request) {
    QObject* context = runnerContext();
    QMetaObject::invokeMethod(
        context,
        [=] {
            auto* child = new ChildProcess(cancelSource, deliver, request.limit);
            child->start(request);
        },
        Qt::QueuedConnection);
}

ProcessRunner::Request shortRequest(const QString& executable, const QStringList& arguments, double timeout,
                                    qsizetype limit, bool includeErrors) {
    ProcessRunner::Request request;
    request.executable = executable;
    request.arguments = arguments;
    request.timeout = timeout;
    request.limit = limit;
    request.errors = includeErrors ? ProcessRunner::Errors::merged : ProcessRunner::Errors::discarded;
    return request;
}

Result shortAnswer(const Capture& capture, bool started) {
    Result result;
    result.started = started;
    result.timedOut = capture.timedOut;
    result.exitCode = capture.status;
    result.status = capture.status;
    result.output = capture.data;
    return result;
}

}  // namespace

QString ProcessRunner::Result::text() const {
    return strictUtf8(output).value_or(QString());
}

QFuture<Capture> ProcessRunner::capture(const QString& executable, const QStringList& arguments, double timeout, qsizetype limit,
                         bool includeErrors) {
    return capture(shortRequest(executable, arguments, timeout, limit, includeErrors));
}

// The promise sits behind a shared pointer because a std::function needs a copyable target, and a
// QPromise can only be moved.
QFuture<Capture> ProcessRunner::capture(const Request& request) {
    auto promise = std::make_shared<QPromise<Capture>>();
    QFuture<Capture> future = promise->future();
    promise->start();
    // This QFuture<void> shares its state with the returned future, which is how a caller's cancel
    // reaches the child's watcher.
    launch(QFuture<void>(future),
           [promise](const Capture& result, bool) {
               promise->addResult(result);
               promise->finish();
           },
           request);
    return future;
}

QFuture<Result> ProcessRunner::run(const QString& executable, const QStringList& arguments, double timeout) {
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    launch(QFuture<void>(future),
           [promise](const Capture& capture, bool started) {
               promise->addResult(shortAnswer(capture, started));
               promise->finish();
           },
           shortRequest(executable, arguments, timeout, runLimit, true));
    return future;
}

void ProcessRunner::run(const QString& executable, const QStringList& arguments, double timeout, QObject* context,
                        std::function<void(const Result&)> done) {
    QPointer<QObject> guard(context);
    // There is no future to cancel here, so a child whose context has gone still runs to its exit
    // or its time-out.
    launch(std::nullopt,
           [guard, done = std::move(done)](const Capture& capture, bool started) {
               if (!guard || !done)
                   return;
               QMetaObject::invokeMethod(
                   guard.data(), [guard, done, result = shortAnswer(capture, started)] {
                       if (guard)
                           done(result);
                   },
                   Qt::QueuedConnection);
           },
           shortRequest(executable, arguments, timeout, runLimit, false));
}

}  // namespace quillmoor
