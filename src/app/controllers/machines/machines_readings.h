#pragma once

// What the machines monitor asks of its worker: one call at a time per update, each answer
// on the GUI thread's event loop, never before the call returns. The real worker is
// MachinesWorker; tests hand the monitor a fake.

#include <expected>
#include <functional>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include "core/machines/listed_machine.h"
#include "core/machines/machine_records.h"

namespace quillmoor {

// What one update's machine list is made from.
struct MachineListRequest {
    TailnetInventory inventory;
    QList<MachineSSHAlias> aliases;
    QHash<QString, QString> overrides;
    MachineMetrics local;
    QString hostName;
};

class MachinesReadings {
public:
    virtual ~MachinesReadings() = default;

    // This computer's CPU and memory; never fails (a part it cannot read is missing).
    virtual void localMetrics(std::function<void(MachineMetrics)> done) = 0;
    // The aliases of ~/.ssh/config in file order; never fails, possibly empty.
    virtual void sshAliases(std::function<void(QList<MachineSSHAlias>)> done) = 0;
    // The Tailscale status report; `cancelled` once the generation is stopped.
    virtual void inventory(quint64 generation,
                           std::function<void(std::expected<TailnetInventory, MachinesError>)> done) = 0;
    // The machine-metrics script run over ssh on `destination`.
    virtual void remoteMetrics(const QString& destination, const QByteArray& script, quint64 generation,
                               std::function<void(std::expected<MachineMetrics, MachinesError>)> done) = 0;
    // The machine list made from `request`; `cancelled` once the generation is stopped.
    // A large tailnet takes a while: the real worker makes it off the GUI thread. This
    // default makes it at once (fakes of the other readings).
    virtual void machineList(quint64 generation, MachineListRequest request,
                             std::function<void(std::expected<QList<ListedMachine>, MachinesError>)> done) {
        (void)generation;
        done(MachineList::make(request.inventory, request.aliases, request.overrides, request.local,
                                    request.hostName));
    }
    // Ends the children of every generation up to `generation` and fails their waiting
    // and later runs as cancelled. Generations only grow, so none is forgotten.
    virtual void stop(quint64 generation) = 0;
};

}  // namespace quillmoor
