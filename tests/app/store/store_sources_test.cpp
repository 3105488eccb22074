#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtTest/QTest>

#include "app/store/approvals/approval_center.h"
#include "app/controllers/sources/live_sources.h"
#include "app/store/quillmoor_store.h"
#include "core/foundation/json.h"
#include "core/foundation/preferences.h"
#include "core/sessions/usage_limits.h"
#include "store_test_support.h"
#include "support/temp_home.h"

using namespace quillmoor;
using namespace quillmoor::testing;

namespace {

void storeChoices(std::optional<bool> demo, std::optional<bool> thisMac, const QString& destination = QString()) {
    Preferences defaults;
    if (demo)
        defaults.setValue("demoMode", *demo);
    if (thisMac)
        defaults.setValue("watchThisMac", *thisMac);
    if (!destination.isEmpty())
        defaults.setValue("sshDestination", destination);
    defaults.sync();
}

// A collector line from `source`, as the reader thread hands it on.
LiveSources::Event receivedLine(const QString& source, const Snapshot& snapshot) {
    LiveSources::Event event;
    event.kind = LiveSources::Event::Kind::received;
    event.source = source;
    event.snapshot = snapshot;
    return event;
}

class StoreSourcesTest : public ::testing::Test {
protected:
    // No interpreter is ever found: nothing runs, and This computer reports its problem.
    StoreEnvironment environment(std::optional<QString> collector = std::nullopt) {
        StoreEnvironment environment = m_clock.environment(std::move(collector));
        environment.sources.findPython = [] { return QtFuture::makeReadyFuture(std::optional<QString>()); };
        return environment;
    }
    QString collector() {
        const QString path = m_home.path() + QStringLiteral("/collector.py");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("print(1)\n");
        return path;
    }

