/*
 * Checks how a Tailscale status report, SSH aliases, per-address overrides and local readings
 * become the list of machines a user sees. A report is decoded into an inventory, from which the
 * list is made with this computer first and the peers after it. Later steps work on entries
 * already made: one keeps the peers when a report fails, another puts a reading into a single
 * entry. The last tests cover the decoders for reports, readings and overrides, which refuse wrong
 * types.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>

#include "core/machines/listed_machine.h"

namespace quillmoor {
namespace {

using namespace Qt::StringLiterals;

// Handed in as this computer's name, so the results do not depend on the machine that runs the
// tests.
const QString kHost = u"this-host"_s;

// Uses EXPECT because ASSERT needs a function returning void. After a failed decode the caller
// gets an empty inventory and carries on, so its own comparisons fail as well.
TailnetInventory fixture(const char* name) {
    QFile file(QStringLiteral(QUILLMOOR_TEST_FIXTURES "/machines/") + QLatin1StringView(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const auto decoded = TailnetInventory::decode(file.readAll());
    EXPECT_TRUE(decoded.has_value()) << (decoded ? QString() : decoded.error().description()).toStdString();
    return decoded.value_or(TailnetInventory{});
}

// "mini" and "pi" match peers by address, "box" by DNS name, and "unused" matches no peer.
const QList<MachineSSHAlias> kAliases{
    {u"box"_s, u"BuildBox.TAIL1234.ts.net"_s},  // case and trailing dot differ from the DNS name
    {u"mini"_s, u"100.64.0.3"_s},
    {u"pi"_s, u"100.64.0.5"_s},
    {u"unused"_s, u"elsewhere"_s},
};

// The parts of an entry a reader sees, in one comparable row.
struct Row {
    QString id;
    QString name;
    QString os;
    QString address;
    bool online = false;
    QString detail;
    std::optional<QString> ssh;
    // Lets a whole expected list be compared in one step, including its order.
    bool operator==(const Row&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Row. A
// missing destination prints as "-", which keeps it apart from an empty one.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.id.toStdString() << " | " << row.name.toStdString() << " | " << row.os.toStdString() << " | "
         << row.address.toStdString() << " | " << row.online << " | " << row.detail.toStdString() << " | "
         << row.ssh.value_or(u"-"_s).toStdString();
}

// Readings and isLocal are left out, so tests that care about them look at the machine itself.
QList<Row> rows(const QList<ListedMachine>& machines) {
    QList<Row> out;
    for (const ListedMachine& m : machines)
        out.append({m.id, m.name, m.os, m.address, m.online, m.detail, m.sshDestination});
    return out;
}

TEST(MachineList, AnEmptyReportGivesThisComputerAlone) {
    // An empty object is a valid report. Its state becomes "Unknown", which counts as disconnected
    // in the detail checked below.
    const auto inventory = TailnetInventory::decode("{}");
    ASSERT_TRUE(inventory);
    EXPECT_EQ(inventory->backendState, u"Unknown"_s);
    const QList<ListedMachine> machines =
        MachineList::make(*inventory, kAliases, {}, MachineMetrics{12.5, 40, 70}, kHost);
    ASSERT_EQ(machines.size(), 1);
    const ListedMachine& local = machines.first();
    EXPECT_EQ(local.id, u"local-mac"_s);
    EXPECT_EQ(local.name, kHost);
    EXPECT_EQ(local.os, u"linux"_s);
    EXPECT_EQ(local.address, u"This computer"_s);
    EXPECT_TRUE(local.isLocal);
    EXPECT_TRUE(local.online);
    EXPECT_EQ(local.cpuPercent, 12.5);
    EXPECT_EQ(local.memoryPercent, 40);
    EXPECT_EQ(local.temperature, std::nullopt);  // the reading's temperature is ignored
    EXPECT_EQ(local.detail, u"Local readings · Tailscale disconnected"_s);
    EXPECT_EQ(local.sshDestination, std::nullopt);
}

TEST(MachineList, ARunningReportNamesMatchesAndSortsEveryPeer) {
    const QList<ListedMachine> machines =
        MachineList::make(fixture("tailscale_running.json"), kAliases, {}, {}, kHost);
    // A Linux peer with an SSH destination can be asked for readings, so it is shown as fetching;
    // other online peers show reachability only.
    const QString fetching = u"Online · fetching CPU & memory"_s;
    const QString reachable = u"Online in Tailscale · reachability only"_s;
    // The order is this computer, then online peers by name, then offline ones by name, both
    // ignoring case: Box, fd7a…, gamma, Mini, phone, workbench-1, then alpha, nas, Pi. A name
    // taken from an alias gets a capital first letter, as "pi" becomes "Pi".
    const QList<Row> expected{
        {u"local-mac"_s, u"workbench"_s, u"linux"_s, u"100.64.0.1"_s, true, u"Local CPU & memory"_s, std::nullopt},
        // IPv4 chosen over the IPv6 address listed first; matched to "box" by DNS name.
        {u"tailscale:n1"_s, u"Box"_s, u"linux"_s, u"100.64.0.2"_s, true, fetching, u"box"_s},
        // No addresses but IPv6, no names: named by its address.
        {u"tailscale:n8"_s, u"fd7a:115c:a1e0::9"_s, u"linux"_s, u"fd7a:115c:a1e0::9"_s, true, reachable, std::nullopt},
        {u"tailscale:n10"_s, u"gamma"_s, u"linux"_s, u"100.64.0.11"_s, true, reachable, std::nullopt},
        // An alias of a macOS peer only names it.
        {u"tailscale:n2"_s, u"Mini"_s, u"macOS"_s, u"100.64.0.3"_s, true, reachable, std::nullopt},
        // "localhost" and an empty ID.
        {u"tailscale:100.64.0.6"_s, u"phone"_s, u"android"_s, u"100.64.0.6"_s, true, reachable, std::nullopt},
        // Repeats this computer's host name: named from its DNS name's first label.
        {u"tailscale:n6"_s, u"workbench-1"_s, u"windows"_s, u"100.64.0.7"_s, true, reachable, std::nullopt},
        {u"tailscale:n9"_s, u"alpha"_s, u"linux"_s, u"100.64.0.10"_s, false, u"Offline in Tailscale"_s, std::nullopt},
        {u"tailscale:n3"_s, u"nas"_s, u"linux"_s, u"100.64.0.4"_s, false, u"Tailscale key expired"_s, std::nullopt},
        // OS "Linux" counts as Linux; offline keeps its destination.
        {u"tailscale:n4"_s, u"Pi"_s, u"Linux"_s, u"100.64.0.5"_s, false, u"Offline in Tailscale"_s, u"pi"_s},
    };
    EXPECT_EQ(rows(machines), expected);
    EXPECT_EQ(machines.size(), 10);  // "ghost" has no address and no entry
}

TEST(MachineList, WithTheTailnetDownEveryPeerIsOfflineAndDisconnected) {
    TailnetInventory inventory = fixture("tailscale_running.json");
    // Only the state changes, so whatever differs from the running list comes from it alone. Peers
    // marked online in the report must still come out offline.
    inventory.backendState = u"Stopped"_s;
    const QList<ListedMachine> machines = MachineList::make(inventory, kAliases, {}, {}, kHost);
    ASSERT_EQ(machines.size(), 10);
    EXPECT_EQ(machines.first().detail, u"Local readings · Tailscale disconnected"_s);
    QStringList names;
    for (const ListedMachine& m : machines.mid(1)) {
        EXPECT_FALSE(m.online);
        EXPECT_EQ(m.detail, u"Tailscale disconnected"_s);
        names.append(m.name);
    }
    // Initials of either case interleave.
    EXPECT_EQ(names, (QStringList{u"alpha"_s, u"Box"_s, u"fd7a:115c:a1e0::9"_s, u"gamma"_s, u"Mini"_s, u"nas"_s,
                                  u"phone"_s, u"Pi"_s, u"workbench-1"_s}));
    // With every peer offline there is a single group by name: index 0 is this computer, 1 is
    // alpha and 2 is Box. Being offline does not cost it its destination.
    EXPECT_EQ(machines.at(2).sshDestination, u"box"_s);
}

TEST(MachineList, OverridesChooseTheAliasByChosenAddress) {
    const TailnetInventory inventory = fixture("tailscale_running.json");
    struct Case {
        const char* name;
        QHash<QString, QString> overrides;
        QString id;
        QString expectedName;
        std::optional<QString> expectedSsh;
    };
    const QList<Case> cases{
        {"override wins over nothing", {{u"100.64.0.11"_s, u"pi"_s}}, u"tailscale:n10"_s, u"Pi"_s, u"pi"_s},
        {"override wins over a host-name match", {{u"100.64.0.2"_s, u"pi"_s}}, u"tailscale:n1"_s, u"Pi"_s, u"pi"_s},
        {"a missing alias falls back", {{u"100.64.0.2"_s, u"nosuch"_s}}, u"tailscale:n1"_s, u"Box"_s, u"box"_s},
        {"keyed by an IPv6 address: no effect", {{u"fd7a:115c:a1e0::2"_s, u"pi"_s}}, u"tailscale:n1"_s, u"Box"_s,
         u"box"_s},
        {"alias names are exact", {{u"100.64.0.11"_s, u"PI"_s}}, u"tailscale:n10"_s, u"gamma"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<ListedMachine> machines = MachineList::make(inventory, kAliases, c.overrides, {}, kHost);
        // An override can change the name and with it the sorted position, so the entry is looked
        // up by its id. The check that follows must come before the iterator is used.
        const auto found = std::ranges::find(machines, c.id, &ListedMachine::id);
        ASSERT_NE(found, machines.end());
        EXPECT_EQ(found->name, c.expectedName);
        EXPECT_EQ(found->sshDestination, c.expectedSsh);
    }
}

TEST(MachineList, ThisComputerTakesTheSelfNodeWhereItHasOne) {
    struct Case {
        const char* name;
        QByteArray report;
        QString expectedName;
        QString expectedAddress;
    };
    // Unlike a peer, this computer keeps its first address even if an IPv4 one follows. Each
    // missing part has its own fallback: the passed host name for an empty name, "This computer"
    // for no address.
    const QList<Case> cases{
        {"IPv6 first stays first", R"({"BackendState":"Running","Self":{"HostName":"me","TailscaleIPs":["fd7a::1","100.64.0.1"]}})",
         u"me"_s, u"fd7a::1"_s},
        {"empty host name", R"({"BackendState":"Running","Self":{"HostName":"","TailscaleIPs":["100.64.0.1"]}})", kHost,
         u"100.64.0.1"_s},
        {"no addresses", R"({"BackendState":"Running","Self":{"HostName":"me"}})", u"me"_s, u"This computer"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto inventory = TailnetInventory::decode(c.report);
        ASSERT_TRUE(inventory);
        // Copied by value, because the list it comes from is a temporary that ends with this
        // statement.
        const ListedMachine local = MachineList::make(*inventory, {}, {}, {}, kHost).first();
        EXPECT_EQ(local.name, c.expectedName);
        EXPECT_EQ(local.address, c.expectedAddress);
        EXPECT_EQ(local.detail, u"Local CPU & memory"_s);
    }
}

TEST(MachineList, TwoPeersWithOneHostNameAreNamedFromTheirDnsNames) {
    // "Box" and "box" count as the same name, so both peers take the first label of their DNS
    // names. "LocalHost" says nothing about a machine in any case, and with an empty DNS name the
    // address is what remains.
    const auto inventory = TailnetInventory::decode(R"({"BackendState":"Running","Peer":{
        "a":{"ID":"a","HostName":"Box","DNSName":"box-a.ts.net.","TailscaleIPs":["100.1.1.1"],"Online":true},
        "b":{"ID":"b","HostName":"box","DNSName":"box-b.ts.net.","TailscaleIPs":["100.1.1.2"],"Online":true},
        "c":{"ID":"c","HostName":"LocalHost","DNSName":"","TailscaleIPs":["100.1.1.3"],"Online":true}}})");
    ASSERT_TRUE(inventory);
    QStringList names;
    // mid returns a list of its own, which the loop keeps alive after the one from make is gone.
    for (const ListedMachine& m : MachineList::make(*inventory, {}, {}, {}, kHost).mid(1))
        names.append(m.name);
    EXPECT_EQ(names, (QStringList{u"100.1.1.3"_s, u"box-a"_s, u"box-b"_s}));
}

TEST(MachineList, FailedReportKeepsPeersOfflineInOrderWithoutReadings) {
    // Starts online with readings, so that the checks below prove these are cleared and not merely
    // never set.
    ListedMachine box;
    box.id = u"tailscale:n1"_s;
    box.name = u"Box"_s;
    box.os = u"linux"_s;
    box.address = u"100.64.0.2"_s;
    box.online = true;
    box.cpuPercent = 50;
    box.temperature = 60;
    box.sshDestination = u"box"_s;
    ListedMachine zed = box;
    zed.id = u"tailscale:n2"_s;
    zed.name = u"Zed"_s;
    zed.sshDestination.reset();
    // Zed stands before Box on purpose: sorting again would swap them, and the check on index 1
    // would fail.
    const QList<ListedMachine> previous{ListedMachine::seed(kHost), zed, box};

    // The peers lose their readings, but this computer still takes the fresh ones, 5 and 6; the
    // temperature of 7 is dropped.
    const QList<ListedMachine> machines = MachineList::withoutTailnet(previous, MachineMetrics{5, 6, 7}, kHost);
    ASSERT_EQ(machines.size(), 3);
    EXPECT_EQ(machines.at(0).detail, u"Local readings · Tailscale unavailable"_s);
    EXPECT_EQ(machines.at(0).cpuPercent, 5);
    EXPECT_EQ(machines.at(0).temperature, std::nullopt);
    EXPECT_EQ(machines.at(1).name, u"Zed"_s);  // not sorted again
    EXPECT_EQ(machines.at(2).sshDestination, u"box"_s);
    for (const ListedMachine& m : machines.mid(1)) {
        EXPECT_FALSE(m.online);
        EXPECT_EQ(m.cpuPercent, std::nullopt);
        EXPECT_EQ(m.temperature, std::nullopt);
        EXPECT_EQ(m.detail, u"Tailscale status unavailable"_s);
    }
}

TEST(MachineList, AReadingReplacesValuesAndDetail) {
    ListedMachine box;
    box.id = u"tailscale:n1"_s;
    box.online = true;
    box.sshDestination = u"box"_s;
    // An old value that must not survive: a reading replaces it with 12.5, and a failed reading
    // clears it.
    box.cpuPercent = 99;
    const ListedMachine read = MachineList::withReading(box, MachineMetrics{12.5, 61, std::nullopt});
    EXPECT_EQ(read.detail, u"CPU & memory via box"_s);
    EXPECT_EQ(read.cpuPercent, 12.5);
    EXPECT_EQ(read.memoryPercent, 61);
    // A reading without values is still a successful one, unlike the nullopt passed next.
    EXPECT_EQ(MachineList::withReading(box, MachineMetrics{}).detail, u"CPU & memory via box"_s);
    const ListedMachine failed = MachineList::withReading(box, std::nullopt);
    EXPECT_EQ(failed.detail, u"Online in Tailscale · SSH readings unavailable"_s);
    EXPECT_EQ(failed.cpuPercent, std::nullopt);
    // Reachability comes from Tailscale, so a failed SSH reading does not put the machine offline.
    EXPECT_TRUE(failed.online);
}

TEST(MachineList, OverridesAreAnObjectOfTextsOrNothing) {
    EXPECT_EQ(MachineList::overridesFromJson(R"({"100.64.0.2":"box"})"),
              (QHash<QString, QString>{{u"100.64.0.2"_s, u"box"_s}}));
    // One wrong value voids the whole object: in the first row even the proper entry for "a" is
    // dropped. Broken JSON and empty input end the same way, without an error to handle.
    for (const QByteArray& bad : {QByteArray(R"({"a":"box","b":1})"), QByteArray(R"(["box"])"), QByteArray("{"),
                                 QByteArray()})
        EXPECT_TRUE(MachineList::overridesFromJson(bad).isEmpty()) << bad.constData();
}

TEST(MachineRecords, DecodingIsStrictAboutTypesAndLenientAboutNulls) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool decodes;
    };
    // A wrong type in a single peer refuses the whole report, while null counts as an absent
    // member and takes the default.
    const QList<Case> reports{
        {"empty object", "{}", true},
        {"nulls take defaults", R"({"BackendState":null,"Self":null,"Peer":null})", true},
        {"Online as text", R"({"Peer":{"a":{"Online":"yes"}}})", false},
        {"addresses as one text", R"({"Peer":{"a":{"TailscaleIPs":"100.1.1.1"}}})", false},
        {"Peer as an array", R"({"Peer":[]})", false},
        {"not an object", "[]", false},
        {"not JSON", "status: ok", false},
    };
    for (const Case& c : reports) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TailnetInventory::decode(c.bytes).has_value(), c.decodes);
    }
    const auto node = TailnetInventory::decode(R"({"Peer":{"a":{"Online":null}}})");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->peers.first(), TailnetNode{});  // OS "Unknown", offline, not expired, no addresses

    // Members may be missing or unknown, but a number written as text is refused, not converted.
    // Empty input is not JSON and fails, unlike an empty object.
    const QList<Case> readings{
        {"numbers", R"({"cpuPercent":12.5,"memoryPercent":61})", true},
        {"empty object", "{}", true},
        {"extra member", R"({"machine":"box","temperature":null})", true},
        {"cpuPercent as text", R"({"cpuPercent":"12.5"})", false},
        {"nothing", "", false},
        {"a list", "[1]", false},
    };
    for (const Case& c : readings) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MachineMetrics::decode(c.bytes).has_value(), c.decodes);
    }
    EXPECT_EQ(MachineMetrics::decode(R"({"cpuPercent":12.5,"memoryPercent":61})").value(),
              (MachineMetrics{12.5, 61, std::nullopt}));
}

}  // namespace
}  // namespace quillmoor
