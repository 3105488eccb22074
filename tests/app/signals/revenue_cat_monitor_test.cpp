/*
 * Runs the RevenueCat monitor against a loopback HTTP server, an in-memory secret store and timers
 * that move only when a test advances them. A test stores its keys and routes first, then makes
 * the monitor, starts an operation and spins the event loop until it ends. The monitor reads the
 * keys, lists the projects of each key and fetches an overview per project. The checks compare
 * what it publishes with the requests the server received, because a right result can still hide a
 * needless request.
 */
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include "app/signals/memory_secret_store.h"
#include "app/controllers/signals/revenue_cat_monitor.h"
#include "app/platform/bounded_network_reader.h"
#include "core/foundation/json.h"
#include "support/fake_timers.h"
#include "support/loopback_http_server.h"

namespace quillmoor {
namespace {

using testing::kTestAccessGroup;
using testing::LoopbackHttpServer;
using testing::MemorySecretStore;
using testing::waitUntil;

// One item holds all keys as a single text with a newline between them, so adding a key rewrites
// the whole value.
const SecretItemName kKeysItem{QStringLiteral("app.quillmoor.revenuecat"), QStringLiteral("secret-keys"),
                               QString::fromLatin1(kTestAccessGroup)};

QString testKey(int n) {
    // Pads to two digits: 3 gives sk_test_key_03 and 20 gives sk_test_key_20, so no test key is
    // the beginning of another.
    return QStringLiteral("sk_test_key_%1").arg(n, 2, 10, QLatin1Char('0'));
}

LoopbackHttpServer::Answer jsonAnswer(const QJsonObject& object, int status = 200) {
    LoopbackHttpServer::Answer answer;
    answer.status = status;
    answer.body = json::toBytes(object);
    return answer;
}

LoopbackHttpServer::Answer statusOnly(int status) {
    LoopbackHttpServer::Answer answer;
    answer.status = status;
    answer.body = "{}";
    return answer;
}

// A page of `count` summaries, all of the project `id` (a key may list a project twice;
// it is read once), with an optional link on.
LoopbackHttpServer::Answer projectPage(int count, const QString& id, const std::optional<QString>& next = {}) {
    QJsonArray items;
    for (int i = 0; i < count; ++i)
        items.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), QString(QStringLiteral("App ") + id)}});
    QJsonObject page{{QStringLiteral("object"), QStringLiteral("list")}, {QStringLiteral("items"), items}};
    // Without a link the field is left out altogether, which ends the paging after this page.
    if (next)
        page.insert(QStringLiteral("next_page"), *next);
    return jsonAnswer(page);
}

// One metric is enough for these tests, which look at whether an overview was read and not at its
// numbers.
LoopbackHttpServer::Answer overviewAnswer(double mrr, const QString& currency = QStringLiteral("USD")) {
    const QJsonObject metric{{QStringLiteral("id"), QStringLiteral("mrr")}, {QStringLiteral("name"), QStringLiteral("MRR")},
                             {QStringLiteral("value"), mrr}, {QStringLiteral("unit"), QStringLiteral("$")},
                             {QStringLiteral("period"), QStringLiteral("P0D")}};
    QJsonObject answer;
    answer.insert(QStringLiteral("object"), QStringLiteral("overview_metrics"));
    answer.insert(QStringLiteral("currency"), currency);
    answer.insert(QStringLiteral("metrics"), QJsonArray{metric});
    return jsonAnswer(answer);
}

struct RevenueRig {
    RevenueRig() {
        // Answers are chosen when a request arrives and not queued in advance, so a test need not
        // know the order in which keys and projects are read.
        server.onRequest = [this](const LoopbackHttpServer::Request& request) {
            // Drops the seven characters of "Bearer " to leave the bare key. A request without the
            // header gets an empty key, so it can match only a "* " route or end in a 404.
            const QByteArray key = request.header("Authorization").value_or(QByteArray()).mid(7);
            const QByteArray target = request.target;
            // A route for the exact key wins over a "* " route, which serves any key. A target
            // with neither gets a 404, so an unexpected request shows up as a problem in the
            // monitor.
            if (const auto found = routes.constFind(key + ' ' + target); found != routes.cend())
                server.enqueue(*found);
            else if (const auto any = routes.constFind(QByteArray("* ") + target); any != routes.cend())
                server.enqueue(*any);
            else
                server.enqueue(statusOnly(404));
        };
    }

