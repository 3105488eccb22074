#include "app/controllers/approvals/approval_helper.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QStringDecoder>

#include "app/platform/python_finder.h"
#include "app/platform/thread_names.h"
#include "core/foundation/paths.h"
#include "core/sessions/local_python.h"

extern char** environ;

namespace quillmoor::ApprovalHelper {

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

constexpr qsizetype kChunk = 65536;

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

int millisUntil(Clock::time_point until, Clock::time_point now) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    return int(std::clamp<long long>(left, 0, 60 * 60 * 1000));
}

void setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

int decodeStatus(int raw) {
    if (WIFEXITED(raw))
        return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw))
        return 128 + WTERMSIG(raw);
    return -1;
}

void reap(pid_t pid, int& raw) {
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
}

// Reads what a non-blocking pipe holds now; false once it is at end of file.
bool drain(int fd, QByteArray& into, qsizetype cap, bool& overflowed) {
    char buffer[kChunk];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            // Past the cap the bytes are read and dropped, so the child never blocks.
            const qsizetype room = cap - into.size();
            if (n > room)
                overflowed = true;
            if (room > 0)
                into.append(buffer, std::min<qsizetype>(n, room));
            continue;
        }
        if (n == 0)
            return false;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

// Helper threads answer through the application object. One may still be running while
// the application is destroyed (at quit, or at a test program's end), so the answer is
// posted under a lock that the application's teardown also takes to mark itself gone:
// a late answer is dropped instead of posted to a freed object. Leaked, as a thread may
// outlive static destruction.
struct ApplicationGate {
    std::mutex mutex;
    bool gone = false;
};

ApplicationGate& applicationGate() {
    static auto* gate = [] {
        auto* made = new ApplicationGate;
        qAddPostRoutine([] {
            const std::lock_guard lock(applicationGate().mutex);
            applicationGate().gone = true;
        });
        return made;
    }();
    return *gate;
}

void postToApplication(std::function<void()> work) {
    ApplicationGate& gate = applicationGate();
    const std::lock_guard lock(gate.mutex);
    QCoreApplication* app = QCoreApplication::instance();
    if (gate.gone || !app)
        return;
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void deliver(const QPointer<QObject>& guard, bool hadReceiver, const Completion& done, Result result) {
    postToApplication([guard, hadReceiver, done, result = std::move(result)]() {
        if (hadReceiver && !guard)
            return;
        done(result);
    });
}

}  // namespace

QString describe(const Error& error) {
    return std::visit([](const auto& e) { return e.description(); }, error);
}

std::optional<QByteArray> resource(QStringView name) {
    return readScript(paths::resourcesDirectory() + u'/' + name + u".py");
}

std::optional<QByteArray> readScript(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.read(maximumResource + 1);
    if (bytes.size() > maximumResource || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// The shared interpreter search; this runs on the helper's own worker thread, so waiting
// for it blocks nothing else.
std::optional<QString> localPython() { return PythonFinder::findPython().result(); }

Outcome execute(const QString& executable, const QStringList& arguments, const QByteArray& input, double timeout,
                double killGrace, const std::function<Clock::time_point()>& clock) {
    const auto timeNow = [&clock] { return clock ? clock() : Clock::now(); };
    Outcome outcome;
    int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    const auto closeAll = [&] {
        for (int* pipe : {inPipe, outPipe, errPipe}) {
            closeFd(pipe[0]);
            closeFd(pipe[1]);
        }
    };
    // Close-on-exec, so runs started at the same time on other threads never inherit
    // this run's pipe ends and hold them open.
    if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        outcome.notStarted = systemReason(errno);
        closeAll();
        return outcome;
    }

    QList<QByteArray> argv8{QFile::encodeName(executable)};
    for (const QString& argument : arguments)
        argv8.append(argument.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& a : argv8)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The child leads its own process group, so the deadline reaches its children too.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t defaults, mask;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD})
        sigaddset(&defaults, signal);
    sigemptyset(&mask);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    const auto deadline = timeNow() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(std::max(0.0, timeout)));
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv.front(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    closeFd(inPipe[0]);
    closeFd(outPipe[1]);
    closeFd(errPipe[1]);
    if (spawned != 0) {
        outcome.notStarted = systemReason(spawned);
        closeAll();
        return outcome;
    }

    // A helper that quits without reading its input must not kill this thread.
    sigset_t pipeSignal, previousMask;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previousMask);

    int& inWrite = inPipe[1];
    int& outRead = outPipe[0];
    int& errRead = errPipe[0];
    setNonBlocking(inWrite);
    setNonBlocking(outRead);
    setNonBlocking(errRead);
    int processFd = int(::syscall(SYS_pidfd_open, pid, 0));

    qsizetype written = 0;
    if (input.isEmpty())
        closeFd(inWrite);
    bool reaped = false, terminated = false;
    int raw = 0;
    auto killAt = Clock::time_point::max();
    bool errorsOverflowed = false;

    for (;;) {
        if (!reaped) {
            const pid_t done = ::waitpid(pid, &raw, WNOHANG);
            if (done == pid) {
                reaped = true;
                closeFd(processFd);
            }
        }
        if (outcome.notStarted || (reaped && outRead < 0 && errRead < 0))
            break;
        const auto now = timeNow();
        if (!terminated && now >= deadline) {
            terminated = true;
            outcome.timedOut = true;
            ::kill(-pid, SIGTERM);
            killAt = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(killGrace));
        }
        if (terminated && now >= killAt) {
            // The result is due now, even if a process that left the group still holds
            // a pipe open.
            ::kill(-pid, SIGKILL);
            if (!reaped) {
                reap(pid, raw);
                reaped = true;
            }
            break;
        }

        pollfd fds[4];
        nfds_t count = 0;
        const auto watch = [&](int fd, short events) {
            if (fd >= 0)
                fds[count++] = pollfd{fd, events, 0};
        };
        watch(inWrite, POLLOUT);
        watch(outRead, POLLIN);
        watch(errRead, POLLIN);
        if (!reaped)
            watch(processFd, POLLIN);
        int wait = millisUntil(terminated ? killAt : deadline, now);
        if (!reaped && processFd < 0)
            wait = std::min(wait, 20);
        if (::poll(fds, count, wait) < 0 && errno != EINTR && errno != EAGAIN)
            wait = 0;

        for (nfds_t i = 0; i < count; ++i) {
            if (!fds[i].revents)
                continue;
            if (outcome.notStarted)
                break;
            if (fds[i].fd == inWrite) {
                const ssize_t n = ::write(inWrite, input.constData() + written,
                                          size_t(std::min<qsizetype>(input.size() - written, kChunk)));
                if (n > 0) {
                    written += n;
                    if (written == input.size())
                        closeFd(inWrite);
                } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                    outcome.notStarted = systemReason(errno);
                    ::kill(-pid, SIGKILL);
                    if (!reaped) {
                        reap(pid, raw);
                        reaped = true;
                    }
                    break;
                }
            } else if (fds[i].fd == outRead) {
                if (!drain(outRead, outcome.output, maximumOutput, outcome.outputTooLarge))
                    closeFd(outRead);
            } else if (fds[i].fd == errRead) {
                if (!drain(errRead, outcome.errors, maximumErrors, errorsOverflowed))
                    closeFd(errRead);
            }
        }
    }

    closeAll();
    closeFd(processFd);
    // Drop a SIGPIPE this thread may have earned, then restore its mask.
    const timespec zero{0, 0};
    while (sigtimedwait(&pipeSignal, nullptr, &zero) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    outcome.status = decodeStatus(raw);
    return outcome;
}

