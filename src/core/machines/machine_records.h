#pragma once

// What the machines monitor and its worker pass between them: the Tailscale status report
// (`tailscale status --json`), one machine reading (the machine-metrics script's output,
// or this computer's own), one host alias of the user's SSH configuration, and why a
// child-process run of the worker failed. The reports are decoded strictly, with keys
// exactly as written: a member of the wrong type fails the whole report, null counts as
// absent, and unknown members are ignored.

#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include "core/foundation/json_fwd.h"

namespace quillmoor {

// One device of the tailnet: this computer ("Self") or a peer.
struct TailnetNode {
    QString id;                    // "ID"
    QString hostName;              // "HostName"
    QString dnsName;               // "DNSName", may end with a dot
    QString os = QStringLiteral("Unknown");  // "OS"
    QList<QString> addresses;      // "TailscaleIPs", in the tool's order
    bool online = false;           // "Online"
    bool expired = false;          // "Expired"

    static json::Result<TailnetNode> fromJson(const json::Value& value);
    bool operator==(const TailnetNode&) const = default;
};

struct TailnetInventory {
    QString backendState = QStringLiteral("Unknown");  // "BackendState"; "Running" means connected
    std::optional<TailnetNode> selfNode;               // "Self"
    // The values of "Peer"; its member names carry no meaning and its order none either.
    QList<TailnetNode> peers;

    bool running() const { return backendState == u"Running"; }

    static json::Result<TailnetInventory> fromJson(const json::Value& value);
    // The whole standard output of the tool as one JSON document.
    static json::Result<TailnetInventory> decode(const QByteArray& bytes);
    bool operator==(const TailnetInventory&) const = default;
};

// One machine reading; any part may be missing.
struct MachineMetrics {
    std::optional<double> cpuPercent;     // "cpuPercent"
    std::optional<double> memoryPercent;  // "memoryPercent"
    std::optional<double> temperature;    // "temperature", as the script prints it

    static json::Result<MachineMetrics> fromJson(const json::Value& value);
    static json::Result<MachineMetrics> decode(const QByteArray& bytes);
    bool operator==(const MachineMetrics&) const = default;
};

// One usable host alias of ~/.ssh/config.
struct MachineSSHAlias {
    QString name;      // as written on its Host line; passed to ssh as the destination
    QString hostName;  // the first HostName that applies to it, else the alias itself

    bool operator==(const MachineSSHAlias&) const = default;
};

// Why a run or reading of the machines worker failed. None of these reaches the user as a
// message: the monitor turns them into fixed detail texts.
enum class MachinesError : quint8 {
    unavailable,  // not attempted: no tool, an unacceptable destination, no pipes
    timedOut,     // the child did not finish in time
    outputLimit,  // more standard output than the run allows, or over 8192 error bytes
    failed,       // a termination status other than 0, also when ended by a signal
    cancelled,    // the run's generation was stopped
    launchFailed, // the program could not be started
    inputFailed,  // writing the standard input failed (a child that never read it)
    undecodable,  // the output is not the expected JSON
};

}  // namespace quillmoor
