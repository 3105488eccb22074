/*
 * Gets the machines monitor its readings by three routes: child processes, jobs on a background
 * pool and short reads of the proc folder. A child run enters through run(), waits in a queue
 * until pump() finds a free slot, and is answered once through answer(); its end frees the slot
 * for the next run. The queue, the running list and the stop mark belong to the worker's own
 * thread. Pool jobs work on what they share or copy: the config cache behind its mutex, an atomic
 * stop mark, and a QPointer that is tested before an answer is given.
 */
#include "app/controllers/machines/machines_worker.h"

#include <sys/stat.h>

#include <mutex>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QFutureWatcher>
#include <QtCore/QPointer>

#include "app/platform/background_pool.h"
#include "core/machines/ssh_config_aliases.h"
#include "core/foundation/boot_timer.h"
#include "core/foundation/paths.h"
#include "core/foundation/private_files.h"

namespace quillmoor {

// What tells one version of a file from another without reading it; outside the anonymous
// namespace, since the worker's cache, a member type, holds one.
struct MachinesFileStamp {
    dev_t device = 0;
    // A file replaced by renaming another over it has a new inode, even at equal size and time.
    ino_t inode = 0;
    // A change of permissions can make an unreadable file readable without touching its size or
    // modification time.
    mode_t mode = 0;
    off_t size = 0;
    qint64 modified = 0;  // nanoseconds
    // Still moves when an edit keeps the size and the modification time is set back afterwards.
    qint64 changed = 0;   // nanoseconds
    bool operator==(const MachinesFileStamp&) const = default;
};

namespace {

// Enough of /proc/stat for its first ("cpu") line and of /proc/meminfo for its totals.
constexpr qint64 kMachinesProcHead = 8192;

// The first matching cause wins, so the specific reasons come before the plain failure: a child
// ended for running too long may also count as crashed, and is told as timedOut.
std::expected<QByteArray, MachinesError> machinesRunOutcome(const ProcessRunner::Capture& capture) {
    if (!capture.started)
        return std::unexpected(MachinesError::launchFailed);
    if (capture.overLimit)
        return std::unexpected(MachinesError::outputLimit);
    if (capture.timedOut)
        return std::unexpected(MachinesError::timedOut);
    if (capture.inputFailed)
        return std::unexpected(MachinesError::inputFailed);
    if (capture.crashed || capture.status != 0)
        return std::unexpected(MachinesError::failed);
    return capture.data;
}

// An error of the run passes through unchanged; a decoder's own error is reduced to undecodable,
// so callers handle one error type.
template <typename T>
std::expected<T, MachinesError> machinesDecoded(const std::expected<QByteArray, MachinesError>& output) {
    if (!output)
        return std::unexpected(output.error());
    auto decoded = T::decode(*output);
    if (!decoded)
        return std::unexpected(MachinesError::undecodable);
    return std::move(*decoded);
}

// Empty on any lstat failure, a missing file included; the cache then takes the alias list as
// empty.
std::optional<MachinesFileStamp> machinesFileStamp(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // Widened to 64 bits before multiplying: 2 s and 5 ns become 2000000005.
    const auto nanoseconds = [](const timespec& time) { return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec; };
    return MachinesFileStamp{info.st_dev,  info.st_ino, info.st_mode, info.st_size, nanoseconds(info.st_mtim),
                          nanoseconds(info.st_ctim)};
}

// Hands `value` to `done` on the GUI thread while `self` lives.
template <typename T>
void machinesAnswer(const QPointer<QObject>& self, std::function<void(T)> done, T value) {
    // The application is the receiver, not the worker, because this runs on a pool thread while
    // the worker may be going away on its own thread. Without an application there is no event
    // loop to answer on, so the answer is dropped.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [self, done = std::move(done), value = std::move(value)] {
            // Tested on the thread that also destroys the worker, so it cannot vanish between this
            // test and the call.
            if (self)
                done(value);
        },
        Qt::QueuedConnection);
}

}  // namespace

// The last parse of ~/.ssh/config and the version of the file it came from.
struct MachinesWorker::SSHConfigCache {
    // Held through the whole look, reading included, so two pool jobs cannot parse the same
    // version twice or see a half-filled list.
    std::mutex mutex;
    QString path;
    std::optional<MachinesFileStamp> stamp;
    QList<MachineSSHAlias> aliases;
    int reads = 0;

