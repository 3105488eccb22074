// The machines monitor's decisions (when to read, what to publish, which answers to drop)
// against a fake worker whose answers the test gives by hand, on a fake clock.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include "app/controllers/machines/machines_monitor.h"
#include "support/fake_timers.h"
#include "support/temp_home.h"

namespace quillmoor {
namespace {

using namespace Qt::StringLiterals;

using InventoryDone = std::function<void(std::expected<TailnetInventory, MachinesError>)>;
using RemoteDone = std::function<void(std::expected<MachineMetrics, MachinesError>)>;

// Keeps each request with its callback until the test answers it, so a test can choose the order
// of answers, hold one back, or give it after a stop. Aliases are the exception and are answered
// inside the call.
class FakeReadings final : public MachinesReadings {
public:
    struct Remote {
        QString destination;
        QByteArray script;
        quint64 generation = 0;
        RemoteDone done;
    };

    void localMetrics(std::function<void(MachineMetrics)> done) override { locals.append(std::move(done)); }
    // Answering at once means an update needs only two answers by hand to publish its list: the
    // local reading, then the inventory.
    void sshAliases(std::function<void(QList<MachineSSHAlias>)> done) override {
        ++aliasReads;
        done(aliases);
    }
    void inventory(quint64 generation, InventoryDone done) override {
        inventoryGenerations.append(generation);
        inventories.append(std::move(done));
    }
    void remoteMetrics(const QString& destination, const QByteArray& script, quint64 generation,
                       RemoteDone done) override {
        remotes.append({destination, script, generation, std::move(done)});
    }
    void stop(quint64 generation) override { stops.append(generation); }

    // answerUpTo takes answered entries out of locals and inventories, so an empty list there
    // means nothing is waiting. Entries in remotes stay after their answer, so its size counts the
    // requests of all updates since make().
    QList<std::function<void(MachineMetrics)>> locals;
    QList<MachineSSHAlias> aliases;
    int aliasReads = 0;
    QList<quint64> inventoryGenerations;
    QList<InventoryDone> inventories;
    QList<Remote> remotes;
    QList<quint64> stops;
};

// value() throws when decoding gave no result, so unusable JSON ends the test here and does not
// pass for a monitor failure. "{}" decodes to an inventory without peers.
TailnetInventory tailnet(const QByteArray& json) {
    return TailnetInventory::decode(json).value();
}

// Two Linux peers reachable through aliases and one without.
const QByteArray kThreePeers = R"({"BackendState":"Running","Peer":{
    "a":{"ID":"a","HostName":"box","OS":"linux","TailscaleIPs":["100.1.1.1"],"Online":true},
    "b":{"ID":"b","HostName":"cube","OS":"linux","TailscaleIPs":["100.1.1.2"],"Online":true},
    "c":{"ID":"c","HostName":"tv","OS":"tvOS","TailscaleIPs":["100.1.1.3"],"Online":true}}})";

