#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QScopeGuard>
#include <QtCore/QUrl>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QDateTime>
#include <QtCore/QProcess>
#include <QtCore/QUuid>

#include "app/controllers/machines/machines_monitor.h"
#include "app/controllers/signals/signals_monitor.h"
#include "app/controllers/signals/revenue_cat_monitor.h"
#include "app/controllers/music/now_playing_controller.h"
#include "app/controllers/flights/flights_controller.h"
#include "app/controllers/lifecycle/storage_health.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/shelf/shelf_controller.h"
#include "app/controllers/sources/live_sources.h"
#include "core/foundation/json.h"
#include "app/store/quillmoor_store.h"
#include "app/store/store_preferences.h"
#include "app/platform/qt_timer_source.h"
#include "core/foundation/kept_files.h"
#include "core/shelf/shelf_store.h"
#include "core/foundation/paths.h"
#include "core/foundation/preferences.h"
#include "mcp/mcp_server.h"
#include "store_test_support.h"
#include "support/fake_timers.h"
#include "support/hang_guard.h"
#include "support/odd_entries.h"
#include "support/qstring_print.h"
#include "support/small_disk.h"
#include "support/temp_home.h"

using namespace quillmoor;
using namespace quillmoor::testing;
namespace Keys = quillmoor::StorePreferences;

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject readState(const QuillmoorStore& store) {
    return QJsonDocument::fromJson(readAll(store.agentStatePath())).object();
}

// The MCP server's reply to one request line over the support folder `support`.
std::optional<QJsonObject> mcpReply(const QByteArray& request, const QString& support, double now) {
    mcp::server::McpServer server(support.toStdString());
    const auto reply = server.replyLine(request.toStdString(), now);
    if (!reply)
        return std::nullopt;
    return QJsonDocument::fromJson(QByteArray::fromStdString(*reply)).object();
}

// Live mode, neither demo nor This computer, unless a test changes it.
void storeLiveChoices(bool thisMac) {
    Preferences defaults;
    defaults.setValue("demoMode", false);
    defaults.setValue("watchThisMac", thisMac);
    defaults.sync();
}

class StoreTest : public ::testing::Test {
protected:
    TempHome m_home;
    FakeClock m_clock;
};