    QList<MachineSSHAlias> aliasesOf(const QString& file) {
        const std::lock_guard lock(mutex);
        const std::optional<MachinesFileStamp> now = machinesFileStamp(file);
        // Two empty optionals compare equal, hence the separate test that the file exists. The
        // path counts too, since the home folder is resolved anew for each call.
        if (now && stamp == now && path == file)
            return aliases;
        // Stamped before reading: a change made while reading shows at the next look.
        path = file;
        stamp = now;
        // Cleared before reading, so a failed read leaves an empty list and not the aliases of an
        // older version. That empty list is then kept until the stamp changes.
        aliases.clear();
        if (!now)
            return aliases;
        ++reads;
        const auto bytes = PrivateFiles::readHead(file, SSHConfigAliases::kReadLimit);
        if (bytes)
            aliases = SSHConfigAliases::parse(*bytes);
        return aliases;
    }
};

// One child run from queue to end, shared by the lists and the finish handler. stop() may set
// `answered` while the child still runs; its later end then just frees the slot.
struct MachinesWorker::Run {
    ProcessRunner::Request request;
    quint64 generation = 0;
    std::function<void(std::expected<QByteArray, MachinesError>)> done;
    QFuture<ProcessRunner::Capture> future;
    bool answered = false;
};

MachinesWorker::MachinesWorker(MachinesWorkerEnvironment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment)), m_sshConfig(std::make_shared<SSHConfigCache>()) {
    if (m_environment.timers) {
        // Borrowed, so it has to outlive the worker.
        m_timers = m_environment.timers;
    } else {
        m_ownTimers = std::make_unique<BootTimerSource>();
        m_timers = m_ownTimers.get();
    }
}

// Answers already queued with the worker as receiver are dropped by Qt, and those from the pool by
// their QPointer test. Waiting runs go without being launched.
MachinesWorker::~MachinesWorker() {
    // The runner ends and reaps what is still running; nobody hears the answers.
    for (const auto& run : std::as_const(m_running))
        run->future.cancel();
}

// The destination stands after the options and before the remote command, and "python3 -" takes
// the script from standard input. Batch mode keeps ssh from waiting for a password nobody can
// type. A connect that uses its full 4 s leaves 3 s of the 7 s limit for the script.
QStringList MachinesWorker::sshArguments(const QString& destination) {
    return {QStringLiteral("-T"),
            QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),
            QStringLiteral("-o"), QStringLiteral("StrictHostKeyChecking=yes"),
            QStringLiteral("-o"), QStringLiteral("ConnectTimeout=4"),
            QStringLiteral("-o"), QStringLiteral("ServerAliveInterval=3"),
            QStringLiteral("-o"), QStringLiteral("ServerAliveCountMax=1"),
            QStringLiteral("-o"), QStringLiteral("ControlMaster=no"),
            QStringLiteral("-o"), QStringLiteral("ControlPath=none"),
            destination,
            QStringLiteral("python3 -")};
}

// The file test is needed because folders carry the executable bit too; a symbolic link to an
// executable file counts.
QString MachinesWorker::firstExecutable(const QStringList& paths) {
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isFile() && info.isExecutable())
            return path;
    }
    return {};
}

// ---------------------------------------------------------------- runs

void MachinesWorker::run(ProcessRunner::Request request, quint64 generation,
                      std::function<void(std::expected<QByteArray, MachinesError>)> done) {
    // These three settings replace whatever the caller put into the request.
    request.errors = ProcessRunner::Errors::apart;
    request.errorLimit = kErrorLimit;
    request.failOverLimit = true;
    auto run = std::make_shared<Run>();
    run->request = std::move(request);
    run->generation = generation;
    run->done = std::move(done);
    // The mark starts at 0, so generation 0 counts as stopped and usable generations begin at 1. A
    // run that comes late for a stopped generation never enters the queue.
    if (generation <= m_stoppedThrough) {
        answer(run, std::unexpected(MachinesError::cancelled));
        return;
    }
    m_waiting.append(run);
    pump();
}

// Starts runs in the order they came: of five runs two start and three wait, and each ending child
// lets one more in.
void MachinesWorker::pump() {
    while (m_running.size() < kSlots && !m_waiting.isEmpty())
        launch(m_waiting.takeFirst());
}

