#include "core/machines/listed_machine.h"

#include <algorithm>

#include <QtCore/QCoreApplication>
#include <QtCore/QSet>

#include "core/foundation/json.h"
#include "core/foundation/name_order.h"

namespace quillmoor {
namespace {

QString machinesLocalRunningText() {
    //: Detail line of this computer in the machine list while Tailscale is connected.
    return QCoreApplication::translate("QuillmoorCore", "Local CPU & memory");
}

QString machinesLocalDisconnectedText() {
    //: Detail line of this computer in the machine list while Tailscale is not connected.
    return QCoreApplication::translate("QuillmoorCore", "Local readings · Tailscale disconnected");
}

QString machinesThisMacText() {
    //: Address shown for the user's own computer when it has no Tailscale address.
    return QCoreApplication::translate("QuillmoorCore", "This computer");
}

// Leading and trailing dots removed, lowercased: how names and addresses are compared.
QString machinesComparable(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == u'.')
        ++begin;
    while (end > begin && text.at(end - 1) == u'.')
        --end;
    return text.mid(begin, end - begin).toLower();
}

// The first non-empty label of a DNS name; empty when it has none.
QString machinesFirstDnsLabel(const QString& dnsName) {
    for (const QString& label : dnsName.split(u'.', Qt::SkipEmptyParts))
        return label;
    return {};
}

ListedMachine machinesLocalEntry(const QString& name, const QString& address, const MachineMetrics& local,
                             const QString& detail) {
    ListedMachine machine;
    machine.id = QString::fromLatin1(ListedMachine::kLocalId);
    machine.name = name;
    machine.os = QString::fromLatin1(ListedMachine::kLocalOs);
    machine.address = address;
    machine.isLocal = true;
    machine.online = true;
    machine.cpuPercent = local.cpuPercent;
    machine.memoryPercent = local.memoryPercent;
    machine.detail = detail;
    return machine;
}

}  // namespace

ListedMachine ListedMachine::seed(const QString& hostName) {
    //: Detail line of this computer in the machine list before its first reading.
    return machinesLocalEntry(hostName, machinesThisMacText(), {},
                           QCoreApplication::translate("QuillmoorCore", "Local readings"));
}

