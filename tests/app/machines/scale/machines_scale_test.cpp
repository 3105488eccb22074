// The machines at their largest: a Tailscale report of 6,908 peers and an SSH configuration of
// 1,191 hosts, read by the real monitor and worker (fake tailscale and ssh programs) and
// shown by the Machines pane's list, while the app's main-thread watchdog looks for stalls.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/machines/machines_monitor.h"
#include "app/controllers/machines/machines_worker.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/dark_appearance.h"
#include "app/ui/view_environment.h"
#include "app/views/machines/machines_overview_view.h"
#include "app/views/machines/machines_pane.h"
#include "core/foundation/preferences.h"
#include "app/store/store_test_support.h"
#include "support/main_thread_stall_probe.h"
#include "support/temp_home.h"

namespace quillmoor {
namespace {

using namespace Qt::StringLiterals;

constexpr int kMachinesScalePeers = 6908;
constexpr int kMachinesScaleHosts = 1191;

void machinesScaleWrite(const QString& path, const QByteArray& bytes, bool executable = false) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    file.close();
    if (executable)
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Every fifth peer is reached by an SSH host; a few of those are Linux and online, so
// readings come in over ssh while the list is shown.
QByteArray machinesScaleStatus() {
    QByteArray json = R"({"BackendState":"Running","Self":{"ID":"self","HostName":"here","TailscaleIPs":["100.64.0.1"]},"Peer":{)";
    for (int i = 0; i < kMachinesScalePeers; ++i) {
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

QByteArray machinesScaleSshConfig() {
    QByteArray text;
    for (int i = 0; i < kMachinesScaleHosts; ++i)
        text += "Host box" + QByteArray::number(i) + "\n  HostName host-" + QByteArray::number(i * 5) +
                ".tail.ts.net\n";
    return text;
}

TEST(MachinesScale, TheLargestTailnetIsListedAndReadWithoutStallingTheGuiThread) {
    testing::TempHome home;
    applyDarkAppearance();
    Preferences defaults;
    defaults.setValue("demoMode", false);
    defaults.setValue("watchThisMac", false);
    defaults.sync();

    const QString dir = home.path();
    ASSERT_TRUE(QDir().mkpath(dir + u"/.ssh"_s));
    machinesScaleWrite(dir + u"/.ssh/config"_s, machinesScaleSshConfig());
    machinesScaleWrite(dir + u"/status.json"_s, machinesScaleStatus());
    machinesScaleWrite(dir + u"/tailscale"_s, "#!/bin/sh\nexec cat \"$HOME/status.json\"\n", true);
    machinesScaleWrite(dir + u"/ssh"_s, "#!/bin/sh\ncat >/dev/null\necho '{\"cpuPercent\":12,\"memoryPercent\":34}'\n", true);
    machinesScaleWrite(dir + u"/metrics.py"_s, "print('{}')\n");

    MachinesWorkerEnvironment worker;
    worker.tailscalePaths = {dir + u"/tailscale"_s};
    worker.ssh = dir + u"/ssh"_s;
    worker.home = dir;
    MachinesMonitorEnvironment environment;
    environment.readings = std::make_unique<MachinesWorker>(worker);
    environment.scriptPath = dir + u"/metrics.py"_s;
    environment.hostName = u"here"_s;
    MachinesMonitor monitor(std::move(environment));

    testing::FakeClock clock;
    QuillmoorStore store(true, clock.environment());
    // The source, a machine with readings, comes first in the list.
    store.setDestination(u"box0"_s);
    // The store shows what the monitor publishes, as its own monitor's list.
    QObject::connect(&monitor, &MachinesMonitor::machinesChanged, &store,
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
    MachinesOverviewView* view = pane->overview();

    // Peers a reading reaches: Linux, online and matched to a host.
    int readable = 0;
    for (int i = 0; i < kMachinesScaleHosts; ++i)
        readable += (i * 5) % 50 == 0 && (i * 5) % 4 != 1 ? 1 : 0;
    const auto read = [&] {
        int count = 0;
        for (const ListedMachine& machine : monitor.machines())
            count += !machine.isLocal && machine.cpuPercent ? 1 : 0;
        return count;
    };

    testing::MainThreadStallProbe probe;
    monitor.refresh();
    ASSERT_TRUE(probe.runUntil([&] { return !monitor.refreshing() && read() == readable; }, std::chrono::seconds(60)))
        << read() << " of " << readable << " readings";
    ASSERT_EQ(view->machines().size(), kMachinesScalePeers + 1);
    // The tiles built show the latest readings.
    QHash<QString, ListedMachine> latest;
    for (const ListedMachine& machine : monitor.machines())
        latest.insert(machine.id, machine);
    const QList<MachineTile*> tiles = view->tiles();
    ASSERT_FALSE(tiles.isEmpty());
    EXPECT_LT(tiles.size(), 200);
    int withReading = 0;
    for (MachineTile* tile : tiles) {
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
    EXPECT_TRUE(probe.noStall("machines"));
    testing::settle(store);
}

}  // namespace
}  // namespace quillmoor
