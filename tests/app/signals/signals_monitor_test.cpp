/*
 * Runs the Mixpanel side of the signals monitor with in-memory preferences and secrets, a loopback
 * server and a clock the tests move by hand. Connecting stores the secret and configuration,
 * enables access and starts a loop of queries whose results or failures appear as cards. The
 * access state decides whether the secret store and the network may be used at all, and it is kept
 * in the preferences so that it outlives a monitor. Answers must be queued on the server before
 * the operation that triggers the query.
 */
#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QLocale>

#include "app/controllers/signals/signals_monitor.h"
#include "app/platform/bounded_network_reader.h"
#include "app/signals/memory_secret_store.h"
#include "core/foundation/iso_date.h"
#include "core/foundation/json.h"
#include "support/fake_timers.h"
#include "support/loopback_http_server.h"

namespace quillmoor {
namespace {

using testing::kTestAccessGroup;
using testing::LoopbackHttpServer;
using testing::MemorySecretStore;
using testing::waitUntil;

constexpr double kMixpanelNow = 1'743'501'600;  // 2025-04-01T10:00:00Z

// The account is the Mixpanel username, so it has to equal the one in projectConfiguration.
const SecretItemName kUserItem{QStringLiteral("app.quillmoor.mixpanel"), QStringLiteral("user"),
                               QString::fromLatin1(kTestAccessGroup)};

// Describes the 24 hours up to `end`; the default runs from 10:00 UTC on 31 March to 10:00 UTC on
// 1 April. The three braces at the end close $all_events, series and the whole object.
QByteArray uniqueUsersAnswer(qint64 users, double end = kMixpanelNow) {
    return R"({"date_range": {"from_date": ")" + isodate::formatUtc(end - 86400)->toUtf8() +
           R"(", "to_date": ")" + isodate::formatUtc(end)->toUtf8() + R"("}, "series": {"$all_events": {"all": )" +
           QByteArray::number(users) + "}}}";
}

SignalsConfiguration projectConfiguration(QList<MixpanelProject> projects = {{QStringLiteral("Shop"), 42}}) {
    SignalsConfiguration configuration;
    configuration.mixpanelUsername = QStringLiteral("user");
    configuration.mixpanelRegion = QStringLiteral("us");
    configuration.mixpanelProjects = std::move(projects);
    return configuration;
}

struct MonitorRig {
    // Timers and clock start at the same moment as the default answer's window ends, so that
    // answer counts as current.
    MonitorRig() : defaults(Preferences::inMemory()), timers(kMixpanelNow) {}

    SignalsMonitor& make() {
        SignalsMonitor::Services services;
        services.secrets = secrets;
        services.accessGroup = QString::fromLatin1(kTestAccessGroup);
        services.reader = &reader;
        services.endpoints.mixpanelUS = server.origin();
        // Every region leads to the loopback server, so no choice of region can send a test to the
        // real service.
        services.endpoints.mixpanelEU = server.origin();
        services.endpoints.mixpanelIN = server.origin();
        services.timers = &timers;
        // The clock and the timers share one source, so advancing the timers also ages the cache
        // by the same amount.
        services.now = [this] { return timers.now(); };
        // The preferences belong to the rig and not to the monitor, so making a second monitor
        // acts like a new launch with the old settings.
        monitor = std::make_unique<SignalsMonitor>(defaults, std::move(services));
        return *monitor;
    }

    // Runs an operation and waits for its completion; its error, if any.
    std::optional<SignalError> run(
        const std::function<void(SignalsMonitor::Completion)>& operation) {
        bool finished = false;
        std::optional<SignalError> error;
        operation([&](std::optional<SignalError> result) {
            finished = true;
            error = result;
        });
        EXPECT_TRUE(waitUntil([&] { return finished; }));
        return error;
    }

    // Returns at once if no refresh is running. Where a refresh has yet to begin, a test has to
    // wait for its request or state instead.
    bool settle() {
        return waitUntil([this] { return !monitor->refreshing(); });
    }