// Runs a real monitor on fake timers and fake readings, with its script in a temporary folder.
class MachinesMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        script = dir.path() + u"/quillmoor_machine_metrics.py"_s;
        // The script must exist before make(), since a missing one means that no remote reading is
        // requested.
        writeScript(QByteArray("print('{}')\n"));
        make();
    }

    // Replaces the monitor and its fake, so recorded requests start from nothing. The timers are
    // kept, and the clock runs on from where the previous monitor left it.
    void make() {
        monitor.reset();
        auto owned = std::make_unique<FakeReadings>();
        // Ownership moves on with the environment; this plain pointer is good only until the next
        // make().
        fake = owned.get();
        // The addresses are those of box and cube in kThreePeers, so an update on that list has
        // two remote targets and tv has none.
        fake->aliases = {{u"box"_s, u"100.1.1.1"_s}, {u"cube"_s, u"100.1.1.2"_s}};
        MachinesMonitorEnvironment environment;
        environment.readings = std::move(owned);
        environment.timers = &timers;
        // Derived from the same fake clock as the timers, so the age of the last list and the
        // waits computed from it agree.
        environment.now = [this] { return 1000.0 + timers.now(); };
        // Returns the member as it is at the time of the call, which lets a test change the
        // overrides after the monitor is built.
        environment.overrides = [this] { return overrides; };
        environment.scriptPath = script;
        environment.hostName = u"this-host"_s;
        monitor = std::make_unique<MachinesMonitor>(std::move(environment));
    }

    // The file is closed when the function returns, so the bytes are on disk for the next reader.
    // A failed ASSERT leaves only this helper, not the calling test.
    void writeScript(const QByteArray& bytes) {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // Answers the local reading and the inventory of the update under way.
    void answerUpTo(std::expected<TailnetInventory, MachinesError> inventory, MachineMetrics local = {20, 30, 90}) {
        ASSERT_FALSE(fake->locals.isEmpty());
        fake->locals.takeFirst()(local);
        // The inventory is requested only once the local reading has been answered, so this check
        // has to come second.
        ASSERT_FALSE(fake->inventories.isEmpty());
        fake->inventories.takeFirst()(inventory);
    }

    // EXPECT is used because ASSERT cannot return from a function with a value. An unknown id is
    // recorded as a failure and yields a default entry, so end() is never dereferenced.
    ListedMachine entry(const QString& id) const {
        const auto& machines = monitor->machines();
        const auto found = std::ranges::find(machines, id, &ListedMachine::id);
        EXPECT_NE(found, machines.end()) << id.toStdString();
        return found != machines.end() ? *found : ListedMachine{};
    }

    QTemporaryDir dir;
    QString script;
    FakeTimers timers;
    QHash<QString, QString> overrides;
    FakeReadings* fake = nullptr;
    // Declared last so that it is destroyed first, while the timers and overrides it reaches
    // through the environment still exist.
    std::unique_ptr<MachinesMonitor> monitor;
};

TEST_F(MachinesMonitorTest, StartsAsTheSeedAndReadsNothing) {
    ASSERT_EQ(monitor->machines().size(), 1);
    const ListedMachine& seed = monitor->machines().first();
    EXPECT_EQ(seed.name, u"this-host"_s);
    EXPECT_EQ(seed.address, u"This computer"_s);
    EXPECT_EQ(seed.detail, u"Local readings"_s);
    EXPECT_TRUE(fake->locals.isEmpty());
    monitor->stop();  // never started: the worker hears nothing
    EXPECT_TRUE(fake->stops.isEmpty());
}

TEST_F(MachinesMonitorTest, AnUpdatePublishesTheListThenEachReadingInPlace) {
    QSignalSpy changed(monitor.get(), &MachinesMonitor::machinesChanged);
    monitor->start();
    monitor->start();  // one polling task
    // start() only schedules the first cycle. Running the timers that are due now makes it happen,
    // and two starts give one local request.
    timers.advance(0);
    ASSERT_EQ(fake->locals.size(), 1);
    answerUpTo(tailnet(kThreePeers));
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(entry(u"tailscale:a"_s).detail, u"Online · fetching CPU & memory"_s);
    EXPECT_EQ(monitor->machines().first().cpuPercent, 20);
    // The default local answer has 90 as its third value, yet the published entry for this
    // computer has no temperature.
    EXPECT_EQ(monitor->machines().first().temperature, std::nullopt);

    // Every target at once, in list order, with the script's bytes.
    ASSERT_EQ(fake->remotes.size(), 2);
    EXPECT_EQ(fake->remotes.at(0).destination, u"box"_s);
    EXPECT_EQ(fake->remotes.at(1).destination, u"cube"_s);
    EXPECT_EQ(fake->remotes.at(0).script, QByteArray("print('{}')\n"));
    EXPECT_EQ(fake->remotes.at(0).generation, *monitor->generation());

    // Results apply at once in the order they complete; those of one turn of the event
    // loop are announced together after it.
    fake->remotes.at(1).done(std::unexpected(MachinesError::timedOut));
    EXPECT_EQ(entry(u"tailscale:b"_s).detail, u"Online in Tailscale · SSH readings unavailable"_s);
    fake->remotes.at(0).done(MachineMetrics{12.5, 61, std::nullopt});
    EXPECT_EQ(changed.size(), 1);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(changed.size(), 2);
    // A second pass finds nothing left to deliver: both answers shared one announcement.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(changed.size(), 2);
    const ListedMachine box = entry(u"tailscale:a"_s);
    EXPECT_EQ(box.detail, u"CPU & memory via box"_s);
    EXPECT_EQ(box.cpuPercent, 12.5);
    EXPECT_EQ(box.memoryPercent, 61);

    // The next update 15 s after this one ended publishes without the old readings.
    EXPECT_EQ(timers.waits(), std::vector<double>{15});
    timers.advance(15);
    answerUpTo(tailnet(kThreePeers));
    EXPECT_EQ(entry(u"tailscale:a"_s).detail, u"Online · fetching CPU & memory"_s);
    EXPECT_EQ(entry(u"tailscale:a"_s).cpuPercent, std::nullopt);
    EXPECT_EQ(changed.size(), 3);
}

