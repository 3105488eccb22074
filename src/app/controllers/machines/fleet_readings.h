#pragma once

// What the fleet monitor asks of its worker: one call at a time per update, each answer
// on the GUI thread's event loop, never before the call returns. The real worker is
// FleetWorker; tests hand the monitor a fake.

#include <expected>
#include <functional>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include "core/machines/fleet_machine.h"
#include "core/machines/fleet_records.h"

namespace quillmoor {

// What one update's machine list is made from.
struct FleetListRequest {
    TailnetInventory inventory;
    QList<FleetSSHAlias> aliases;
    QHash<QString, QString> overrides;
    FleetMetrics local;
    QString hostName;
};

class FleetReadings {
public:
    virtual ~FleetReadings() = default;

    // This computer's CPU and memory; never fails (a part it cannot read is missing).
    virtual void localMetrics(std::function<void(FleetMetrics)> done) = 0;
    // The aliases of ~/.ssh/config in file order; never fails, possibly empty.
    virtual void sshAliases(std::function<void(QList<FleetSSHAlias>)> done) = 0;
    // The Tailscale status report; `cancelled` once the generation is stopped.
    virtual void inventory(quint64 generation,
                           std::function<void(std::expected<TailnetInventory, FleetError>)> done) = 0;
    // The fleet-metrics script run over ssh on `destination`.
    virtual void remoteMetrics(const QString& destination, const QByteArray& script, quint64 generation,
                               std::function<void(std::expected<FleetMetrics, FleetError>)> done) = 0;
    // The machine list made from `request`; `cancelled` once the generation is stopped.
    // A large tailnet takes a while: the real worker makes it off the GUI thread. This
    // default makes it at once (fakes of the other readings).
    virtual void machineList(quint64 generation, FleetListRequest request,
                             std::function<void(std::expected<QList<FleetMachine>, FleetError>)> done) {
        (void)generation;
        done(FleetMachineList::make(request.inventory, request.aliases, request.overrides, request.local,
                                    request.hostName));
    }
    // Ends the children of every generation up to `generation` and fails their waiting
    // and later runs as cancelled. Generations only grow, so none is forgotten.
    virtual void stop(quint64 generation) = 0;
};

}  // namespace quillmoor
