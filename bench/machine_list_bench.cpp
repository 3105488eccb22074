// Cost of assembling the machine list from one Tailscale report and the SSH aliases, at
// sizes up to a large company tailnet (6,908 peers, 1,191 SSH hosts). The time should grow
// with the input, not with peers times aliases.

#include <benchmark/benchmark.h>

#include "core/machines/listed_machine.h"

namespace {

using namespace quillmoor;

TailnetInventory machinesBenchInventory(int peers) {
    TailnetInventory inventory;
    inventory.backendState = QStringLiteral("Running");
    TailnetNode self;
    self.hostName = QStringLiteral("workstation");
    self.addresses = {QStringLiteral("100.64.0.1")};
    inventory.selfNode = self;
    for (int i = 0; i < peers; ++i) {
        TailnetNode peer;
        peer.id = QStringLiteral("n%1").arg(i);
        peer.hostName = QStringLiteral("Host-%1").arg(i);
        peer.dnsName = QStringLiteral("host-%1.tail1234.ts.net.").arg(i);
        peer.os = i % 3 == 0 ? QStringLiteral("windows") : QStringLiteral("linux");
        peer.addresses = {QStringLiteral("100.%1.%2.%3").arg(64 + i / 65536).arg(i / 256 % 256).arg(i % 256),
                          QStringLiteral("fd7a:115c:a1e0::%1").arg(i, 0, 16)};
        peer.online = i % 4 != 0;
        inventory.peers.append(peer);
    }
    return inventory;
}

// Aliases that match peers by DNS name, spread over the list, the last ones matching none.
QList<MachineSSHAlias> machinesBenchAliases(int count, int peers) {
    QList<MachineSSHAlias> aliases;
    for (int i = 0; i < count; ++i) {
        const int peer = i * 5;
        aliases.append({QStringLiteral("box%1").arg(i), peer < peers ? QStringLiteral("host-%1.tail1234.ts.net").arg(peer)
                                                                      : QStringLiteral("elsewhere-%1").arg(i)});
    }
    return aliases;
}

void machineListMake(benchmark::State& state) {
    const int peers = int(state.range(0));
    const int aliasCount = int(state.range(1));
    const TailnetInventory inventory = machinesBenchInventory(peers);
    const QList<MachineSSHAlias> aliases = machinesBenchAliases(aliasCount, peers);
    const QHash<QString, QString> overrides{{QStringLiteral("100.64.0.7"), QStringLiteral("box3")}};
    for (auto _ : state)
        benchmark::DoNotOptimize(
            MachineList::make(inventory, aliases, overrides, MachineMetrics{}, QStringLiteral("workstation")));
    state.SetItemsProcessed(state.iterations() * (peers + aliasCount));
}

}  // namespace

BENCHMARK(machineListMake)
    ->Args({100, 20})
    ->Args({1000, 200})
    ->Args({6908, 1191})
    ->Unit(benchmark::kMillisecond);