namespace MachineList {

QList<ListedMachine> make(const TailnetInventory& inventory, const QList<MachineSSHAlias>& aliases,
                         const QHash<QString, QString>& overrides, const MachineMetrics& local,
                         const QString& hostName) {
    const bool running = inventory.running();
    const std::optional<TailnetNode>& self = inventory.selfNode;

    QList<ListedMachine> machines;
    machines.append(machinesLocalEntry(self && !self->hostName.isEmpty() ? self->hostName : hostName,
                                    self && !self->addresses.isEmpty() ? self->addresses.first()
                                                                       : machinesThisMacText(),
                                    local, running ? machinesLocalRunningText() : machinesLocalDisconnectedText()));

    // Host names reported twice or more (this computer's included) name no peer.
    QHash<QString, int> nameCounts;
    ++nameCounts[self ? self->hostName.toLower() : QString()];
    for (const TailnetNode& peer : inventory.peers)
        ++nameCounts[peer.hostName.toLower()];
    QSet<QString> repeated;
    for (auto it = nameCounts.cbegin(); it != nameCounts.cend(); ++it) {
        if (!it.key().isEmpty() && it.value() >= 2)
            repeated.insert(it.key());
    }

    // The first alias of each name and of each host name, so each peer finds its alias in
    // a few look-ups rather than a pass over every alias.
    QHash<QString, qsizetype> aliasByName;
    QHash<QString, qsizetype> aliasByHost;
    aliasByName.reserve(aliases.size());
    aliasByHost.reserve(aliases.size());
    for (qsizetype i = 0; i < aliases.size(); ++i) {
        if (!aliasByName.contains(aliases[i].name))
            aliasByName.insert(aliases[i].name, i);
        const QString host = machinesComparable(aliases[i].hostName);
        if (!aliasByHost.contains(host))
            aliasByHost.insert(host, i);
    }

    for (const TailnetNode& peer : inventory.peers) {
        if (peer.addresses.isEmpty())
            continue;
        const auto ipv4 = std::ranges::find_if(peer.addresses, [](const QString& a) { return !a.contains(u':'); });
        const QString address = ipv4 != peer.addresses.end() ? *ipv4 : peer.addresses.first();

        const MachineSSHAlias* alias = nullptr;
        if (const auto chosen = overrides.constFind(address); chosen != overrides.cend()) {
            if (const auto found = aliasByName.constFind(*chosen); found != aliasByName.cend())
                alias = &aliases[*found];
        }
        if (!alias) {
            // The earliest alias whose host name is one of the peer's addresses or its DNS name.
            qsizetype first = aliases.size();
            const auto consider = [&](const QString& candidate) {
                if (const auto found = aliasByHost.constFind(machinesComparable(candidate)); found != aliasByHost.cend())
                    first = std::min(first, *found);
            };
            for (const QString& a : peer.addresses)
                consider(a);
            consider(peer.dnsName);
            if (first < aliases.size())
                alias = &aliases[first];
        }

        const bool isLinux = peer.os.toLower() == u"linux";
        const bool online = running && peer.online && !peer.expired;

        ListedMachine machine;
        if (alias) {
            machine.name = alias->name.left(1).toUpper() + alias->name.mid(1);
        } else if (!peer.hostName.isEmpty() && peer.hostName.compare(u"localhost", Qt::CaseInsensitive) != 0 &&
                   !repeated.contains(peer.hostName.toLower())) {
            machine.name = peer.hostName;
        } else {
            const QString label = machinesFirstDnsLabel(peer.dnsName);
            machine.name = label.isEmpty() ? address : label;
        }

        if (online && isLinux && alias) {
            //: Detail line of a Linux machine whose readings are on their way.
            machine.detail = QCoreApplication::translate("QuillmoorCore", "Online · fetching CPU & memory");
        } else if (online) {
            //: Detail line of a machine that is only known to be reachable.
            machine.detail = QCoreApplication::translate("QuillmoorCore", "Online in Tailscale · reachability only");
        } else if (!running) {
            //: Detail line of a machine while this computer's Tailscale is not connected.
            machine.detail = QCoreApplication::translate("QuillmoorCore", "Tailscale disconnected");
        } else if (peer.expired) {
            //: Detail line of a machine whose Tailscale key has expired.
            machine.detail = QCoreApplication::translate("QuillmoorCore", "Tailscale key expired");
        } else {
            //: Detail line of a machine that Tailscale reports offline.
            machine.detail = QCoreApplication::translate("QuillmoorCore", "Offline in Tailscale");
        }

        machine.id = QStringLiteral("tailscale:") + (peer.id.isEmpty() ? address : peer.id);
        machine.os = peer.os;
        machine.address = address;
        machine.online = online;
        if (isLinux && alias)
            machine.sshDestination = alias->name;
        machines.append(std::move(machine));
    }

    std::ranges::stable_sort(machines, [](const ListedMachine& a, const ListedMachine& b) {
        if (a.isLocal != b.isLocal)
            return a.isLocal;
        if (a.online != b.online)
            return a.online;
        return localizedCaseInsensitiveCompare(a.name, b.name) < 0;
    });
    return machines;
}

QList<ListedMachine> withoutTailnet(const QList<ListedMachine>& previous, const MachineMetrics& local,
                                   const QString& hostName) {
    QList<ListedMachine> machines;
    //: Detail line of this computer when the Tailscale status could not be read.
    machines.append(machinesLocalEntry(hostName, machinesThisMacText(), local,
                                    QCoreApplication::translate("QuillmoorCore", "Local readings · Tailscale unavailable")));
    for (const ListedMachine& known : previous) {
        if (known.isLocal)
            continue;
        ListedMachine machine;
        machine.id = known.id;
        machine.name = known.name;
        machine.os = known.os;
        machine.address = known.address;
        machine.sshDestination = known.sshDestination;
        //: Detail line of a known machine when the Tailscale status could not be read.
        machine.detail = QCoreApplication::translate("QuillmoorCore", "Tailscale status unavailable");
        machines.append(std::move(machine));
    }
    return machines;
}

ListedMachine withReading(const ListedMachine& machine, const std::optional<MachineMetrics>& reading) {
    ListedMachine read;
    read.id = machine.id;
    read.name = machine.name;
    read.os = machine.os;
    read.address = machine.address;
    read.online = machine.online;
    read.sshDestination = machine.sshDestination;
    if (reading) {
        read.cpuPercent = reading->cpuPercent;
        read.memoryPercent = reading->memoryPercent;
        read.temperature = reading->temperature;
        //: Detail line of a machine read over SSH; followed by its SSH alias.
        read.detail = QCoreApplication::translate("QuillmoorCore", "CPU & memory via ") +
                      machine.sshDestination.value_or(QStringLiteral("SSH"));
    } else {
        //: Detail line of a reachable machine whose SSH reading failed.
        read.detail = QCoreApplication::translate("QuillmoorCore", "Online in Tailscale · SSH readings unavailable");
    }
    return read;
}

QHash<QString, QString> overridesFromJson(const QByteArray& bytes) {
    const auto parsed = json::parse(bytes);
    if (!parsed || !parsed->isObject())
        return {};
    QHash<QString, QString> overrides;
    const QJsonObject object = parsed->toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return {};
        overrides.insert(it.key(), it.value().toString());
    }
    return overrides;
}

}  // namespace MachineList

}  // namespace quillmoor