TEST_F(MachinesMonitorTest, AnUnchangedListIsNotRepublished) {
    QSignalSpy changed(monitor.get(), &MachinesMonitor::machinesChanged);
    // With no remote target the update ends with the inventory, so the next refresh is not dropped
    // as overlapping.
    fake->aliases.clear();  // no remote readings
    monitor->refresh();
    answerUpTo(tailnet(kThreePeers));
    EXPECT_EQ(changed.size(), 1);
    monitor->refresh();
    answerUpTo(tailnet(kThreePeers));
    EXPECT_EQ(changed.size(), 1);
    monitor->refresh();
    // Processor load goes from 20 to 21, and that one difference makes the list count as changed.
    answerUpTo(tailnet(kThreePeers), {21, 30, std::nullopt});
    EXPECT_EQ(changed.size(), 2);
}

// The wait is what remains of 15 s: 5 s after the last list leaves 10, and 40 s after leaves
// nothing, so it is 0 and not negative.
TEST_F(MachinesMonitorTest, StartWaitsOutFifteenSecondsFromTheLastList) {
    struct Case {
        const char* name;
        double after;
        double wait;
    };
    for (const Case c : {Case{"5 s after", 5, 10}, Case{"40 s after", 40, 0}}) {
        SCOPED_TRACE(c.name);
        make();
        monitor->refresh();
        // A failed inventory still counts as a list for the wait, and the update ends here because
        // there are no peers to read.
        answerUpTo(std::unexpected(MachinesError::unavailable));
        monitor->stop();
        timers.sleep(c.after);
        monitor->start();
        EXPECT_EQ(timers.waits(), std::vector<double>{c.wait});
        if (c.wait > 0) {
            // For a wait of 10 this goes to 9.5, where nothing may have been read yet; the half
            // second below reaches 10.
            timers.advance(c.wait - 0.5);
            EXPECT_TRUE(fake->locals.isEmpty());
        }
        timers.advance(0.5);
        EXPECT_EQ(fake->locals.size(), 1);
        // The timers are shared between the cases, so a poll left pending would show up in the
        // next case's waits.
        monitor->stop();
    }
}

TEST_F(MachinesMonitorTest, RefreshIsDroppedWhileAnUpdateRuns) {
    monitor->refresh();
    monitor->refresh();  // the first is under way
    EXPECT_EQ(fake->locals.size(), 1);
    EXPECT_TRUE(monitor->refreshing());
    // An inventory without peers leaves no remote readings to wait for, so the update is over as
    // soon as this returns.
    answerUpTo(tailnet("{}"));
    EXPECT_FALSE(monitor->refreshing());
    monitor->refresh();
    EXPECT_EQ(fake->locals.size(), 1);
    answerUpTo(tailnet("{}"));

    // A refresh while a polling update runs does nothing and leaves no refresh task.
    monitor->start();
    // The last list was published at this same clock time, so the first poll is a full 15 s away.
    timers.advance(15);
    ASSERT_EQ(fake->locals.size(), 1);
    monitor->refresh();
    // refreshing() covers updates begun by refresh(), not those of the polling task, so it stays
    // false although one is running.
    EXPECT_FALSE(monitor->refreshing());
    EXPECT_EQ(fake->locals.size(), 1);
}