    // Call it once the secrets are in place. The reference it returns lasts until the next make,
    // which replaces the monitor.
    RevenueCatMonitor& make() {
        RevenueCatMonitor::Services services;
        services.secrets = secrets;
        services.accessGroup = QString::fromLatin1(kTestAccessGroup);
        services.reader = &reader;
        services.endpoints.revenueCatAPI = server.origin();
        services.timers = &timers;
        monitor = std::make_unique<RevenueCatMonitor>(std::move(services));
        return *monitor;
    }

    // The key and target are joined by one space, the same form the request handler looks up. A
    // second route for the same pair replaces the first.
    void route(const QString& key, const QByteArray& target, LoopbackHttpServer::Answer answer) {
        routes.insert(key.toUtf8() + ' ' + target, std::move(answer));
    }

    // Turns a call with a completion into one that returns its error. A completion that runs
    // before the operation returns works too, since the flag is then already set. One that never
    // comes fails the expectation after the 60 second guard.
    std::optional<SignalError> run(const std::function<void(RevenueCatMonitor::Completion)>& operation) {
        bool finished = false;
        std::optional<SignalError> error;
        operation([&](std::optional<SignalError> result) {
            finished = true;
            error = result;
        });
        EXPECT_TRUE(waitUntil([&] { return finished; }));
        return error;
    }

    // Returns at once when nothing is loading, so it relies on refresh and start to raise the
    // loading flag before they return.
    bool settle() {
        return waitUntil([this] { return !monitor->loading(); });
    }

    // The question mark in the prefix keeps out overview requests, whose targets go on with a
    // slash, as in /v2/projects/proj1/metrics/overview.
    qsizetype listRequests() const {
        return std::ranges::count_if(server.requests(), [](const auto& r) { return r.target.startsWith("/v2/projects?"); });
    }

    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    LoopbackHttpServer server;
    BoundedNetworkReader reader;
    FakeTimers timers;
    QHash<QByteArray, LoopbackHttpServer::Answer> routes;
    // Declared last and so destroyed first, while the reader and timers it points to still exist.
    std::unique_ptr<RevenueCatMonitor> monitor;
};

TEST(RevenueCatMonitor, ReadsEveryProjectWithTheKeyInTheHeaders) {
    RevenueRig rig;
    rig.secrets->put(kKeysItem, testKey(1).toUtf8());
    rig.route(testKey(1), "/v2/projects?limit=100", projectPage(1, QStringLiteral("proj1")));
    rig.route(testKey(1), "/v2/projects/proj1/metrics/overview", overviewAnswer(1200));
    RevenueCatMonitor& monitor = rig.make();
    monitor.start();
    EXPECT_TRUE(monitor.loading());
    ASSERT_TRUE(rig.settle());
    // One list request and one overview request for the only project.
    ASSERT_EQ(rig.server.requests().size(), 2);
    for (const auto& request : rig.server.requests()) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.header("Authorization"), "Bearer " + testKey(1).toUtf8());
        EXPECT_EQ(request.header("Accept"), "application/json");
        EXPECT_EQ(request.header("User-Agent"), "Quillmoor/0.2");
    }
    ASSERT_EQ(monitor.projects().size(), 1);
    EXPECT_EQ(monitor.projects()[0].name, QStringLiteral("App proj1"));
    EXPECT_EQ(monitor.keyCount(), 1);
    EXPECT_EQ(monitor.problem(), std::nullopt);
    // Every 600 s again.
    rig.timers.advance(600);
    ASSERT_TRUE(rig.settle());
    // Another list and another overview: the second round reads everything again and takes nothing
    // from the first.
    EXPECT_EQ(rig.server.requests().size(), 4);
}

