#pragma once

// The machines of the user's fleet and their latest readings; sampled only while
// started.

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

private:
    QList<FleetMachine> m_machines;
    bool m_running = false;
};

}  // namespace quillmoor