// The end of a refresh does not close its generation. stop() does, telling the worker once, and
// the next start must use a larger number so that old answers cannot be mistaken for new ones.
TEST_F(MachinesMonitorTest, ARefreshLeavesTheGenerationForStopToEnd) {
    monitor->refresh();
    const auto generation = monitor->generation();
    ASSERT_TRUE(generation);
    answerUpTo(tailnet("{}"));
    EXPECT_EQ(monitor->generation(), generation);
    monitor->stop();
    EXPECT_EQ(monitor->generation(), std::nullopt);
    EXPECT_EQ(fake->stops, QList<quint64>{*generation});
    monitor->start();  // a fresh, larger generation
    EXPECT_GT(monitor->generation().value(), *generation);
}

TEST_F(MachinesMonitorTest, StopDropsLateReadings) {
    QSignalSpy changed(monitor.get(), &MachinesMonitor::machinesChanged);
    monitor->start();
    timers.advance(0);
    answerUpTo(tailnet(kThreePeers));
    ASSERT_EQ(fake->remotes.size(), 2);
    const QList<ListedMachine> published = monitor->machines();
    monitor->stop();
    EXPECT_EQ(fake->stops.size(), 1);
    // One late success and one late cancellation: neither may alter the published list or leave a
    // next poll scheduled.
    fake->remotes.at(0).done(MachineMetrics{1, 2, 3});
    fake->remotes.at(1).done(std::unexpected(MachinesError::cancelled));
    EXPECT_EQ(monitor->machines(), published);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(timers.pending(), 0);
}

TEST_F(MachinesMonitorTest, ARestartWhileTheOldUpdateRunsSkipsOneCycle) {
    monitor->start();
    timers.advance(0);
    ASSERT_EQ(fake->locals.size(), 1);
    monitor->stop();
    monitor->start();
    timers.advance(0);  // the new run's first cycle finds the old update under way
    EXPECT_EQ(fake->locals.size(), 1);
    // The stop is noticed when the local answer arrives, so the old update never asks for the
    // inventory.
    fake->locals.takeFirst()(MachineMetrics{});  // the old update ends without publishing
    EXPECT_TRUE(fake->inventories.isEmpty());
    EXPECT_EQ(monitor->machines().first().detail, u"Local readings"_s);
    // The skipped cycle still costs a whole wait: nothing is read at 14.9 s, and the next reading
    // comes at 15.
    timers.advance(14.9);
    EXPECT_TRUE(fake->locals.isEmpty());
    timers.advance(0.1);
    EXPECT_EQ(fake->locals.size(), 1);
}

TEST_F(MachinesMonitorTest, AFailedReportAfterAGoodOneKeepsPeersOffline) {
    monitor->refresh();
    answerUpTo(tailnet(kThreePeers));
    // Both remote answers are needed to end the first update; otherwise the refresh below would be
    // dropped.
    fake->remotes.at(0).done(MachineMetrics{12.5, 61, 50});
    fake->remotes.at(1).done(MachineMetrics{});
    QStringList before;
    for (const ListedMachine& m : monitor->machines())
        before.append(m.id);

    monitor->refresh();
    answerUpTo(std::unexpected(MachinesError::timedOut), {7, 8, std::nullopt});
    QStringList after;
    for (const ListedMachine& m : monitor->machines())
        after.append(m.id);
    EXPECT_EQ(after, before);
    EXPECT_EQ(monitor->machines().first().detail, u"Local readings · Tailscale unavailable"_s);
    EXPECT_EQ(monitor->machines().first().cpuPercent, 7);
    // The first entry is this computer, which keeps its fresh readings of 7 and 8. The peers after
    // it stay listed but lose theirs.
    for (const ListedMachine& m : monitor->machines().mid(1)) {
        EXPECT_FALSE(m.online);
        EXPECT_EQ(m.detail, u"Tailscale status unavailable"_s);
        EXPECT_EQ(m.cpuPercent, std::nullopt);
    }
    EXPECT_EQ(entry(u"tailscale:a"_s).sshDestination, u"box"_s);
    // Still the two requests of the first update, as the fake keeps answered ones.
    EXPECT_EQ(fake->remotes.size(), 2);  // nobody online to read
}

