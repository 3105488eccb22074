#pragma once

// The machines monitor's worker: runs the Tailscale tool and ssh through the process
// runner (at most two children at once, the rest wait their turn in a queue), reads
// ~/.ssh/config and samples this computer's load. Lives on the GUI thread and never
// blocks it: children are read event-driven on the runner's thread, ~/.ssh/config is
// read and parsed (only when it changed) and the Tailscale status decoded on the machines
// function's own pool, and answers come back through the event loop.

#include <array>
#include <atomic>
#include <memory>
#include <optional>

#include <QtCore/QFuture>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QStringList>

#include "app/controllers/machines/machines_readings.h"
#include "app/platform/process_runner.h"
#include "core/machines/host_load.h"
#include "core/foundation/timer_source.h"

namespace quillmoor {

// Where the worker looks; tests point these at fakes and temporary folders.
struct MachinesWorkerEnvironment {
    // Looked for in this order, never on PATH.
    QStringList tailscalePaths{QStringLiteral("/opt/homebrew/bin/tailscale"), QStringLiteral("/usr/local/bin/tailscale"),
                               QStringLiteral("/Applications/Tailscale.app/Contents/MacOS/Tailscale"),
                               QStringLiteral("/usr/bin/tailscale")};
    QString ssh = QStringLiteral("/usr/bin/ssh");
    QString home;                                 // empty: paths::home() at each read
    QString procRoot = QStringLiteral("/proc");  // holds stat and meminfo
    TimerSource* timers = nullptr;               // none: boot-time timers
};

class MachinesWorker final : public QObject, public MachinesReadings {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MachinesWorker)

public:
    static constexpr int kSlots = 2;
    static constexpr double kFirstSamplePause = 0.25;
    static constexpr double kTailscaleTimeout = 5;
    static constexpr qsizetype kTailscaleOutputLimit = 1048576;
    static constexpr double kSSHTimeout = 7;
    static constexpr qsizetype kSSHOutputLimit = 8192;
    static constexpr qsizetype kErrorLimit = 8192;

    explicit MachinesWorker(MachinesWorkerEnvironment environment = {}, QObject* parent = nullptr);
    ~MachinesWorker() override;

    void localMetrics(std::function<void(MachineMetrics)> done) override;
    void sshAliases(std::function<void(QList<MachineSSHAlias>)> done) override;
    void inventory(quint64 generation, std::function<void(std::expected<TailnetInventory, MachinesError>)> done) override;
    void remoteMetrics(const QString& destination, const QByteArray& script, quint64 generation,
                       std::function<void(std::expected<MachineMetrics, MachinesError>)> done) override;
    // Made on the machines pool; a generation stopped before its turn is not made.
    void machineList(quint64 generation, MachineListRequest request,
                     std::function<void(std::expected<QList<ListedMachine>, MachinesError>)> done) override;
    void stop(quint64 generation) override;

    // One child run of `generation`: waits for a slot, then runs the request to its end.
    // Standard error is read apart and capped at 8192 bytes; output past the request's
    // limit fails the run. The answer comes through the event loop.
    void run(ProcessRunner::Request request, quint64 generation,
             std::function<void(std::expected<QByteArray, MachinesError>)> done);

    // ssh's arguments for one remote reading: batch mode, known hosts only, short
    // connect and keep-alive limits, no shared connection, then "python3 -".
    static QStringList sshArguments(const QString& destination);
    // The first of `paths` that is an executable file; empty when none is.
    static QString firstExecutable(const QStringList& paths);

    // Children running now (for tests and the slot rule).
    qsizetype runningCount() const { return m_running.size(); }
    // How often ~/.ssh/config was read and parsed (tests).
    int sshConfigReads() const;

private:
    struct Run;
    struct SSHConfigCache;
    void pump();
    void launch(const std::shared_ptr<Run>& run);
    void answer(const std::shared_ptr<Run>& run, std::expected<QByteArray, MachinesError> result);
    std::optional<HostLoad::CpuTicks> sampleTicks() const;
    MachineMetrics finishLocal(std::optional<HostLoad::CpuTicks> sample);

    MachinesWorkerEnvironment m_environment;
    std::unique_ptr<TimerSource> m_ownTimers;
    TimerSource* m_timers = nullptr;
    QList<std::shared_ptr<Run>> m_waiting;
    QList<std::shared_ptr<Run>> m_running;
    quint64 m_stoppedThrough = 0;
    // The same, for jobs on the machines pool.
    std::shared_ptr<std::atomic<quint64>> m_poolStoppedThrough = std::make_shared<std::atomic<quint64>>(0);
    std::optional<HostLoad::CpuTicks> m_previousTicks;
    std::unique_ptr<TimerSource::Pending> m_pause;
    QList<std::function<void(MachineMetrics)>> m_pauseWaiters;
    std::shared_ptr<SSHConfigCache> m_sshConfig;
};

}  // namespace quillmoor