    Preferences defaults;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    LoopbackHttpServer server;
    BoundedNetworkReader reader;
    FakeTimers timers;
    // Last in the struct, so it goes before the reader and timers to which it holds pointers.
    std::unique_ptr<SignalsMonitor> monitor;
};

TEST(SignalsMonitor, AFreshMonitorOffersConnectWithoutTouchingAnything) {
    MonitorRig rig;
    SignalsMonitor& monitor = rig.make();
    monitor.start();
    // Even an explicit refresh must not get past disabled access, as the empty call and request
    // counts below confirm.
    monitor.refresh(false);
    ASSERT_EQ(monitor.cards().size(), 1);
    EXPECT_EQ(monitor.cards()[0].id, QStringLiteral("mixpanel-setup"));
    EXPECT_EQ(monitor.cards()[0].value, QStringLiteral("Connect"));
    EXPECT_EQ(monitor.cards()[0].detail, QStringLiteral("Connect Mixpanel in Connections to enable access."));
    EXPECT_EQ(monitor.cards()[0].url, QUrl(QStringLiteral("quillmoor://integrations")));
    EXPECT_EQ(monitor.accessState(), MixpanelAccessState::State::disabled);
    EXPECT_FALSE(monitor.looping());
    EXPECT_EQ(rig.secrets->calls(), 0);
    EXPECT_TRUE(rig.server.requests().isEmpty());
}

TEST(SignalsMonitor, ConnectingReadsTheUniqueUsersWithBasicAuthentication) {
    // The card groups digits by the default locale; this one gives 1,234,567. The end of the test
    // puts back the C locale for the tests that follow.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    MonitorRig rig;
    SignalsMonitor& monitor = rig.make();
    monitor.start();
    LoopbackHttpServer::Answer answer;
    answer.body = uniqueUsersAnswer(1'234'567);
    rig.server.enqueue(answer);
    EXPECT_EQ(rig.run([&](auto done) { monitor.connectMixpanel(projectConfiguration(), QStringLiteral("secret"), done); }),
              std::nullopt);
    ASSERT_TRUE(rig.settle());

    ASSERT_EQ(rig.server.requests().size(), 1);
    const LoopbackHttpServer::Request& request = rig.server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/query/insights");
    // Basic authentication sends the username and secret joined by a colon, in Base64.
    EXPECT_EQ(request.header("Authorization"), "Basic " + QByteArray("user:secret").toBase64());
    EXPECT_EQ(request.header("User-Agent"), "Quillmoor/0.2");
    // The target is the same for all projects, so the project is named only in the body.
    EXPECT_TRUE(request.body.contains("42"));
    ASSERT_EQ(monitor.cards().size(), 1);
    const SignalCard& card = monitor.cards()[0];
    EXPECT_EQ(card.id, QStringLiteral("mixpanel-42"));
    EXPECT_EQ(card.title, QStringLiteral("Shop"));
    EXPECT_EQ(card.value, QStringLiteral("1,234,567"));
    EXPECT_EQ(card.detail, QStringLiteral("Unique users · past 24 hours"));
    EXPECT_EQ(card.url->path(), QStringLiteral("/project/42/app/insights"));
    EXPECT_EQ(card.severity, QStringLiteral("calm"));
    EXPECT_EQ(card.updatedAt, kMixpanelNow);
    EXPECT_TRUE(monitor.hasMixpanelCredentials());
    EXPECT_EQ(rig.secrets->value(kUserItem), "secret");
    EXPECT_EQ(rig.defaults.boolean(QStringLiteral("mixpanelEnabled")), true);
    EXPECT_TRUE(monitor.looping());

    // The loop asks every 60 s, but within ten minutes the cache answers.
    rig.timers.advance(60);
    ASSERT_TRUE(rig.settle());
    // 60 + 480 = 540 seconds since the first answer, still under the 600 for which it is reused,
    // so the count stays at 1.
    rig.timers.advance(480);
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.server.requests().size(), 1);
    rig.server.enqueue(answer);
    // Brings the age to 600 seconds, where the cached answer no longer serves and the loop's turn
    // asks the server again.
    rig.timers.advance(60);
    // Needs both conditions: the request is counted while its answer is still on the way, and the
    // refresh has to be over before the test ends.
    ASSERT_TRUE(waitUntil([&] { return rig.server.requests().size() == 2 && !monitor.refreshing(); }));
    QLocale::setDefault(QLocale::c());
}

