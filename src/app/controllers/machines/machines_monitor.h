#pragma once

// Keeps the machine list current: this computer with its CPU and memory, and the
// devices of the user's tailnet, read over SSH where an alias reaches a Linux peer.
// Lives on the GUI thread. While started it updates at once (or 15 s after the last
// published list) and then 15 s after each update ends; refresh() asks for one update
// now. Every answer of the worker is applied only while the run's generation is still
// current, so a stopped or restarted run never reaches the list.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include "app/controllers/machines/machines_readings.h"
#include "core/machines/listed_machine.h"
#include "core/foundation/timer_source.h"

namespace quillmoor {

struct MachinesMonitorEnvironment {
    std::unique_ptr<MachinesReadings> readings;  // none: a MachinesWorker
    TimerSource* timers = nullptr;            // none: boot-time timers
    std::function<double()> now;              // wall-clock seconds; none: the system clock
    // The "fleetSSHOverrides" user default, read at every update; none: no overrides.
    std::function<QHash<QString, QString>()> overrides;
    QString scriptPath;  // empty: quillmoor_machine_metrics.py in the resources folder
    QString hostName;    // empty: the system's host name
};

class MachinesMonitor : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MachinesMonitor)

public:
    static constexpr double kInterval = 15;
    static constexpr qint64 kScriptLimit = 16384;

    explicit MachinesMonitor(MachinesMonitorEnvironment environment = {}, QObject* parent = nullptr);
    ~MachinesMonitor() override;

    // Starts as this computer's seed entry.
    const QList<ListedMachine>& machines() const { return m_machines; }

    // Begins polling; nothing while already polling.
    void start();
    // Ends polling and any refresh and stops the worker's children of this run.
    void stop();
    // One update as soon as possible; dropped while a refresh or any update runs.
    void refresh();

    bool running() const { return m_polling; }
    bool refreshing() const { return m_refreshTask; }
    std::optional<quint64> generation() const { return m_generation; }
    std::optional<double> updatedAt() const { return m_updatedAt; }

Q_SIGNALS:
    // The list changed: a different list was published (at once), or readings arrived
    // (once for all the readings applied in one turn of the event loop).
    void machinesChanged();

private:
    void pollCycle(quint64 pollRun);
    void update(quint64 generation, std::function<void()> finished);
    void afterLocal(quint64 generation, const MachineMetrics& local, std::function<void()> finished);
    void afterInventory(quint64 generation, const MachineMetrics& local,
                        const std::expected<TailnetInventory, MachinesError>& inventory,
                        const QList<MachineSSHAlias>& aliases, std::function<void()> finished);
    void afterList(quint64 generation, QList<ListedMachine> machines, std::function<void()> finished);
    void readRemotes(quint64 generation, std::function<void()> finished);
    void endUpdate(quint64 generation, const std::function<void()>& finished);
    bool current(quint64 generation) const { return m_generation == generation; }
    void publish(QList<ListedMachine> machines);
    void announceReadings();
    std::optional<QByteArray> loadScript() const;
    double now() const;

    MachinesMonitorEnvironment m_environment;
    std::unique_ptr<TimerSource> m_ownTimers;
    TimerSource* m_timers = nullptr;
    QString m_hostName;
    QList<ListedMachine> m_machines;
    std::optional<quint64> m_generation;
    std::optional<quint64> m_refreshingGeneration;
    std::optional<double> m_updatedAt;
    quint64 m_lastGeneration = 0;
    bool m_polling = false;
    quint64 m_pollRun = 0;
    std::unique_ptr<TimerSource::Pending> m_pollWait;
    bool m_refreshTask = false;
    bool m_readingsUnannounced = false;
    // The last member: it goes first, so no answer of it finds the monitor half gone.
    std::unique_ptr<MachinesReadings> m_readings;
};

}  // namespace quillmoor
