#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>

#include "app/sources/live_sources.h"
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
        defaults.setValue(QStringLiteral("demoMode"), *demo);
    if (thisMac)
        defaults.setValue(QStringLiteral("watchThisMac"), *thisMac);
    if (!destination.isEmpty())
        defaults.setValue(QStringLiteral("sshDestination"), destination);
    defaults.sync();
}

class StoreSourcesTest : public ::testing::Test {
protected:
    // No interpreter is ever found: nothing runs, and This Mac reports its problem.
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
        {std::nullopt, QString(), true},  // a first launch starts live, with This Mac on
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
        LiveSources::Event event;
        event.kind = LiveSources::Event::Kind::received;
        event.source = LiveSources::thisMacKey();
        event.snapshot = sampleSnapshot(m_clock.now, 1);
        store.live().report(event, m_clock.now);
        ASSERT_FALSE(store.live().localProblem().has_value());
        ASSERT_FALSE(store.lastError().has_value());
        EXPECT_FALSE(store.inbox(m_clock.now).isEmpty());
        EXPECT_FALSE(store.watchingFirstRun(m_clock.now));
        store.stop();
    }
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
    EXPECT_FALSE(m_clock.steps.contains(QStringLiteral("start:stopLive")));
    store.setThisMac(false);
    EXPECT_TRUE(m_clock.steps.contains(QStringLiteral("start:stopLive")));
    EXPECT_EQ(Preferences().boolean(QStringLiteral("watchThisMac")), false);
    EXPECT_EQ(store.lastError(), QStringLiteral("Turn on This Mac or add an SSH machine in Settings."));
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
    LiveSources::Event event;
    event.kind = LiveSources::Event::Kind::received;
    event.source = LiveSources::thisMacKey();
    event.snapshot = snapshot;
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

}  // namespace