TEST_F(MachinesMonitorTest, ACancelledReportChangesNothing) {
    QSignalSpy changed(monitor.get(), &MachinesMonitor::machinesChanged);
    monitor->refresh();
    // Unlike timedOut or unavailable, a cancelled inventory publishes nothing. The local reading
    // already given is discarded, and updatedAt stays unset although the update is over.
    answerUpTo(std::unexpected(MachinesError::cancelled));
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(monitor->updatedAt(), std::nullopt);
    EXPECT_FALSE(monitor->refreshing());
}

TEST_F(MachinesMonitorTest, TheScriptIsCappedAtSixteenKilobytes) {
    struct Case {
        const char* name;
        std::optional<QByteArray> script;
        // The number of remote requests expected: both targets or none, since they share one
        // script.
        qsizetype readings;
    };
    const QList<Case> cases{
        {"16,384 bytes", QByteArray(16384, '#'), 2},
        {"16,385 bytes", QByteArray(16385, '#'), 0},
        {"missing", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.script)
            writeScript(*c.script);
        else
            QFile::remove(script);
        // A new fake starts with no remote requests, and the unanswered ones of the first case go
        // with the old monitor.
        make();
        monitor->refresh();
        answerUpTo(tailnet(kThreePeers));
        EXPECT_EQ(fake->remotes.size(), c.readings);
        EXPECT_EQ(entry(u"tailscale:b"_s).detail, u"Online · fetching CPU & memory"_s);
        // The limit is inclusive: 16,384 bytes go out to two machines whose answers are still
        // awaited. In the other rows nothing is outstanding and the refresh has ended.
        EXPECT_EQ(monitor->refreshing(), c.readings > 0);
    }
}

TEST_F(MachinesMonitorTest, OverridesAreReadAtEveryUpdate) {
    // The alias address matches no peer, so tv keeps its own name until an override ties its
    // address to the alias.
    fake->aliases.append({u"tv-alias"_s, u"elsewhere"_s});
    monitor->refresh();
    answerUpTo(tailnet(kThreePeers));
    EXPECT_EQ(entry(u"tailscale:c"_s).name, u"tv"_s);
    // Ends the first update, without which the second refresh would be dropped and the new
    // override never read.
    for (const auto& remote : std::as_const(fake->remotes))
        remote.done(MachineMetrics{});
    overrides = {{u"100.1.1.3"_s, u"tv-alias"_s}};
    monitor->refresh();
    answerUpTo(tailnet(kThreePeers));
    EXPECT_EQ(entry(u"tailscale:c"_s).name, u"Tv-alias"_s);
    EXPECT_EQ(fake->aliasReads, 2);
}

TEST_F(MachinesMonitorTest, AStoppedUpdateHoldsOffARefreshUntilItEnds) {
    monitor->refresh();
    answerUpTo(tailnet(kThreePeers));
    // A copy of the callbacks, so the old update can be answered one at a time while newer
    // requests go to the fake.
    const auto remotes = fake->remotes;
    monitor->stop();
    monitor->refresh();  // the old update still runs: dropped
    EXPECT_TRUE(fake->locals.isEmpty());
    remotes.at(0).done(MachineMetrics{1, 1, 1});  // ends the old update, changes nothing
    EXPECT_EQ(entry(u"tailscale:a"_s).detail, u"Online · fetching CPU & memory"_s);
    monitor->refresh();
    answerUpTo(tailnet("{}"));
    // The old update's other answer arrives after a newer list without peers was published. It
    // must neither bring cube back nor mark an update as running.
    remotes.at(1).done(MachineMetrics{1, 1, 1});
    EXPECT_EQ(monitor->machines().size(), 1);
    EXPECT_FALSE(monitor->refreshing());
}

}  // namespace
}  // namespace quillmoor