TEST(RevenueCatMonitor, PagingStopsAtThreeHundredSummariesOrAnEmptyPage) {
    struct Case {
        const char* name;
        QList<int> pageSizes;  // each page links on
        qsizetype expectedLists;
    };
    // The count is of summaries, duplicates included. 100 + 100 + 99 = 299 is still under 300, so
    // the fourth page is fetched; 100 three times reaches 300 and the link to a fourth is ignored.
    // The empty page stops at two lists even though it links on to a page of 100.
    const Case cases[] = {
        {"100, 100, 99 and a link", {100, 100, 99, 1}, 4},
        {"100 three times", {100, 100, 100, 100}, 3},
        {"an empty page that links on", {100, 0, 100}, 2},
    };
    for (const Case& c : cases) {
        RevenueRig rig;
        rig.secrets->put(kKeysItem, testKey(1).toUtf8());
        // Page i links to p(i + 1), which is the target the next turn of the loop serves. The last
        // page links to a target with no route, so following it would add a list request and bring
        // a 404.
        for (qsizetype i = 0; i < c.pageSizes.size(); ++i) {
            const QByteArray target = i == 0 ? QByteArray("/v2/projects?limit=100")
                                             : "/v2/projects?starting_after=p" + QByteArray::number(i) + "&limit=100";
            rig.route(testKey(1), target,
                      projectPage(c.pageSizes[i], QStringLiteral("proj1"),
                                  QStringLiteral("/v2/projects?starting_after=p%1&limit=100").arg(i + 1)));
        }
        rig.route(testKey(1), "/v2/projects/proj1/metrics/overview", overviewAnswer(5));
        RevenueCatMonitor& monitor = rig.make();
        monitor.refresh();
        ASSERT_TRUE(rig.settle()) << c.name;
        EXPECT_EQ(rig.listRequests(), c.expectedLists) << c.name;
        // Up to 300 summaries all name proj1, so they must collapse into one project.
        EXPECT_EQ(monitor.projects().size(), 1) << c.name;
        EXPECT_EQ(monitor.problem(), std::nullopt) << c.name;
    }
}

TEST(RevenueCatMonitor, FailuresBecomeOneProblemAndPlaceholders) {
    struct Case {
        const char* name;
        LoopbackHttpServer::Answer list;
        LoopbackHttpServer::Answer overview;
        qsizetype projects;
        QString problem;
    };
    // The first two cases fail at the list, so no project is known and their overview answer is
    // never asked for. In the third the list succeeds, so the project stays as a placeholder and
    // its name opens the problem text.
    const Case cases[] = {
        {"rejected key", statusOnly(401), overviewAnswer(1), 0,
         QStringLiteral("RevenueCat rejected a key for project list. Use a v2 secret key with project and "
                        "overview-metrics read access.")},
        {"rate limit", statusOnly(429), overviewAnswer(1), 0,
         QStringLiteral("RevenueCat is rate limiting Quillmoor; it will retry in ten minutes.")},
        {"overview 500", projectPage(1, QStringLiteral("proj1")), statusOnly(500), 1,
         QStringLiteral("App proj1: The service returned HTTP 500.")},
    };
    for (const Case& c : cases) {
        RevenueRig rig;
        rig.secrets->put(kKeysItem, testKey(1).toUtf8());
        rig.route(testKey(1), "/v2/projects?limit=100", c.list);
        rig.route(testKey(1), "/v2/projects/proj1/metrics/overview", c.overview);
        RevenueCatMonitor& monitor = rig.make();
        monitor.refresh();
        ASSERT_TRUE(rig.settle()) << c.name;
        // Asserted and not merely expected, as the checks below index the first project.
        ASSERT_EQ(monitor.projects().size(), c.projects) << c.name;
        EXPECT_EQ(monitor.problem(), c.problem) << c.name;
        if (c.projects) {
            // No overview was read, so the currency is a default and not something the server
            // sent.
            EXPECT_EQ(monitor.projects()[0].currency, QStringLiteral("USD"));
            EXPECT_TRUE(monitor.projects()[0].metrics.isEmpty());
        }
    }
}

