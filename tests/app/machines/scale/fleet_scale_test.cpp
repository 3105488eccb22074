// The fleet at its largest: a Tailscale report of 6,908 peers and an SSH configuration of
// 1,191 hosts, read by the real monitor and worker (fake tailscale and ssh programs) and
// shown by the Machines pane's list, while the app's main-thread watchdog looks for stalls.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/machines/fleet_monitor.h"
#include "app/controllers/machines/fleet_worker.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/dark_appearance.h"
#include "app/ui/view_environment.h"
#include "app/views/machines/fleet_overview_view.h"
#include "app/views/machines/machines_pane.h"
#include "core/foundation/preferences.h"
#include "app/store/store_test_support.h"
#include "support/main_thread_stall_probe.h"
#include "support/temp_home.h"

namespace quillmoor {
namespace {

using namespace Qt::StringLiterals;

constexpr int kFleetScalePeers = 6908;
constexpr int kFleetScaleHosts = 1191;

void fleetScaleWrite(const QString& path, const QByteArray& bytes, bool executable = false) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    file.close();
    if (executable)
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Every fifth peer is reached by an SSH host; a few of those are Linux and online, so
// readings come in over ssh while the list is shown.
QByteArray fleetScaleStatus() {
    QByteArray json = R"({"BackendState":"Running","Self":{"ID":"self","HostName":"here","TailscaleIPs":["100.64.0.1"]},"Peer":{)";
    for (int i = 0; i < kFleetScalePeers; ++i) {
        const QByteArray n = QByteArray::number(i);
        const bool linux = i % 50 == 0;
        const bool online = i % 4 != 1;
        json += (i ? "," : "") + ("\"k" + n + "\":{\"ID\":\"n" + n + "\",\"HostName\":\"Host-" + n +
                                  "\",\"DNSName\":\"host-" + n + ".tail.ts.net.\",\"OS\":\"" +
                                  (linux ? "linux" : "windows") + "\",\"TailscaleIPs\":[\"100." +
                                  QByteArray::number(64 + i / 65536) + '.' + QByteArray::number(i / 256 % 256) + '.' +
                                  QByteArray::number(i % 256) + "\"],\"Online\":" + (online ? "true" : "false") + "}");
    }
    return json + "}}";
}

QByteArray fleetScaleSshConfig() {
    QByteArray text;
    for (int i = 0; i < kFleetScaleHosts; ++i)
        text += "Host box" + QByteArray::number(i) + "\n  HostName host-" + QByteArray::number(i * 5) +
                ".tail.ts.net\n";
    return text;
}

TEST(FleetScale, TheLargestTailnetIsListedAndReadWithoutStallingTheGuiThread) {
    testing::TempHome home;
    applyDarkAppearance();
    Preferences defaults;
    defaults.setValue(u"demoMode"_s, false);
    defaults.setValue(u"watchThisMac"_s, false);
    defaults.sync();

    const QString dir = home.path();
    ASSERT_TRUE(QDir().mkpath(dir + u"/.ssh"_s));
    fleetScaleWrite(dir + u"/.ssh/config"_s, fleetScaleSshConfig());
    fleetScaleWrite(dir + u"/status.json"_s, fleetScaleStatus());
    fleetScaleWrite(dir + u"/tailscale"_s, "#!/bin/sh\nexec cat \"$HOME/status.json\"\n", true);
    fleetScaleWrite(dir + u"/ssh"_s, "#!/bin/sh\ncat >/dev/null\necho '{\"cpuPercent\":12,\"memoryPercent\":34}'\n", true);
    fleetScaleWrite(dir + u"/metrics.py"_s, "print('{}')\n");

    FleetWorkerEnvironment worker;
    worker.tailscalePaths = {dir + u"/tailscale"_s};
    worker.ssh = dir + u"/ssh"_s;
    worker.home = dir;
    FleetMonitorEnvironment environment;
    environment.readings = std::make_unique<FleetWorker>(worker);
    environment.scriptPath = dir + u"/metrics.py"_s;
    environment.hostName = u"here"_s;
    FleetMonitor monitor(std::move(environment));

    testing::FakeClock clock;
    QuillmoorStore store(true, clock.environment());
    // The source, a machine with readings, comes first in the list.
    store.setDestination(u"box0"_s);
    // The store shows what the monitor publishes, as its own monitor's list.
    QObject::connect(&monitor, &FleetMonitor::machinesChanged, &store,
                     [&] { store.setDiagnosticMachines(monitor.machines()); });
    QWidget host;
    ViewContext context;
    ViewContext::attach(&host, &context);
    auto* layout = new QVBoxLayout(&host);
    auto* pane = new MachinesPane(store, &host);
    layout->addWidget(pane);
    host.resize(420, 640);
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.show();
    FleetOverviewView* view = pane->fleetOverview();

    // Peers a reading reaches: Linux, online and matched to a host.
    int readable = 0;
    for (int i = 0; i < kFleetScaleHosts; ++i)
        readable += (i * 5) % 50 == 0 && (i * 5) % 4 != 1 ? 1 : 0;
    const auto read = [&] {
        int count = 0;
        for (const FleetMachine& machine : monitor.machines())
            count += !machine.isLocal && machine.cpuPercent ? 1 : 0;
        return count;
    };

    testing::MainThreadStallProbe probe;
    monitor.refresh();
    ASSERT_TRUE(probe.runUntil([&] { return !monitor.refreshing() && read() == readable; }, std::chrono::seconds(60)))
        << read() << " of " << readable << " readings";
    ASSERT_EQ(view->machines().size(), kFleetScalePeers + 1);
    // The tiles built show the latest readings.
    QHash<QString, FleetMachine> latest;
    for (const FleetMachine& machine : monitor.machines())
        latest.insert(machine.id, machine);
    const QList<FleetMachineTile*> tiles = view->tiles();
    ASSERT_FALSE(tiles.isEmpty());
    EXPECT_LT(tiles.size(), 200);
    int withReading = 0;
    for (FleetMachineTile* tile : tiles) {
        EXPECT_EQ(tile->machine(), latest.value(tile->machine().id)) << tile->machine().name.toStdString();
        if (!tile->machine().isLocal && tile->machine().cpuPercent) {
            ++withReading;
            EXPECT_EQ(tile->summaryText(), u"CPU 12% · memory 34%"_s);
        }
    }
    EXPECT_GT(withReading, 0);
    // Scrolling to the end reaches the last machine, an offline peer.
    auto* scroll = pane->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    for (int step = 0; step < 8; ++step) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        probe.runFor(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(view->tiles().isEmpty());
    EXPECT_EQ(view->tiles().last()->machine().id, view->machines().last().id);
    EXPECT_FALSE(view->tiles().last()->machine().online);
    EXPECT_TRUE(probe.noStall("fleet"));
    testing::settle(store);
}

}  // namespace
}  // namespace quillmoor