    TempHome m_home;
    FakeClock m_clock;
};

TEST_F(StoreSourcesTest, TheDemoIsOfferedOnlyWithoutSessionsOrAMachine) {
    struct Case {
        std::optional<bool> demo;
        QString destination;
        bool offered;
    };
    const QList<Case> cases{
        {false, QString(), true},
        {std::nullopt, QString(), true},  // a first launch starts live, with This computer on
        {true, QString(), false},
        {false, QStringLiteral("me@box"), false},
        {false, QStringLiteral("-oProxyCommand=x"), true},
    };
    for (const Case& c : cases) {
        storeChoices(c.demo, std::nullopt, c.destination);
        QuillmoorStore store(false, environment());
        EXPECT_EQ(store.offersDemo(), c.offered) << c.destination.toStdString();
    }
}

TEST_F(StoreSourcesTest, WatchingFirstRunEndsWithAProblemAnErrorOrASession) {
    storeChoices(false, true);
    {
        QuillmoorStore store(false, environment());
        settle(store);
        EXPECT_TRUE(store.watchingFirstRun(m_clock.now));
        store.live().setThisMac(false);
        EXPECT_FALSE(store.watchingFirstRun(m_clock.now));
        store.live().setThisMac(true);

        // Started without a collector: the store's own error.
        store.start();
        EXPECT_TRUE(store.lastError().has_value());
        EXPECT_FALSE(store.watchingFirstRun(m_clock.now));
        store.stop();
    }
    {
        // No interpreter: this machine's problem.
        QuillmoorStore store(false, environment(collector()));
        settle(store);
        store.start();
        for (int i = 0; i < 50 && !store.live().localProblem(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(store.live().localProblem().has_value());
        EXPECT_EQ(store.lastError(), store.live().localProblem());
        EXPECT_FALSE(store.watchingFirstRun(m_clock.now));
        store.stop();
    }
    {
        // A session in the inbox.
        QuillmoorStore store(false, environment(collector()));
        settle(store);
        store.start();
        LiveSources::Event event = receivedLine(LiveSources::thisMacKey(), sampleSnapshot(m_clock.now, 1));
        store.live().report(event, m_clock.now);
        ASSERT_FALSE(store.live().localProblem().has_value());
        ASSERT_FALSE(store.lastError().has_value());
        EXPECT_FALSE(store.inbox(m_clock.now).isEmpty());
        EXPECT_FALSE(store.watchingFirstRun(m_clock.now));
        store.stop();
    }
}

// The welcome's sample switch on and then off (the store calls it makes), then a restart
// with no sessions on disk yet: this computer is still watched, so a new agent shows up.
TEST_F(StoreSourcesTest, LeavingTheDemoKeepsThisComputerWatchedAfterARestart) {
    storeChoices(std::nullopt, std::nullopt);
    {
        QuillmoorStore store(false, environment());
        settle(store);
        ASSERT_TRUE(store.live().thisMac());
        store.setDemoMode(true);
        store.start();
        store.leaveDemo();
        EXPECT_FALSE(store.demoMode());
        EXPECT_TRUE(store.live().thisMac());
        store.stop();
    }
    QuillmoorStore restarted(false, environment());
    settle(restarted);
    EXPECT_FALSE(restarted.demoMode());
    EXPECT_TRUE(restarted.live().thisMac());
    EXPECT_TRUE(restarted.offersDemo());
    EXPECT_TRUE(restarted.watchingFirstRun(m_clock.now));

    // Switched off by the user, it stays off across the demo and a restart.
    restarted.setThisMac(false);
    restarted.setDemoMode(true);
    restarted.leaveDemo();
    QuillmoorStore again(false, environment());
    settle(again);
    EXPECT_FALSE(again.live().thisMac());
}

TEST_F(StoreSourcesTest, TheThisMacSwitchIsStoredAndRestartsARunningStore) {
    storeChoices(false, false);
    QuillmoorStore store(false, environment(collector()));
    settle(store);
    store.setThisMac(true);
    EXPECT_EQ(Preferences().boolean(QStringLiteral("watchThisMac")), true);
    EXPECT_FALSE(store.running());

    store.start();
    ASSERT_TRUE(store.running());
    m_clock.steps.clear();
    store.setThisMac(true);  // unchanged: no restart
    EXPECT_FALSE(m_clock.steps.contains(QStringLiteral("start:begin")));
    store.setThisMac(false);
    EXPECT_TRUE(m_clock.steps.contains(QStringLiteral("start:begin")));
    EXPECT_EQ(Preferences().boolean(QStringLiteral("watchThisMac")), false);
    EXPECT_EQ(store.lastError(), QStringLiteral("Turn on This computer or add an SSH machine in Settings."));
    store.stop();
}

TEST_F(StoreSourcesTest, APlanUsageCrossingBecomesOneNotice) {
    storeChoices(false, true);
    QuillmoorStore store(false, environment(collector()));
    settle(store);
    store.start();
    Snapshot snapshot = sampleSnapshot(m_clock.now, 0);
    auto limits = json::decode<UsageLimits>(
        QStringLiteral(R"({"claude":{"five_hour":{"used_percent":92,"resets_at":%1}}})").arg(qint64(m_clock.now + 41 * 60)).toUtf8(),
        json::KeyStyle::SnakeCase);
    ASSERT_TRUE(limits.has_value());
    snapshot.limits = *limits;
    LiveSources::Event event = receivedLine(LiveSources::thisMacKey(), snapshot);
    store.live().report(event, m_clock.now);
    store.live().report(event, m_clock.now + 2);
    QList<QuillmoorEvent> usage;
    for (const QuillmoorEvent& arrived : m_clock.arrived())
        if (arrived.id.startsWith(QStringLiteral("usage:")))
            usage.append(arrived);
    ASSERT_EQ(usage.size(), 1);
    EXPECT_EQ(usage.first().title, QStringLiteral("Claude at 92% of its 5-hour limit"));
    EXPECT_EQ(usage.first().detail, QStringLiteral("Resets in 41m"));
    store.stop();
}

TEST_F(StoreSourcesTest, SourceChangesReachTheStoresObservers) {
    storeChoices(false, true);
    QuillmoorStore store(false, environment());
    int changes = 0;
    QObject::connect(&store, &QuillmoorStore::changed, [&changes] { ++changes; });
    store.live().setThisMac(false);
    EXPECT_GE(changes, 1);
}

// A line that waited on the reader thread counts from when it arrived, not from when it
// was handed on: the source is live and the store online until six seconds after that.
TEST_F(StoreSourcesTest, ALineThatWaitedCountsFromWhenItArrived) {
    QuillmoorStore store(false, environment(collector()));
    settle(store);
    store.start();
    LiveSources::Event event = receivedLine(LiveSources::thisMacKey(), sampleSnapshot(m_clock.now, 0));
    event.arrivedAt = m_clock.now - 4;
    store.live().report(event, m_clock.now);
    EXPECT_EQ(store.lastReceived(), m_clock.now - 4);
    EXPECT_EQ(store.live().freshness().lastReceived(LiveSources::thisMacKey()), m_clock.now - 4);
    EXPECT_TRUE(store.online(m_clock.now + 1.5));
    EXPECT_FALSE(store.online(m_clock.now + 2));
    EXPECT_FALSE(store.live().freshness().isLive(LiveSources::thisMacKey(), m_clock.now + 2));
    store.stop();
}

// Lines that waited come a few at once: each one's readings go into the history, and the
// newest decides what time decides, as when they came one by one.
TEST_F(StoreSourcesTest, LinesThatCameTogetherEachLeaveTheirReadingsInTheHistory) {
    QuillmoorStore store(false, environment(collector()));
    settle(store);
    store.start();
    Snapshot line = sampleSnapshot(m_clock.now, 1);
    line.system.cpuPercent = 10;
    LiveSources::Event event = receivedLine(LiveSources::thisMacKey(), line);
    store.live().report(event, m_clock.now);
    const double first = m_clock.now;
    for (const double cpu : {20.0, 30.0}) {
        m_clock.now += 2;
        line.sampledAt = m_clock.now;
        line.system.cpuPercent = cpu;
        event.snapshot = line;
        event.arrivedAt = m_clock.now;
        event.followed = cpu == 20.0;
        store.live().report(event, m_clock.now + 1);
    }
    const auto source = store.activityHistory().sources().value(LiveSources::thisMacKey());
    QList<std::pair<double, double>> samples;
    for (const HistorySample& sample : source.samples)
        samples.append({sample.at, sample.cpu.value_or(-1)});
    EXPECT_EQ(samples, (QList<std::pair<double, double>>{{first, 10}, {first + 2, 20}, {first + 4, 30}}));
    ASSERT_TRUE(store.snapshot().has_value());
    EXPECT_EQ(store.snapshot()->system.cpuPercent, 30);
    EXPECT_EQ(store.lastReceived(), first + 4);
    store.stop();
}

// Lines that only bring new readings may wait on the reader thread while nothing shows
// them as they come: not while the panel is open, nor while the agent-state file is kept.
TEST_F(StoreSourcesTest, RepeatsWaitOnlyWhileNothingShowsTheReadingsAsTheyCome) {
    QuillmoorStore store(false, environment(collector()));
    settle(store);
    store.start();
    ASSERT_FALSE(store.expanded());
    EXPECT_TRUE(store.live().holdingRepeats());
    store.setExpanded(true);
    EXPECT_FALSE(store.live().holdingRepeats());
    store.setExpanded(false);
    EXPECT_TRUE(store.live().holdingRepeats());
    store.setMcpEnabled(true);
    EXPECT_FALSE(store.live().holdingRepeats());
    store.setMcpEnabled(false);
    EXPECT_TRUE(store.live().holdingRepeats());
    store.stop();
}

// A request waiting on the SSH machine is offered only while that machine's collector is
// live: up to 6 s after its last snapshot, as the inbox's own online state.
TEST_F(StoreSourcesTest, RemoteRequestsWaitOnlyWhileTheirSourceIsLive) {
    storeChoices(false, false, QStringLiteral("box"));
    StoreEnvironment env = environment(collector());
    env.sources.sshExecutable = QStringLiteral("/bin/false");
    QuillmoorStore store(false, env);
    settle(store);
    store.start();
    ASSERT_EQ(store.live().remote(), QStringLiteral("box"));

    const double sent = m_clock.now;
    Snapshot snapshot = sampleSnapshot(sent, 1);
    const QByteArray request =
        R"({"id":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","kind":"permission","agent":"claude","session_id":"t0",)"
        R"("project":"vantorel","tool_name":"Bash","summary":"npm test","created_at":)" +
        QByteArray::number(qint64(sent)) + R"(,"expires_at":)" + QByteArray::number(qint64(sent) + 300) +
        R"(,"can_always_allow":false,"detail":{"kind":"command","command":"npm test"}})";
    auto decoded = PendingApproval::decode(request);
    ASSERT_TRUE(decoded) << decoded.error().message.toStdString();
    snapshot.approvals = PendingApprovals{{*decoded}};
    LiveSources::Event event = receivedLine(QStringLiteral("box"), snapshot);
    store.live().report(event, sent);
    ASSERT_TRUE(store.hasRemoteApprovals());

    // An ssh stand-in that records the machine it was asked to reach.
    const QString ssh = m_home.path() + QStringLiteral("/ssh");
    {
        QFile script(ssh);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$HOME/ssh-args\"\ncat > /dev/null\n");
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ApprovalCenter::Environment centerEnvironment;
    centerEnvironment.ssh = ssh;
    centerEnvironment.resource = [](QStringView) { return std::optional<QByteArray>("print('helper')\n"); };
    ApprovalCenter center(Preferences::inMemory(), centerEnvironment);
    const QList<PendingApproval> waiting = center.waiting(store, sent + 5.9);
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_TRUE(center.waiting(store, sent + 6).isEmpty());
    EXPECT_TRUE(center.waiting(store, sent + 120).isEmpty());

    // Answered on the machine that reported it, even after the destination changed.
    store.setDestination(QStringLiteral("other"));
    center.decide(waiting.first(), ApprovalDecision::Choice::allow, std::nullopt, std::nullopt, store);
    EXPECT_TRUE(QTest::qWaitFor([&] { return center.sending().isEmpty(); }, 60'000));
    QFile args(m_home.path() + QStringLiteral("/ssh-args"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    const QList<QByteArray> words = args.readAll().split('\n');
    EXPECT_TRUE(words.contains("box"));
    EXPECT_FALSE(words.contains("other"));
    store.stop();
}

}  // namespace