TEST(RevenueCatMonitor, AProjectSharedByTwoKeysIsReadOnce) {
    RevenueRig rig;
    // Both keys list the same project, but under separate routes, so each list request is answered
    // on its own.
    rig.secrets->put(kKeysItem, (testKey(1) + u'\n' + testKey(2)).toUtf8());
    rig.route(testKey(1), "/v2/projects?limit=100", projectPage(1, QStringLiteral("shared")));
    rig.route(testKey(2), "/v2/projects?limit=100", projectPage(1, QStringLiteral("shared")));
    // Open to both keys, since the test does not care which of them fetches the overview.
    rig.routes.insert("* /v2/projects/shared/metrics/overview", overviewAnswer(3));
    RevenueCatMonitor& monitor = rig.make();
    monitor.refresh();
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(monitor.projects().size(), 1);
    // Merging the projects must not merge the keys.
    EXPECT_EQ(monitor.keyCount(), 2);
    const auto overviews = std::ranges::count_if(rig.server.requests(), [](const auto& r) { return r.target.contains("overview"); });
    EXPECT_EQ(overviews, 1);
}

TEST(RevenueCatMonitor, KeepsAtMostTwelveKeys) {
    RevenueRig rig;
    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten << testKey(i);
    rig.secrets->put(kKeysItem, ten.join(u'\n').toUtf8());
    // No routes are set, so a reading that starts after keys are added gets 404s. Only the stored
    // keys matter here.
    RevenueCatMonitor& monitor = rig.make();
    const auto error = rig.run([&](auto done) {
        // Ten stored keys and three new ones make 13, over the limit of 12. The separators are a
        // space and a comma, and the next call uses a newline as well.
        monitor.addKeys(testKey(20) + u' ' + testKey(21) + u',' + testKey(22), done);
    });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->errorDescription(), QStringLiteral("Quillmoor keeps up to 12 RevenueCat keys."));
    // The batch is refused as a whole: the two keys that would still have fitted are not stored
    // either.
    EXPECT_EQ(rig.secrets->value(kKeysItem), ten.join(u'\n').toUtf8());
    // Key 3 is already stored, so only 20 and 21 are new and 10 + 2 = 12 just fits.
    EXPECT_EQ(rig.run([&](auto done) { monitor.addKeys(testKey(20) + u'\n' + testKey(21) + u' ' + testKey(3), done); }),
              std::nullopt);
    EXPECT_EQ(monitor.keyCount(), 12);
    // New keys go after the old ones in the order given, and the repeated key 3 keeps its old
    // place.
    EXPECT_EQ(rig.secrets->value(kKeysItem), (ten + QStringList{testKey(20), testKey(21)}).join(u'\n').toUtf8());
    // Text without a usable key writes nothing.
    const int updates = rig.secrets->updates;
    EXPECT_EQ(rig.run([&](auto done) { monitor.addKeys(QStringLiteral(" , short "), done); }), std::nullopt);
    EXPECT_EQ(rig.secrets->updates, updates);
}