Result interpret(const Outcome& outcome, bool overSSH) {
    if (outcome.notStarted)
        return std::unexpected(Failure{-1, u"Could not run the approvals helper: "_s + *outcome.notStarted});
    if (outcome.timedOut)
        return std::unexpected(Failure{-2, u"The machine did not answer in time."_s});
    const int status = outcome.status.value_or(-1);
    if (status == 0) {
        // A cut answer would decode as something the helper never said.
        if (outcome.outputTooLarge)
            return std::unexpected(Failure{-1, u"The approvals helper's answer was too large."_s});
        return outcome.output;
    }
    if (status == 255 && overSSH)
        return std::unexpected(Failure{255, u"SSH could not reach the machine."_s});
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(outcome.errors);
    if (decoder.hasError())
        text.clear();
    text = text.trimmed();
    if (text.isEmpty())
        return std::unexpected(Failure{status, u"The approvals helper failed ("_s + QString::number(status) + u")."_s});
    return std::unexpected(Failure{status, text});
}

void run(const std::optional<QString>& destination, ApprovalHelperCommand::Mode mode, QByteArray input,
         double timeout, QObject* receiver, Completion done, Launcher launcher) {
    const QPointer<QObject> guard(receiver);
    const bool hadReceiver = receiver != nullptr;
    const auto script = launcher.resource ? launcher.resource(ApprovalHelperCommand::resourceName)
                                          : resource(ApprovalHelperCommand::resourceName);
    if (!script) {
        deliver(guard, hadReceiver, done,
                std::unexpected(Failure{-1, u"The bundled approvals helper is missing. Rebuild Quillmoor."_s}));
        return;
    }
    std::optional<QStringList> sshArguments;
    // Callers that keep the destination as text use the empty text for this computer.
    if (destination && !destination->isEmpty()) {
        sshArguments = ApprovalHelperCommand::sshArguments(*destination, *script, mode);
        if (!sshArguments) {
            deliver(guard, hadReceiver, done, std::unexpected(TelemetryError::invalidDestination()));
            return;
        }
    }
    applicationGate();
    std::thread helper([=, input = std::move(input)]() {
        QString executable = launcher.ssh;
        QStringList arguments;
        if (sshArguments) {
            arguments = *sshArguments;
        } else {
            const auto python = launcher.findPython ? launcher.findPython() : localPython();
            if (!python) {
                deliver(guard, hadReceiver, done, std::unexpected(Failure{-1, LocalPython::problem()}));
                return;
            }
            executable = *python;
            arguments = ApprovalHelperCommand::localArguments(*script, mode);
        }
        const Outcome outcome = execute(executable, arguments, input, timeout, launcher.killGrace, launcher.clock);
        deliver(guard, hadReceiver, done, interpret(outcome, sshArguments.has_value()));
    });
    nameThread(helper, ThreadName::approvalHelper);
    helper.detach();
}

void later(QObject* receiver, std::function<void()> work) {
    const QPointer<QObject> guard(receiver);
    const bool hadReceiver = receiver != nullptr;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, hadReceiver, work = std::move(work)]() {
            if (hadReceiver && !guard)
                return;
            work();
        },
        Qt::QueuedConnection);
}

void findPython(const Launcher& launcher, QObject* receiver, std::function<void(std::optional<QString>)> done) {
    const QPointer<QObject> guard(receiver);
    const bool hadReceiver = receiver != nullptr;
    auto find = launcher.findPython;
    applicationGate();
    std::thread finder([=]() {
        auto python = find ? find() : localPython();
        postToApplication([=]() {
            if (hadReceiver && !guard)
                return;
            done(python);
        });
    });
    nameThread(finder, ThreadName::pythonFinder);
    finder.detach();
}

}  // namespace quillmoor::ApprovalHelper