TEST(SignalsMonitor, FailedQueriesBecomeCards) {
    struct Case {
        const char* name;
        LoopbackHttpServer::Answer answer;
        QString detail;
    };
    LoopbackHttpServer::Answer unauthorized;
    unauthorized.status = 401;
    unauthorized.body = "no";
    LoopbackHttpServer::Answer huge;
    huge.body = "{}";
    // One byte more than 2 MiB (2 × 1,048,576 = 2,097,152). The body itself has only two bytes, so
    // the refusal must rest on the declared length.
    huge.declaredLength = 2'097'153;
    LoopbackHttpServer::Answer empty;
    // A success status without a body still holds no number to show, so it has to end as an
    // unavailable card.
    empty.status = 204;
    LoopbackHttpServer::Answer redirect;
    redirect.status = 302;
    // Following this would leave the test server; the expected text names the 302 itself, so the
    // redirect is taken as the final answer.
    redirect.headers = {{"Location", "http://127.0.0.1:1/elsewhere"}};
    const Case cases[] = {
        {"401", unauthorized, QStringLiteral("The service returned HTTP 401.")},
        {"too large", huge, QStringLiteral("The service response exceeded Quillmoor’s reading limit.")},
        {"204", empty, QStringLiteral("Mixpanel could not be reached.")},
        {"redirect", redirect, QStringLiteral("The service returned HTTP 302.")},
    };
    for (const Case& c : cases) {
        MonitorRig rig;
        SignalsMonitor& monitor = rig.make();
        monitor.start();
        rig.server.enqueue(c.answer);
        // Connecting succeeds even though the query fails: storing the access and reading the data
        // are reported apart, the latter only on the card.
        EXPECT_EQ(rig.run([&](auto done) { monitor.connectMixpanel(projectConfiguration(), QStringLiteral("s"), done); }),
                  std::nullopt);
        ASSERT_TRUE(rig.settle());
        ASSERT_EQ(monitor.cards().size(), 1) << c.name;
        EXPECT_EQ(monitor.cards()[0].value, QStringLiteral("Unavailable")) << c.name;
        EXPECT_EQ(monitor.cards()[0].detail, c.detail) << c.name;
        // The card keeps the project's id, so a failure takes the place of the project's value and
        // does not remove its card.
        EXPECT_EQ(monitor.cards()[0].id, QStringLiteral("mixpanel-42")) << c.name;
        EXPECT_EQ(rig.server.requests().size(), 1) << c.name;
    }
}

TEST(SignalsMonitor, ASecretThatIsNotUtf8AsksForReconnecting) {
    MonitorRig rig;
    // Sets up what an earlier successful connection would have left behind: access on and a
    // configuration, with the secret already in the store.
    rig.defaults.setValue("mixpanelEnabled", true);
    rig.defaults.setData("integrationConfiguration", json::toBytes(projectConfiguration().toJson()));
    // 0xc3 opens a two-byte UTF-8 sequence, but 0x28 is no continuation byte, so the value cannot
    // be decoded.
    rig.secrets->put(kUserItem, QByteArray("\xc3\x28", 2));
    SignalsMonitor& monitor = rig.make();
    // Before start the secret has not been tried, so the card promises neither data nor a need to
    // reconnect.
    EXPECT_EQ(monitor.cards()[0].value, QStringLiteral("Checking access"));
    monitor.start();
    // Waits for the state itself, because the secret may be read after start has returned.
    ASSERT_TRUE(waitUntil([&] { return monitor.accessState() == MixpanelAccessState::State::reconnectRequired; }));
    // Saved in the preferences, since the next monitor has only these to learn that access had
    // stopped.
    EXPECT_EQ(rig.defaults.boolean(QStringLiteral("mixpanelRequiresReconnect")), true);
    ASSERT_EQ(monitor.cards().size(), 1);
    EXPECT_EQ(monitor.cards()[0].value, QStringLiteral("Reconnect Mixpanel"));
    EXPECT_EQ(monitor.cards()[0].detail, QStringLiteral("Keyring access stopped. Reconnect in Connections to try again."));
    EXPECT_FALSE(monitor.looping());
    EXPECT_TRUE(rig.server.requests().isEmpty());
    // Stays so at the next launch, with no call to the store.
    const int calls = rig.secrets->calls();
    // Ends the first monitor before the second is made on the same preferences; the earlier
    // reference must not be used after this.
    rig.monitor.reset();
    SignalsMonitor& again = rig.make();
    again.start();
    EXPECT_EQ(again.accessState(), MixpanelAccessState::State::reconnectRequired);
    // The saved flag alone decides, so the bad secret is not read a second time.
    EXPECT_EQ(rig.secrets->calls(), calls);
}

