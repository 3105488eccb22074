#pragma once

// One entry of the machine list (this computer and the devices of the user's tailnet)
// and the pure step that assembles the list from one Tailscale report, the SSH aliases,
// the user's per-address alias choices and this computer's own reading.

#include <optional>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

#include "core/machines/machine_records.h"

namespace quillmoor {

struct ListedMachine {
    // "local-mac" for this computer; "tailscale:" + the peer's node ID, or + its chosen
    // address when the ID is empty.
    QString id;
    QString name;
    QString os;       // "linux" for this computer; a peer's "OS" as reported
    QString address;  // this computer: its first tailnet address or "This computer"; a peer: its chosen address
    bool isLocal = false;
    bool online = false;
    std::optional<double> cpuPercent;
    std::optional<double> memoryPercent;
    std::optional<double> temperature;  // only from a remote reading
    QString detail;                     // the one-line status under the name
    // The SSH alias over which readings are taken; only Linux peers matched to an alias.
    std::optional<QString> sshDestination;

    bool operator==(const ListedMachine&) const = default;

    static constexpr char kLocalId[] = "local-mac";
    static constexpr char kLocalOs[] = "linux";

    // This computer before the first update: "Local readings", no readings.
    static ListedMachine seed(const QString& hostName);
};

namespace MachineList {

// The sorted list: this computer first, then online entries before offline ones, then
// by name (localized, case-insensitive); equal entries keep the report's order.
// `hostName` is this computer's name as the system reports it.
QList<ListedMachine> make(const TailnetInventory& inventory, const QList<MachineSSHAlias>& aliases,
                         const QHash<QString, QString>& overrides, const MachineMetrics& local,
                         const QString& hostName);

// The list after the Tailscale report could not be read: this computer with its
// reading and "Local readings · Tailscale unavailable", then every peer of `previous` in
// its order, offline, without readings, "Tailscale status unavailable".
QList<ListedMachine> withoutTailnet(const QList<ListedMachine>& previous, const MachineMetrics& local,
                                   const QString& hostName);

// `machine` with a remote reading applied: with `reading` its values and "CPU & memory
// via <destination>", without one no values and "Online in Tailscale · SSH readings
// unavailable".
ListedMachine withReading(const ListedMachine& machine, const std::optional<MachineMetrics>& reading);

// The overrides stored under "fleetSSHOverrides" (JSON data, an object of texts);
// anything else counts as none.
QHash<QString, QString> overridesFromJson(const QByteArray& bytes);

}  // namespace MachineList

}  // namespace quillmoor