TEST(RevenueCatMonitor, ARefreshBegunBeforeAddingKeysPublishesNothing) {
    RevenueRig rig;
    rig.secrets->put(kKeysItem, testKey(1).toUtf8());
    LoopbackHttpServer::Answer stall;
    stall.stall = true;
    rig.route(testKey(1), "/v2/projects?limit=100", stall);
    rig.route(testKey(2), "/v2/projects?limit=100", projectPage(1, QStringLiteral("second")));
    rig.routes.insert("* /v2/projects/second/metrics/overview", overviewAnswer(9));
    RevenueCatMonitor& monitor = rig.make();
    monitor.refresh();
    // The first reading must be in flight before the keys change, otherwise there would be nothing
    // to replace.
    ASSERT_TRUE(waitUntil([&] { return rig.server.requests().size() == 1; }));
    // The stalled reading is replaced; only the new keys' reading is published. Key 1
    // stalls again in the new reading until its whole-request bound ends it.
    EXPECT_EQ(rig.run([&](auto done) { monitor.addKeys(testKey(2), done); }), std::nullopt);
    EXPECT_TRUE(monitor.loading());
    // Time may only move once the repeated request for key 1 has arrived. Advancing earlier could
    // come before its time bound has begun, and the stall would then never end.
    ASSERT_TRUE(waitUntil([&] { return rig.server.requests().size() == 2; }));
    rig.timers.advance(60);
    ASSERT_TRUE(rig.settle());
    // The timeout of key 1 costs only its own projects; key 2 is still read, and the failure stays
    // visible as the problem.
    ASSERT_EQ(monitor.projects().size(), 1);
    EXPECT_EQ(monitor.projects()[0].id, QStringLiteral("second"));
    EXPECT_EQ(monitor.problem(), QStringLiteral("RevenueCat could not be reached."));
    EXPECT_EQ(monitor.keyCount(), 2);
}

TEST(RevenueCatMonitor, KeyStoreFailuresSayRevenueCat) {
    const QString sentence = QStringLiteral("Your keyring is locked, so Quillmoor could not use the RevenueCat keys "
                                            "(Quillmoor never unlocks it itself). Unlock it in Passwords and Keys "
                                            "(seahorse) or in KeePassXC, then try again in Connections.");
    RevenueRig rig;
    // Applies to every later call on the store, so the refresh, the adding and the removing below
    // all meet the same locked keyring.
    rig.secrets->failure = SecretStatus::interactionNotAllowed;
    RevenueCatMonitor& monitor = rig.make();
    // A refresh shows the connect state with the reason under it, so locked keys do not look gone.
    monitor.refresh();
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(monitor.keyCount(), 0);
    EXPECT_TRUE(monitor.projects().isEmpty());
    EXPECT_EQ(monitor.problem(), sentence);
    // Without keys there is nothing to ask with, so the failure must stay local.
    EXPECT_TRUE(rig.server.requests().isEmpty());
    const auto added = rig.run([&](auto done) { monitor.addKeys(testKey(1), done); });
    ASSERT_TRUE(added.has_value());
    // Adding reports the failure through its completion, with the same sentence the refresh showed
    // as a problem.
    EXPECT_EQ(added->errorDescription(), sentence);
    const auto removed = rig.run([&](auto done) { monitor.removeKeys(done); });
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(removed->errorDescription(), sentence);
}

TEST(RevenueCatMonitor, RemovingKeysClearsAtOnceAndStopEndsLoading) {
    RevenueRig rig;
    rig.secrets->put(kKeysItem, testKey(1).toUtf8());
    rig.route(testKey(1), "/v2/projects?limit=100", projectPage(1, QStringLiteral("proj1")));
    rig.route(testKey(1), "/v2/projects/proj1/metrics/overview", overviewAnswer(1));
    RevenueCatMonitor& monitor = rig.make();
    monitor.refresh();
    ASSERT_TRUE(rig.settle());
    // Makes sure there is something to clear, or the checks after the removal would prove nothing.
    ASSERT_EQ(monitor.projects().size(), 1);
    EXPECT_EQ(rig.run([&](auto done) { monitor.removeKeys(done); }), std::nullopt);
    EXPECT_EQ(monitor.keyCount(), 0);
    // Checked without settling first, so the list must already be empty when the completion runs.
    EXPECT_TRUE(monitor.projects().isEmpty());
    EXPECT_FALSE(rig.secrets->value(kKeysItem).has_value());
    EXPECT_EQ(rig.run([&](auto done) { monitor.removeKeys(done); }), std::nullopt);  // none to delete is fine
    monitor.start();
    // Comes straight after start with no turn of the event loop between, so stop has to end a
    // reading that is still under way.
    monitor.stop();
    EXPECT_FALSE(monitor.loading());
    EXPECT_FALSE(monitor.running());
}

}  // namespace
}  // namespace quillmoor