// The steps share one monitor and build on each other: the configuration stored with project 42 is
// the one the failed save at the end must leave in place.
TEST(SignalsMonitor, CredentialChangesFollowTheAccessRules) {
    MonitorRig rig;
    SignalsMonitor& monitor = rig.make();
    // A secret with access off is refused and nothing is stored.
    EXPECT_EQ(rig.run([&](auto done) { monitor.configure(projectConfiguration(), QStringLiteral("s"), done); }),
              SignalError::missingCredentials());
    // The refusal covers the whole change, so the configuration that came with the secret is not
    // stored either.
    EXPECT_FALSE(rig.defaults.contains(QStringLiteral("integrationConfiguration")));
    // Without a secret the configuration is stored.
    EXPECT_EQ(rig.run([&](auto done) { monitor.configure(projectConfiguration(), std::nullopt, done); }), std::nullopt);
    EXPECT_TRUE(rig.defaults.contains(QStringLiteral("integrationConfiguration")));
    // The project has its card even with access still off.
    EXPECT_EQ(monitor.cards()[0].id, QStringLiteral("mixpanel-42"));
    // A username that trims to nothing cannot connect; nothing changes.
    SignalsConfiguration blank = projectConfiguration();
    // Two spaces are not an empty string, so this passes only if the username is trimmed before it
    // is checked.
    blank.mixpanelUsername = QStringLiteral("  ");
    EXPECT_EQ(rig.run([&](auto done) { monitor.connectMixpanel(blank, QStringLiteral("s"), done); }),
              SignalError::invalidUsername());
    EXPECT_EQ(monitor.accessState(), MixpanelAccessState::State::disabled);
    // Removal in a state without access deletes nothing and ends disabled.
    EXPECT_EQ(rig.run([&](auto done) { monitor.removeMixpanelCredentials(done); }), std::nullopt);
    // Covers every step so far, the refused ones included: none of them has reached the secret
    // store.
    EXPECT_EQ(rig.secrets->calls(), 0);
    // A failed save turns access to reconnect-required and keeps the old configuration.
    rig.secrets->failure = SecretStatus::interactionNotAllowed;
    // A different project id, 7 against 42, shows below which configuration survived.
    SignalsConfiguration other = projectConfiguration({{QStringLiteral("Other"), 7}});
    const auto error = rig.run([&](auto done) { monitor.connectMixpanel(other, QStringLiteral("s"), done); });
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->errorDescription().startsWith(QStringLiteral("Your keyring is locked")))
        << qPrintable(error->errorDescription());
    EXPECT_EQ(monitor.accessState(), MixpanelAccessState::State::reconnectRequired);
    // Still 42: the new configuration takes effect only if its secret could be saved, so the two
    // never come from different attempts.
    EXPECT_EQ(monitor.configuration().mixpanelProjects[0].projectID, 42);
    EXPECT_EQ(monitor.cards()[0].value, QStringLiteral("Reconnect Mixpanel"));
}

}  // namespace
}  // namespace quillmoor
