#pragma once

// The machines of the user's fleet and their latest readings; sampled only while
// started.

#include <functional>
#include <optional>

#include <QtCore/QList>
#include <QtCore/QString>

namespace quillmoor {

struct FleetMachine {
    QString name;
    bool online = false;
    std::optional<double> cpuPercent;
    std::optional<double> memoryPercent;
    std::optional<QString> sshDestination;
    bool isLocal = false;  // this computer's own entry
    bool operator==(const FleetMachine&) const = default;
};

class FleetMonitor {
public:
    const QList<FleetMachine>& machines() const { return m_machines; }
    // Publishes a new reading of the machines.
    void setMachines(QList<FleetMachine> machines) { m_machines = std::move(machines); }

    void start();
    void stop();
    bool running() const { return m_running; }

    // Reads the machine list once and calls back on the GUI thread with it.
    using Sampler = std::function<void(std::function<void(QList<FleetMachine>)> done)>;
    void setSampler(Sampler sampler) { m_sampler = std::move(sampler); }

    // Starts an immediate update of the machine list unless one is already running;
    // returns at once. Without a sampler there is nothing to read.
    void refresh();
    bool refreshing() const { return m_refreshing; }

private:
    QList<FleetMachine> m_machines;
    bool m_running = false;
    bool m_refreshing = false;
    Sampler m_sampler;
};

}  // namespace quillmoor