void MachinesWorker::launch(const std::shared_ptr<Run>& run) {
    m_running.append(run);
    run->future = ProcessRunner::capture(run->request);
    auto* watcher = new QFutureWatcher<ProcessRunner::Capture>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, run] {
        watcher->deleteLater();
        // The slot stays taken until the child has really ended, even after a stop.
        m_running.removeOne(run);
        if (!run->answered) {
            const QFuture<ProcessRunner::Capture> future = run->future;
            // result() needs a result to hand out, and a cancelled future may have none.
            if (future.isCanceled() || future.resultCount() == 0)
                answer(run, std::unexpected(MachinesError::cancelled));
            else
                answer(run, machinesRunOutcome(future.result()));
        }
        pump();
    });
    // Set after connecting, so a child that ends very quickly is still noticed.
    watcher->setFuture(run->future);
}

// Queued, so `done` is not called before run() returns, even for a run refused at once. The flag
// makes the first answer the one that counts: after a stop the child's real outcome is ignored.
void MachinesWorker::answer(const std::shared_ptr<Run>& run, std::expected<QByteArray, MachinesError> result) {
    if (run->answered)
        return;
    run->answered = true;
    QMetaObject::invokeMethod(
        this, [done = std::move(run->done), result = std::move(result)] { done(result); }, Qt::QueuedConnection);
}

void MachinesWorker::stop(quint64 generation) {
    // Keeps the highest mark, so a late stop of an older generation does not revive a newer
    // stopped one.
    m_stoppedThrough = std::max(m_stoppedThrough, generation);
    m_poolStoppedThrough->store(m_stoppedThrough);
    // The queue is taken out whole and newer runs are put back in their order: after stop(4),
    // waiting runs of generations 3 and 4 are cancelled and one of 5 stays.
    const QList<std::shared_ptr<Run>> waiting = std::exchange(m_waiting, {});
    for (const auto& run : waiting) {
        if (run->generation <= m_stoppedThrough)
            answer(run, std::unexpected(MachinesError::cancelled));
        else
            m_waiting.append(run);
    }
    for (const auto& run : std::as_const(m_running)) {
        if (run->generation > m_stoppedThrough)
            continue;
        run->future.cancel();  // SIGTERM, SIGKILL 3 s later, always reaped
        // Answered now and not when the child ends. The answer is queued, so no callback changes
        // the running list during this loop.
        answer(run, std::unexpected(MachinesError::cancelled));
    }
}

// ---------------------------------------------------------------- readings

void MachinesWorker::inventory(quint64 generation,
                            std::function<void(std::expected<TailnetInventory, MachinesError>)> done) {
    // Looked up at each call, so a tool installed while the app runs is found at the next update.
    const QString tool = firstExecutable(m_environment.tailscalePaths);
    if (tool.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [done = std::move(done)] { done(std::unexpected(MachinesError::unavailable)); }, Qt::QueuedConnection);
        return;
    }
    ProcessRunner::Request request;
    request.executable = tool;
    request.arguments = {QStringLiteral("status"), QStringLiteral("--json")};
    request.timeout = kTailscaleTimeout;
    request.limit = kTailscaleOutputLimit;
    // Asks the macOS app's own executable to act as the command-line tool.
    request.environment.insert(QStringLiteral("TAILSCALE_BE_CLI"), QStringLiteral("1"));
    // A large status takes a while to decode: on the machines pool, not the GUI thread.
    QPointer<QObject> self(this);
    // The output arrives on the worker's thread, goes to the pool for decoding and comes back
    // through the application's event loop. Errors take the same path.
    run(std::move(request), generation,
        [self, done = std::move(done)](const std::expected<QByteArray, MachinesError>& output) {
            BackgroundPools::machines().start([self, done, output] {
                machinesAnswer<std::expected<TailnetInventory, MachinesError>>(self, done,
                                                                          machinesDecoded<TailnetInventory>(output));
            });
        });
}

void MachinesWorker::remoteMetrics(const QString& destination, const QByteArray& script, quint64 generation,
                                std::function<void(std::expected<MachineMetrics, MachinesError>)> done) {
    // Narrower than the agent source's rule: no user@host, no port, nothing ssh could
    // read as an option.
    if (!SSHConfigAliases::safeAlias(destination)) {
        QMetaObject::invokeMethod(
            this, [done = std::move(done)] { done(std::unexpected(MachinesError::unavailable)); }, Qt::QueuedConnection);
        return;
    }
    ProcessRunner::Request request;
    request.executable = m_environment.ssh;
    request.arguments = sshArguments(destination);
    request.input = script;
    request.timeout = kSSHTimeout;
    request.limit = kSSHOutputLimit;
    // Decoded on the worker's thread, unlike the Tailscale status, since the output is at most
    // 8192 bytes.
    run(std::move(request), generation, [done = std::move(done)](const std::expected<QByteArray, MachinesError>& output) {
        done(machinesDecoded<MachineMetrics>(output));
    });
}