TEST_F(StoreTest, FirstLaunchDefaultsAndConstructionOrder) {
    QuillmoorStore store(false, m_clock.environment());
    EXPECT_TRUE(store.soundEnabled());
    EXPECT_EQ(store.soundTheme(), AlertSoundTheme::glass);
    EXPECT_EQ(store.soundVolume(), 0.25);
    EXPECT_FALSE(store.musicEnabled());
    EXPECT_FALSE(store.mcpEnabled());
    EXPECT_EQ(store.destination(), QString());
    EXPECT_EQ(store.inboxSeenAt(), m_clock.now);
    EXPECT_EQ(store.connection(), QStringLiteral("Demo"));
    EXPECT_FALSE(store.running());

    const QStringList expected{
        QStringLiteral("create:voice"),       QStringLiteral("create:music"),
        QStringLiteral("create:fleet"),       QStringLiteral("create:integrations"),
        QStringLiteral("create:revenue"),     QStringLiteral("create:notices"),
        QStringLiteral("create:persistence"), QStringLiteral("create:live"),
        QStringLiteral("create:screenRecording"), QStringLiteral("create:modules"),
        QStringLiteral("create:curtain"),     QStringLiteral("create:alertSoundGate"),
        QStringLiteral("load:activity"),      QStringLiteral("attach:dayPlanner"),
        QStringLiteral("observe:noticeConditions"), QStringLiteral("wire:musicPeek"),
        QStringLiteral("observe:flightsConditions"), QStringLiteral("constructed"),
    };
    EXPECT_EQ(m_clock.steps, expected);

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(paths::supportDirectory()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(store.historyLoading());
    settle(store);
    EXPECT_FALSE(store.historyLoading());
}

TEST_F(StoreTest, StoredSettingsAreReadAndMistypedOnesIgnored) {
    {
        Preferences defaults;
        defaults.setValue("soundTheme", QStringLiteral("Pixel"));
        defaults.setValue("soundVolume", QStringLiteral("loud"));
        defaults.setValue("musicEnabled", true);
        defaults.setValue("sshDestination", QStringLiteral("me@box"));
        SessionAlertModes modes;
        modes.entries.insert(QStringLiteral("old"), {SessionAlertMode::mute, m_clock.now - 8 * 86400});
        modes.entries.insert(QStringLiteral("recent"), {SessionAlertMode::watch, m_clock.now - 6 * 86400});
        defaults.setData("sessionAlertModes", json::toBytes(modes.toJson()));
        defaults.sync();
    }
    QuillmoorStore store(false, m_clock.environment());
    EXPECT_EQ(store.soundTheme(), AlertSoundTheme::glass);
    EXPECT_EQ(store.soundVolume(), 0.25);
    EXPECT_TRUE(store.musicEnabled());
    EXPECT_EQ(store.destination(), QStringLiteral("me@box"));
    EXPECT_FALSE(store.alertModes().entries.contains(QStringLiteral("old")));
    EXPECT_TRUE(store.alertModes().entries.contains(QStringLiteral("recent")));
}

TEST_F(StoreTest, SelfCheckInstanceStaysAwayFromTheUsersFiles) {
    {
        Preferences defaults;
        InboxClearances clearances;
        clearances.values.insert(QStringLiteral("t1"), m_clock.now);
        defaults.setData("inboxClearances", QJsonDocument(clearances.toJson().toObject()).toJson());
        defaults.sync();
    }
    QuillmoorStore store(true, m_clock.environment());
    EXPECT_FALSE(QFileInfo::exists(paths::supportDirectory()));
    EXPECT_FALSE(store.historyLoading());
    EXPECT_TRUE(store.clearances().values.contains(QStringLiteral("t1")));
    EXPECT_EQ(store.controllerDefaults().fileName(), paths::preferencesFile(QString::fromLatin1(Keys::kDiagnosticsDomain)));
    store.setSoundEnabled(false);
    EXPECT_FALSE(Preferences().contains(QStringLiteral("soundEnabled")));
}

TEST_F(StoreTest, DemoStartFeedsTheSampleWithoutNotices) {
    QuillmoorStore store(false, m_clock.environment());
    store.setDemoMode(true);
    settle(store);
    store.start();
    EXPECT_TRUE(store.running());
    EXPECT_EQ(store.connection(), QStringLiteral("Demo"));
    EXPECT_EQ(store.sourceName(), QStringLiteral("sample data"));
    EXPECT_EQ(store.sourceKey(), QStringLiteral("demo"));
    ASSERT_TRUE(store.snapshot().has_value());
    EXPECT_TRUE(store.online(m_clock.now + 1000));
    EXPECT_TRUE(m_clock.arrived().isEmpty());
    EXPECT_EQ(m_clock.count<NoticeArbiter::Input::Clear>(), 1);
    EXPECT_TRUE(store.modules().running());
    EXPECT_TRUE(store.signalsMonitor().running());
    EXPECT_FALSE(store.machinesMonitor().running());  // panel closed, agent tools off
    EXPECT_FALSE(store.pendingStatusBoundary());

    store.stop();
    EXPECT_FALSE(store.running());
    EXPECT_FALSE(store.modules().running());
    EXPECT_FALSE(store.signalsMonitor().running());
}

TEST_F(StoreTest, LiveWithoutAnySourceIsNotConnected) {
    storeLiveChoices(false);
    QuillmoorStore store(false, m_clock.environment());
    ASSERT_FALSE(store.demoMode());
    store.start();
    EXPECT_EQ(store.connection(), QStringLiteral("Not connected"));
    EXPECT_EQ(store.lastError(), QStringLiteral("Turn on This computer or add an SSH machine in Settings."));
    EXPECT_FALSE(store.live().running());
}

TEST_F(StoreTest, LiveWithThisMacButNoCollectorReportsTheMissingScript) {
    storeLiveChoices(true);
    QuillmoorStore store(false, m_clock.environment());
    EXPECT_EQ(store.sourceKey(), QStringLiteral("@this-mac"));
    EXPECT_EQ(store.sourceName(), QStringLiteral("This computer"));
    store.start();
    EXPECT_EQ(store.connection(), QStringLiteral("Not connected"));
    EXPECT_EQ(store.lastError(), QStringLiteral("The bundled collector is missing. Rebuild Quillmoor."));
}

class LiveStoreTest : public StoreTest {
protected:
    void SetUp() override {
        storeLiveChoices(true);
        m_collector = m_home.path() + QStringLiteral("/collector.py");
        QFile file(m_collector);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# comment\nprint(1)\n");
    }
    void deliver(QuillmoorStore& store, const Snapshot& snapshot) {
        LiveSources::Event event;
        event.kind = LiveSources::Event::Kind::received;
        event.snapshot = snapshot;
        event.source = LiveSources::thisMacKey();
        store.live().report(event, m_clock.now);
    }
    QString m_collector;
};

TEST_F(LiveStoreTest, ReceiveRunsItsStepsInOrder) {
    QuillmoorStore store(false, m_clock.environment(m_collector));
    settle(store);
    store.start();
    ASSERT_TRUE(store.live().running());
    m_clock.steps.clear();
    deliver(store, sampleSnapshot(m_clock.now));
    const QStringList expected{
        QStringLiteral("receive:snapshot"),      QStringLiteral("receive:ingest"),
        QStringLiteral("receive:notices"),       QStringLiteral("receive:approvals"),
        QStringLiteral("receive:statusBoundary"), QStringLiteral("receive:dismiss"),
        QStringLiteral("receive:saveActivity"),  QStringLiteral("receive:agentState"),
    };
    EXPECT_EQ(m_clock.steps, expected);
    EXPECT_EQ(store.lastReceived(), m_clock.now);
    EXPECT_EQ(store.statusClock(), m_clock.now);
    EXPECT_TRUE(store.online(m_clock.now + 5.9));
    EXPECT_FALSE(store.online(m_clock.now + 6.0));
    // The source stops being live 6 s later: that is the next boundary.
    EXPECT_EQ(store.pendingStatusBoundary(), m_clock.now + 6);
    store.stop();
}

TEST_F(LiveStoreTest, StatusBoundaryRecordsOneDisconnectionPerLostSource) {
    QuillmoorStore store(false, m_clock.environment(m_collector));
    settle(store);
    store.start();
    deliver(store, sampleSnapshot(m_clock.now));
    m_clock.now += 10;
    store.passStatusBoundary(m_clock.now);
    QList<QuillmoorEvent> disconnections;
    for (const QuillmoorEvent& event : m_clock.arrived()) {
        if (event.kind == QuillmoorEventKind::disconnected)
            disconnections.append(event);
    }
    ASSERT_EQ(disconnections.size(), 1);
    EXPECT_EQ(disconnections[0].title, QStringLiteral("Disconnected from This computer"));
    ASSERT_TRUE(disconnections[0].curtained.has_value());
    EXPECT_EQ(disconnections[0].curtained->pane, CurtainPane::connections);

    store.passStatusBoundary(m_clock.now + 1);
    qsizetype after = 0;
    for (const QuillmoorEvent& event : m_clock.arrived())
        after += event.kind == QuillmoorEventKind::disconnected;
    EXPECT_EQ(after, 1);

    const auto lost = store.lostLinks(m_clock.now);
    ASSERT_EQ(lost.size(), 1);
    EXPECT_EQ(lost[0].name, QStringLiteral("This computer"));
    EXPECT_EQ(lost[0].link.kind(), SourceFreshness::Link::Kind::notWatching);
    EXPECT_EQ(store.lostLinks(m_clock.now + 200)[0].link.kind(), SourceFreshness::Link::Kind::disconnected);
    store.stop();
}

// A machine whose SSH destination is "demo" is a live source like any other: its
// history is kept apart from the sample data's, and so is its disconnection.
TEST_F(LiveStoreTest, AMachineNamedDemoIsNotTheSampleData) {
    {
        Preferences defaults;
        defaults.setValue("watchThisMac", false);
        Keys::write(defaults, Keys::sshDestination, QStringLiteral("demo"));
        defaults.sync();
    }
    QuillmoorStore store(false, m_clock.environment(m_collector));
    settle(store);
    store.start();
    ASSERT_TRUE(store.live().running());
    EXPECT_EQ(store.sourceKey(), QStringLiteral("demo"));  // what agent-state.json names

    LiveSources::Event event;
    event.kind = LiveSources::Event::Kind::received;
    event.snapshot = sampleSnapshot(m_clock.now);
    event.source = QStringLiteral("demo");
    store.live().report(event, m_clock.now);

    const QString key = ActivityHistory::remoteSource(QStringLiteral("demo"));
    EXPECT_FALSE(store.activityHistory().sources().contains(ActivityHistory::demoSource()));
    ASSERT_TRUE(store.activityHistory().sources().contains(key));

    m_clock.now += 10;
    store.passStatusBoundary(m_clock.now);
    EXPECT_EQ(store.activityHistory().sources().value(key).connected, false);
    EXPECT_FALSE(store.activityHistory().sources().contains(ActivityHistory::demoSource()));
    store.stop();
}

TEST_F(StoreTest, DemoPassOnlyMovesTheClock) {
    QuillmoorStore store(false, m_clock.environment());
    store.setDemoMode(true);
    store.passStatusBoundary(m_clock.now + 3);
    EXPECT_EQ(store.statusClock(), m_clock.now + 3);
    EXPECT_FALSE(store.pendingStatusBoundary());
    EXPECT_EQ(m_clock.count<NoticeArbiter::Input::Arrive>(), 0);
}

TEST_F(LiveStoreTest, SnapshotsBufferedDuringTheLoadReachTheLoadedHistory) {
    ActivityHistory stored;
    stored.ingest(sampleSnapshot(m_clock.now - 3600), QStringLiteral("@this-mac"));
    QDir().mkpath(paths::supportDirectory());
    QFile file(paths::supportDirectory() + QStringLiteral("/activity.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(stored.encode());
    file.close();

    QuillmoorStore store(false, m_clock.environment(m_collector));
    store.start();
    QList<Snapshot> sent;
    for (int i = 0; i < 20; ++i) {
        m_clock.now += 2;
        sent.append(sampleSnapshot(m_clock.now, 1 + i % 3));
        deliver(store, sent.last());
    }
    ASSERT_TRUE(store.historyLoading());
    settle(store);
    ASSERT_FALSE(store.historyLoading());

    ActivityHistory expected = *ActivityHistory::decode(stored.encode());
    for (qsizetype i = 4; i < sent.size(); ++i)
        expected.ingest(sent[i], QStringLiteral("@this-mac"));
    EXPECT_EQ(store.activityHistory().encode(), expected.encode());
    store.stop();
}

TEST_F(LiveStoreTest, ActivityIsSavedAtOnceThenReadingsAtMostEveryMinute) {
    QuillmoorStore store(false, m_clock.environment(m_collector));
    const QString path = store.activityPath();
    settle(store);
    store.start();
    deliver(store, sampleSnapshot(m_clock.now));
    settle(store);
    ASSERT_TRUE(QFileInfo::exists(path));
    QFile::remove(path);

    m_clock.now += 10;
    deliver(store, sampleSnapshot(m_clock.now, 3));
    settle(store);
    EXPECT_FALSE(QFileInfo::exists(path));

    m_clock.now += QuillmoorStore::kActivitySaveSpacing;
    deliver(store, sampleSnapshot(m_clock.now, 1));
    settle(store);
    EXPECT_TRUE(QFileInfo::exists(path));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    store.stop();
}

// A session that finished is on disk within about a second, not at the next save of the
// readings: a crash or a lost X connection right after it costs no more than that. Events
// that come closer together are written together, on the next pulse.
TEST_F(LiveStoreTest, ActivityThatBroughtEventsIsSavedWithinASecond) {
    QuillmoorStore store(false, m_clock.environment(m_collector));
    const QString path = store.activityPath();
    settle(store);
    store.start();
    deliver(store, sampleSnapshot(m_clock.now));
    store.waitForPersistence();
    const QByteArray first = readAll(path);
    ASSERT_FALSE(first.isEmpty());

    m_clock.now += 0.4;
    Snapshot finished = sampleSnapshot(m_clock.now);
    finished.codex.threads[0].status = QStringLiteral("completed");
    deliver(store, finished);
    ASSERT_EQ(store.activityHistory().events().size(), 1);
    ASSERT_NE(store.activityHistory().encode(), first);
    store.pulse();
    store.waitForPersistence();
    EXPECT_EQ(readAll(path), first) << "written again within the spacing";

    m_clock.now += 1;
    store.pulse();
    store.waitForPersistence();
    EXPECT_EQ(readAll(path), store.activityHistory().encode()) << "the finished session, a second later";

    // Readings alone wait for their own spacing.
    const QByteArray withEvent = readAll(path);
    m_clock.now += 2;
    deliver(store, sampleSnapshot(m_clock.now, 1));
    store.pulse();
    store.waitForPersistence();
    EXPECT_EQ(readAll(path), withEvent);
    store.stop();
}

// The activity file follows the rule of every file the app alone writes: an odd entry in
// its place (a dangling link included) is set aside unopened and the history is saved
// to a fresh regular file; what a link points to is never touched.
TEST_F(LiveStoreTest, AnOddEntryInPlaceOfTheActivityFileNeverStopsTheSaves) {
    const QString support = paths::supportDirectory();
    const QString path = support + QStringLiteral("/activity.json");
    const QString elsewhere = m_home.path() + QStringLiteral("/elsewhere.json");
    const QByteArray name = QFile::encodeName(path);
    QList<quillmoor::testing::OddEntry> cases = quillmoor::testing::oddEntries(path, elsewhere);
    cases.append({"dangling link", [name] { return ::symlink("/nonexistent/activity.json", name.constData()); },
                  S_IFLNK});
    for (const quillmoor::testing::OddEntry& c : cases) {
        SCOPED_TRACE(c.kind);
        QDir(support).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(support));
        {
            QFile other(elsewhere);
            ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
            other.write("theirs");
        }
        ASSERT_EQ(c.make(), 0);
        {
            const HangGuard guard("saving the activity");
            QuillmoorStore store(false, m_clock.environment(m_collector));
            settle(store);
            store.start();
            deliver(store, sampleSnapshot(m_clock.now));
            settle(store);
            store.stop();
            store.waitForPersistence();
        }
        struct stat info {};
        ASSERT_EQ(::lstat(name.constData(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_FALSE(readAll(path).isEmpty());
        struct stat aside {};
        ASSERT_EQ(::lstat(QFile::encodeName(support + QStringLiteral("/activity.unreadable.json")).constData(), &aside),
                  0);
        EXPECT_EQ(aside.st_mode & S_IFMT, c.type);
        EXPECT_EQ(readAll(elsewhere), QByteArray("theirs"));
    }
}

// A kept file whose save fails because the disk is full is said at once where the user
// looks, and what the user made stays in memory; once there is room the retry timer, and
// else the next change, writes it and the line goes. Per kept file the store owns.
TEST_F(LiveStoreTest, AKeptFileThatFailsToSaveOnAFullDiskIsSavedOnceThereIsRoom) {
    const QString support = paths::supportDirectory();
    const struct {
        const char* kept;
        QString file;
        std::function<void(QuillmoorStore&, int)> change;  // the user's n-th change
        std::function<std::string(QuillmoorStore&)> inMemory;  // as text, for a failure to show
        std::function<std::string()> onDisk;
    } cases[] = {
        {"the shelf", support + QStringLiteral("/Shelf/shelf.json"),
         [](QuillmoorStore& store, int n) {
             ShelfController& shelf = store.modules().shelf();
             const qsizetype before = shelf.shelf().count();
             shelf.ingest({ShelfDropPayload::fromLink(
                 QUrl(QStringLiteral("https://example.com/kept-%1").arg(n)))});
             QElapsedTimer waited;
             waited.start();
             while (shelf.shelf().count() == before && waited.elapsed() < 60000)
                 QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
         },
         [](QuillmoorStore& store) {
             QByteArray ids;
             for (const ShelfItem& item : store.modules().shelf().shelf().items)
                 ids += item.id.toByteArray() + ' ';
             return ids.toStdString();
         },
         [support] {
             QByteArray ids;
             for (const ShelfItem& item : ShelfStore(support + QStringLiteral("/Shelf")).load().shelf.items)
                 ids += item.id.toByteArray() + ' ';
             return ids.toStdString();
         }},
        {"the activity", support + QStringLiteral("/activity.json"),
         [this](QuillmoorStore& store, int n) {
             m_clock.now += 300;  // past the spacing of the activity's saves
             deliver(store, sampleSnapshot(m_clock.now, 1 + n % 3));
         },
         [](QuillmoorStore& store) { return store.activityHistory().encode().toStdString(); },
         [support] { return readAll(support + QStringLiteral("/activity.json")).toStdString(); }},
    };
    const auto restoreTimers = qScopeGuard([] {
        StorageHealth::shared().setTimerSource(std::make_shared<QtTimerSource>());
        KeptFiles::reset();
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kept);
        SmallDisk disk(support, 256 * 1024);
        if (!disk.mounted())
            GTEST_SKIP() << "mounting a small disk needs root";
        KeptFiles::reset();
        const auto retries = std::make_shared<FakeTimers>();
        StorageHealth::shared().setTimerSource(retries);
        const HangGuard guard("saving a kept file", std::chrono::minutes(3));
        QuillmoorStore store(false, m_clock.environment(m_collector));
        store.modules().setEnabled(QuillmoorModuleID::shelf, true);
        settle(store);
        store.start();
        {
            QElapsedTimer waited;
            waited.start();
            while (!store.modules().shelf().loaded() && waited.elapsed() < 60000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            ASSERT_TRUE(store.modules().shelf().loaded());
        }
        // The saves of both owners have ended and what they told has reached the line.
        const auto saved = [&store] {
            for (int i = 0; i < 3; ++i) {
                store.waitForPersistence();
                store.modules().shelf().waitForDiskWork(60000);
                QCoreApplication::processEvents();
            }
            return StorageHealth::shared().line();
        };
        const QString shown = u'~' + c.file.sliced(QDir::cleanPath(paths::home()).size());
        const QString full = shown + QStringLiteral(" isn’t saved: the disk is full");

        c.change(store, 0);
        EXPECT_EQ(saved(), std::nullopt);
        ASSERT_EQ(c.onDisk(), c.inMemory(store));

        disk.fill();
        const std::string before = c.inMemory(store);
        c.change(store, 1);
        EXPECT_EQ(saved(), full);
        const std::string unsaved = c.inMemory(store);
        EXPECT_NE(unsaved, before) << "the change is kept in memory";
        EXPECT_EQ(c.onDisk(), before);

        // Still full: the timer's retry fails and the line stays.
        retries->advance(StorageHealth::kFirstRetry);
        EXPECT_EQ(saved(), full);
        EXPECT_EQ(c.onDisk(), before);

        // Room again: the next retry, twice as late, writes what was only in memory.
        disk.drain();
        retries->advance(StorageHealth::kFirstRetry * 2);
        EXPECT_EQ(saved(), std::nullopt);
        EXPECT_EQ(c.onDisk(), unsaved);
        EXPECT_EQ(c.inMemory(store), unsaved);

        // And at the next change: a failure, then a change once there is room.
        disk.fill();
        c.change(store, 2);
        EXPECT_EQ(saved(), full);
        disk.drain();
        c.change(store, 3);
        EXPECT_EQ(saved(), std::nullopt);
        EXPECT_EQ(c.onDisk(), c.inMemory(store));
        store.stop();
        store.waitForPersistence();
        store.modules().shelf().waitForDiskWork(60000);
    }
}

TEST_F(LiveStoreTest, StopDuringTheLoadSavesNothing) {
    QuillmoorStore store(false, m_clock.environment(m_collector));
    store.start();
    deliver(store, sampleSnapshot(m_clock.now));
    store.stop();
    store.waitForPersistence();
    EXPECT_FALSE(QFileInfo::exists(store.activityPath()));
}

TEST_F(StoreTest, CorruptActivityIsSetAsideAndAFreshHistoryUsed) {
    QDir().mkpath(paths::supportDirectory());
    QFile file(paths::supportDirectory() + QStringLiteral("/activity.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{");
    file.close();
    QuillmoorStore store(false, m_clock.environment());
    settle(store);
    EXPECT_TRUE(QFileInfo::exists(paths::supportDirectory() + QStringLiteral("/activity.unreadable.json")));
    EXPECT_TRUE(store.activityHistory().events().isEmpty());
}

// What interrupted writes left behind goes when the store starts, before it writes: the
// owner-only writer's temporaries beside its files and a killed server's half-written
// cards, each only once a minute old (a younger one may be a write in progress).
TEST_F(StoreTest, LeftoversOfInterruptedWritesAreSweptAtStart) {
    m_clock.now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    const QString support = paths::supportDirectory();
    ASSERT_TRUE(QDir().mkpath(support + QStringLiteral("/inbox")));
    const auto leave = [&](const QString& name, double age) {
        QFile file(support + u'/' + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("partial");
        file.close();
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(qint64((m_clock.now - age) * 1000));
        EXPECT_TRUE(file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime));
    };
    const QString card = QStringLiteral("inbox/.") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                         QStringLiteral(".json.tmp");
    const QString youngCard = QStringLiteral("inbox/.") +
                              QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json.tmp");
    const struct {
        QString name;
        double age;
        bool removed;
    } cases[] = {
        {QStringLiteral("activity.json.tmp-1f3a"), 120, true},
        {QStringLiteral("agent-state.json.tmp-0b"), 61, true},
        {card, 90, true},
        {QStringLiteral("activity.json.tmp-77"), 10, false},
        {youngCard, 10, false},
        {QStringLiteral("notes.json.tmp-1f3a"), 120, false},
    };
    for (const auto& c : cases)
        leave(c.name, c.age);

    QuillmoorStore store(false, m_clock.environment());
    settle(store);
    for (const auto& c : cases)
        EXPECT_EQ(QFileInfo::exists(support + u'/' + c.name), !c.removed) << c.name.toStdString();
}

TEST_F(StoreTest, AgentStateFileFollowsTheAgentTools) {
    QuillmoorStore store(false, m_clock.environment());
    store.setDemoMode(true);
    settle(store);
    store.start();
    store.setMcpEnabled(true);  // writes at once, with the sample just received
    EXPECT_TRUE(store.pulseActive());
    settle(store);

    const QString path = store.agentStatePath();
    const QByteArray bytes = readAll(path);
    ASSERT_FALSE(bytes.isEmpty());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Sorted keys and compact: re-serializing gives the same bytes.
    EXPECT_EQ(QJsonDocument::fromJson(bytes).toJson(QJsonDocument::Compact), bytes);
    const QJsonObject state = readState(store);
    EXPECT_EQ(state.value(QStringLiteral("enabled")).toBool(), true);
    EXPECT_EQ(state.value(QStringLiteral("demo")).toBool(), true);
    EXPECT_EQ(state.value(QStringLiteral("source")).toString(), QStringLiteral("demo"));
    EXPECT_EQ(state.value(QStringLiteral("flights")).toObject().value(QStringLiteral("status")).toString(),
              QStringLiteral("disabled"));
    EXPECT_TRUE(state.contains(QStringLiteral("threads")));
    const double firstWrite = state.value(QStringLiteral("writtenAt")).toDouble();

    // A pulse a second later does not rewrite; one 5 s after the write does.
    m_clock.now += 1;
    store.pulse();
    settle(store);
    EXPECT_EQ(readState(store).value(QStringLiteral("writtenAt")).toDouble(), firstWrite);
    m_clock.now += 4;
    store.pulse();
    settle(store);
    EXPECT_EQ(readState(store).value(QStringLiteral("writtenAt")).toDouble(), m_clock.now);

    // Turning the tools on again writes at once.
    m_clock.now += 1;
    store.setMcpEnabled(true);
    settle(store);
    EXPECT_EQ(readState(store).value(QStringLiteral("writtenAt")).toDouble(), m_clock.now);

    store.setMcpEnabled(false);
    settle(store);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(store.pulseActive());

    store.setMcpEnabled(true);
    settle(store);
    EXPECT_TRUE(QFileInfo::exists(path));
    store.stop();
    settle(store);
    EXPECT_FALSE(QFileInfo::exists(path));
}

// A FIFO, a link or a folder put where the agent-state file goes is moved aside unopened,
// and the status tools answer from a fresh file; what a link points to is never written.
TEST_F(StoreTest, AnOddEntryInPlaceOfTheAgentStateFileIsSetAside) {
    const QString support = paths::supportDirectory();
    const QString path = support + QStringLiteral("/agent-state.json");
    const QString elsewhere = m_home.path() + QStringLiteral("/elsewhere.json");
    const QByteArray name = QFile::encodeName(path);
    for (const quillmoor::testing::OddEntry& c : quillmoor::testing::oddEntries(path, elsewhere)) {
        SCOPED_TRACE(c.kind);
        QDir(support).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(support));
        {
            QFile other(elsewhere);
            ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
            other.write("theirs");
        }
        ASSERT_EQ(c.make(), 0);
        {
            const HangGuard guard("writing the agent-state file");
            QuillmoorStore store(false, m_clock.environment());
            store.setDemoMode(true);
            store.setMcpEnabled(true);
            store.start();
            settle(store);
            struct stat info {};
            ASSERT_EQ(::lstat(name.constData(), &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode));
            EXPECT_EQ(info.st_mode & 0777, 0600u);
            const QByteArray request =
                R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_status","arguments":{}}})";
            const auto reply = mcpReply(request, support, m_clock.now + 1);
            ASSERT_TRUE(reply.has_value());
            EXPECT_FALSE(reply->value(QStringLiteral("result")).toObject().value(QStringLiteral("isError")).toBool());
            store.stop();
            settle(store);
        }
        struct stat aside {};
        ASSERT_EQ(::lstat(QFile::encodeName(support + QStringLiteral("/agent-state.unreadable.json")).constData(), &aside),
                  0);
        EXPECT_EQ(aside.st_mode & S_IFMT, c.type);
        EXPECT_EQ(readAll(elsewhere), QByteArray("theirs"));
    }
}

TEST_F(StoreTest, StatusToolsAnswerFromTheWrittenFile) {
    QuillmoorStore store(false, m_clock.environment());
    store.setDemoMode(true);
    store.setMcpEnabled(true);
    store.start();
    settle(store);
    const QByteArray request = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_status","arguments":{}}})";
    const auto reply = mcpReply(request, paths::supportDirectory(), m_clock.now + 1);
    ASSERT_TRUE(reply.has_value());
    const QJsonObject result = reply->value(QStringLiteral("result")).toObject();
    EXPECT_FALSE(result.value(QStringLiteral("isError")).toBool());
    const QString text = result.value(QStringLiteral("content")).toArray().at(0).toObject().value(QStringLiteral("text")).toString();
    const QJsonObject status = QJsonDocument::fromJson(text.toUtf8()).object();
    EXPECT_EQ(status.value(QStringLiteral("source")).toString(), QStringLiteral("demo"));
    EXPECT_EQ(status.value(QStringLiteral("connection")).toString(), QStringLiteral("Demo"));
    EXPECT_FALSE(status.contains(QStringLiteral("threads")));
    store.stop();
}

TEST_F(StoreTest, PulseConsumesCardsAndAnnouncesThem) {
    QuillmoorStore store(false, m_clock.environment());
    store.setDemoMode(true);
    store.setMcpEnabled(true);
    store.start();
    settle(store);
    QDir().mkpath(store.cardFolder());
    for (int i = 0; i < 25; ++i) {
        QFile file(store.cardFolder() + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("createdAt"), m_clock.now},
                                             {QStringLiteral("title"), QStringLiteral("Card %1").arg(i)},
                                             {QStringLiteral("detail"), QString()}})
                       .toJson());
    }
    store.pulse();
    EXPECT_TRUE(store.consumingCards());
    store.pulse();  // a read is in flight: no second one
    settle(store);
    EXPECT_FALSE(store.consumingCards());
    EXPECT_EQ(m_clock.arrived().size(), 20);
    // The store's own pulse, a second on, reads the rest.
    m_clock.timers->advance(1.0);
    settle(store);
    EXPECT_EQ(m_clock.arrived().size(), 25);
    store.stop();
}

TEST_F(StoreTest, InboxDecisionsAreSavedAsTheyChange) {
    QuillmoorStore store(false, m_clock.environment());
    store.markInboxSeen();
    EXPECT_EQ(store.inboxSeenAt(), m_clock.now);
    EXPECT_FALSE(Preferences().contains(QStringLiteral("inboxSeenAt")));
    m_clock.now += 2;
    store.markInboxSeen();
    EXPECT_EQ(Preferences().number(QStringLiteral("inboxSeenAt")), m_clock.now);
    m_clock.now += 0.5;
    store.markInboxSeen();
    EXPECT_EQ(store.inboxSeenAt(), m_clock.now - 0.5);

    store.clearThread(QStringLiteral("t1"));
    EXPECT_EQ(store.clearances().values.value(QStringLiteral("t1")), m_clock.now);
    EXPECT_TRUE(Preferences().data(QStringLiteral("inboxClearances")).has_value());

    store.setAlertMode(SessionAlertMode::watch, QStringLiteral("t1"));
    store.setAlertMode(SessionAlertMode::mute, QString(129, u'x'));
    store.setAlertMode(SessionAlertMode::mute, QString());
    EXPECT_EQ(store.alertModes().entries.size(), 1);
    const auto saved = json::decode<SessionAlertModes>(*Preferences().data(QStringLiteral("sessionAlertModes")), json::KeyStyle::Exact);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(*saved, store.alertModes());
}

TEST_F(StoreTest, SettingsStoreOnEveryAssignmentAndActOnChange) {
    QuillmoorStore store(false, m_clock.environment());
    int changes = 0;
    QObject::connect(&store, &QuillmoorStore::changed, [&changes] { ++changes; });

    store.setDestination(QStringLiteral("me@box"));
    const QUuid intent = store.navigationIntent();
    store.setDestination(QStringLiteral("me@box"));
    EXPECT_EQ(store.navigationIntent(), intent);  // same value: no navigation reset
    EXPECT_EQ(Preferences().string(QStringLiteral("sshDestination")), QStringLiteral("me@box"));

    changes = 0;
    store.setSoundTheme(AlertSoundTheme::pixel);
    store.setSoundTheme(AlertSoundTheme::pixel);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Preferences().string(QStringLiteral("soundTheme")), QStringLiteral("pixel"));

    store.setSoundVolume(0.5);
    store.setSoundEnabled(false);
    QuillmoorStore reread(false, m_clock.environment());
    EXPECT_EQ(reread.soundTheme(), AlertSoundTheme::pixel);
    EXPECT_EQ(reread.soundVolume(), 0.5);
    EXPECT_FALSE(reread.soundEnabled());
    settle(store);
    settle(reread);
}

TEST_F(StoreTest, AgentToolsDriveFlightsDemandAndMachinesSampling) {
    QuillmoorStore store(false, m_clock.environment());
    store.setDemoMode(true);
    store.start();
    EXPECT_FALSE(store.machinesMonitor().running());
    store.setMcpEnabled(true);
    EXPECT_TRUE(store.modules().flights().mcp());
    EXPECT_TRUE(store.machinesMonitor().running());
    store.setMcpEnabled(false);
    EXPECT_FALSE(store.machinesMonitor().running());
    store.setExpanded(true);
    EXPECT_TRUE(store.machinesMonitor().running());
    store.stop();
    settle(store);
}

TEST_F(StoreTest, AChangedMachineListIsAChangeOfTheStore) {
    QuillmoorStore store(false, m_clock.environment());
    QSignalSpy changed(&store, &QuillmoorStore::changed);
    Q_EMIT store.machinesMonitor().machinesChanged();
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(store.machines().size(), 1);  // this computer until the first update
    EXPECT_TRUE(store.machines().first().isLocal);
}

TEST_F(StoreTest, ClaudeLinksAreRememberedOnlyWhenFollowable) {
    EXPECT_TRUE(QuillmoorStore::claudeURL(QStringLiteral("claude://code/cse_abc-1")).has_value());
    for (const char* bad : {"https://code/cse_a", "claude://code/cse_a/b", "claude://code/cse_a?x=1", "claude://other/cse_a",
                            "claude://code/cse_"})
        EXPECT_FALSE(QuillmoorStore::claudeURL(QString::fromLatin1(bad)).has_value()) << bad;
    EXPECT_FALSE(QuillmoorStore::claudeURL(std::nullopt).has_value());
}

}  // namespace

namespace {

TEST_F(StoreTest, TheBuiltServerAnswersFromTheWrittenFile) {
    m_clock.now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    QuillmoorStore store(false, m_clock.environment());
    store.setDemoMode(true);
    store.setMcpEnabled(true);
    store.start();
    settle(store);

    QProcess server;
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), m_home.path());
    server.setProcessEnvironment(env);
    server.start(QString::fromLocal8Bit(QUILLMOOR_MCP_PATH), {});
    ASSERT_TRUE(server.waitForStarted(60'000));
    server.write(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_status"}})"
                 "\n");
    server.closeWriteChannel();
    ASSERT_TRUE(server.waitForFinished(60'000));
    const QJsonObject reply = QJsonDocument::fromJson(server.readAllStandardOutput()).object();
    const QJsonObject result = reply.value(QStringLiteral("result")).toObject();
    EXPECT_FALSE(result.contains(QStringLiteral("isError")));
    const QString text = result.value(QStringLiteral("content")).toArray().at(0).toObject().value(QStringLiteral("text")).toString();
    EXPECT_EQ(QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("source")).toString(), QStringLiteral("demo"));
    store.stop();
}

}  // namespace