void MachinesWorker::machineList(quint64 generation, MachineListRequest request,
                              std::function<void(std::expected<QList<ListedMachine>, MachinesError>)> done) {
    using Answer = std::expected<QList<ListedMachine>, MachinesError>;
    QPointer<QObject> self(this);
    // The job holds its own share of the stop mark, so it can read it after the worker is gone.
    // The mark is read once, before the list is made; a later stop does not hold the list back,
    // and the receiver has to compare generations itself.
    BackgroundPools::machines().start(
        [self, stopped = m_poolStoppedThrough, generation, request = std::move(request), done = std::move(done)] {
            // A stop (and the newer run that follows it) replaces this list.
            if (generation <= stopped->load()) {
                machinesAnswer<Answer>(self, done, std::unexpected(MachinesError::cancelled));
                return;
            }
            machinesAnswer<Answer>(self, done,
                                MachineList::make(request.inventory, request.aliases, request.overrides,
                                                       request.local, request.hostName));
        });
}

void MachinesWorker::sshAliases(std::function<void(QList<MachineSSHAlias>)> done) {
    const QString home = m_environment.home.isEmpty() ? paths::home() : m_environment.home;
    const QString file = home + QStringLiteral("/.ssh/config");
    QPointer<QObject> self(this);
    BackgroundPools::machines().start([self, cache = m_sshConfig, file, done = std::move(done)] {
        machinesAnswer<QList<MachineSSHAlias>>(self, done, cache->aliasesOf(file));
    });
}

int MachinesWorker::sshConfigReads() const {
    const std::lock_guard lock(m_sshConfig->mutex);
    return m_sshConfig->reads;
}

std::optional<HostLoad::CpuTicks> MachinesWorker::sampleTicks() const {
    const auto bytes = PrivateFiles::readHead(m_environment.procRoot + QStringLiteral("/stat"), kMachinesProcHead);
    return bytes ? HostLoad::cpuTicks(*bytes) : std::nullopt;
}

// CPU load is the difference between two samples, so it stays missing without a new or an earlier
// one. A failed sample leaves the earlier one in place, and the next reading then covers a longer
// span. Memory is read independently of both.
MachineMetrics MachinesWorker::finishLocal(std::optional<HostLoad::CpuTicks> sample) {
    MachineMetrics metrics;
    if (sample) {
        if (m_previousTicks)
            metrics.cpuPercent = HostLoad::cpuPercent(*sample, *m_previousTicks);
        m_previousTicks = sample;
    }
    const auto meminfo = PrivateFiles::readHead(m_environment.procRoot + QStringLiteral("/meminfo"), kMachinesProcHead);
    if (meminfo)
        metrics.memoryPercent = HostLoad::memoryPercent(*meminfo);
    return metrics;
}

void MachinesWorker::localMetrics(std::function<void(MachineMetrics)> done) {
    // Callers that come during the first pause join it and get the same metrics.
    if (m_pause) {
        m_pauseWaiters.append(std::move(done));
        return;
    }
    // When no sample can be read there is nothing to compare later, so the pause is skipped and
    // the answer goes out without a CPU value.
    const std::optional<HostLoad::CpuTicks> sample = sampleTicks();
    if (!m_previousTicks && sample) {
        // The first reading compares two samples a quarter second apart; the pause is a
        // timer, so the GUI thread stays free.
        m_previousTicks = sample;
        m_pauseWaiters.append(std::move(done));
        m_pause = m_timers->after(kFirstSamplePause, [this] {
            const MachineMetrics metrics = finishLocal(sampleTicks());
            // The waiters are taken out and the pause cleared before anyone is called, because a
            // waiter may ask for metrics again and must not join a pause that is over.
            const auto waiters = std::exchange(m_pauseWaiters, {});
            m_pause.reset();
            for (const auto& waiter : waiters)
                waiter(metrics);
        });
        return;
    }
    // From the second reading on, the load is the average since the previous one, about 15 s at
    // the monitor's pace.
    const MachineMetrics metrics = finishLocal(sample);
    QMetaObject::invokeMethod(this, [done = std::move(done), metrics] { done(metrics); }, Qt::QueuedConnection);
}

}  // namespace quillmoor

#include "moc_machines_worker.cpp"
