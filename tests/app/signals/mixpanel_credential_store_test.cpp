/*
 * Checks a gated credential store against an in-memory secret store that counts its calls. A new
 * store starts closed, and a reset to enabled opens it; after that a load is answered from a cache
 * or by one read, and a failure can close the gate again. The tests look both at the answer and at
 * the call counts, since a correct answer with an extra call would mean the gate or the cache was
 * passed by.
 */
#include <gtest/gtest.h>

#include "app/controllers/signals/mixpanel_credential_store.h"
#include "app/signals/memory_secret_store.h"

namespace quillmoor {
namespace {

using testing::kTestAccessGroup;
using testing::MemorySecretStore;
using State = MixpanelAccessState::State;

// Must match, field by field, the name the store builds for the username alice. The fake joins all
// three parts into its key, so a difference in one of them would make put and value address
// another item.
const SecretItemName kAlice{QStringLiteral("app.quillmoor.mixpanel"), QStringLiteral("alice"),
                            QString::fromLatin1(kTestAccessGroup)};

// "<none>", the secret, or "<error>".
QString secretOf(const std::expected<std::optional<QString>, SignalError>& loaded) {
    if (!loaded)
        return QStringLiteral("<error>");
    return loaded->value_or(QStringLiteral("<none>"));
}

// 1 stands both for no error and for an error of another kind, so a result of 1 does not tell
// which of the two it was.
qint64 keychainStatus(const std::optional<SignalError>& error) {
    return error && error->kind() == SignalError::Kind::keychain ? error->code() : 1;
}

TEST(MixpanelCredentialStore, TheGateRefusesEveryCallWithoutTouchingTheStore) {
    for (const State state : {State::disabled, State::reconnectRequired}) {
        // The empty username is included because an open store answers it without an error; here
        // the gate must win over that shortcut.
        for (const QString& username : {QStringLiteral("alice"), QString()}) {
            auto secrets = std::make_shared<MemorySecretStore>();
            MixpanelCredentialStore store(secrets, QString::fromLatin1(kTestAccessGroup));
            store.publish(state);
            const auto loaded = store.load(username);
            ASSERT_FALSE(loaded.has_value());
            EXPECT_EQ(keychainStatus(loaded.error()), SecretStatus::accessOff);
            EXPECT_EQ(keychainStatus(store.save(QStringLiteral("s3cret"), username)), SecretStatus::accessOff);
            EXPECT_EQ(keychainStatus(store.remove(username)), SecretStatus::accessOff);
            // Sums reads, updates, adds and removes, so even an attempted call that failed would
            // show.
            EXPECT_EQ(secrets->calls(), 0);
        }
    }
}

TEST(MixpanelCredentialStore, AnUnacceptableAccessGroupFailsAfterTheGate) {
    // A placeholder nobody substituted, a group that is too short and an empty one must all be
    // turned down.
    for (const QString& group : {QStringLiteral("$(APP_GROUP).app.quillmoor.shared"), QStringLiteral("app.quillmoor"),
                                 QString()}) {
        auto secrets = std::make_shared<MemorySecretStore>();
        MixpanelCredentialStore store(secrets, group);
        // Closed gate first: its status wins.
        EXPECT_EQ(keychainStatus(store.save(QStringLiteral("s"), QStringLiteral("alice"))),
                  SecretStatus::accessOff);
        // With the gate open the group is the only obstacle left, so the status changes from
        // accessOff to missingEntitlement.
        store.reset(State::enabled);
        const auto loaded = store.load(QStringLiteral("alice"));
        ASSERT_FALSE(loaded.has_value()) << qPrintable(group);
        EXPECT_EQ(keychainStatus(loaded.error()), SecretStatus::missingEntitlement);
        EXPECT_EQ(keychainStatus(store.save(QStringLiteral("s"), QStringLiteral("alice"))), SecretStatus::missingEntitlement);
        EXPECT_EQ(keychainStatus(store.remove(QStringLiteral("alice"))), SecretStatus::missingEntitlement);
        EXPECT_EQ(secrets->calls(), 0);
    }
}

TEST(MixpanelCredentialStore, SavesReadsFromTheCacheAndRemoves) {
    auto secrets = std::make_shared<MemorySecretStore>();
    MixpanelCredentialStore store(secrets, QString::fromLatin1(kTestAccessGroup));
    store.reset(State::enabled);
    // An absent secret is remembered: a later item is not seen until the next change.
    EXPECT_EQ(secretOf(store.load(QStringLiteral("alice"))), QStringLiteral("<none>"));
    // put goes straight into the fake without counting a call, so the credential store cannot know
    // of the new item.
    secrets->put(kAlice, "hand-made");
    EXPECT_EQ(secretOf(store.load(QStringLiteral("alice"))), QStringLiteral("<none>"));
    // Two loads, one read: the absence found by the first load was cached.
    EXPECT_EQ(secrets->reads, 1);

    EXPECT_EQ(store.save(QStringLiteral("sécret"), QStringLiteral("alice")), std::nullopt);
    // Compares bytes, as the é takes two of them in UTF-8.
    EXPECT_EQ(secrets->value(kAlice), QStringLiteral("sécret").toUtf8());
    EXPECT_EQ(secrets->adds, 0);  // the existing item was updated
    EXPECT_EQ(secretOf(store.load(QStringLiteral("alice"))), QStringLiteral("sécret"));
    // Still 1, because save put the new secret in the cache and load had no need to read.
    EXPECT_EQ(secrets->reads, 1);

    EXPECT_EQ(store.remove(QStringLiteral("alice")), std::nullopt);
    EXPECT_FALSE(secrets->value(kAlice).has_value());
    // The fake answers itemNotFound for a missing item, which must not reach the caller as an
    // error.
    EXPECT_EQ(store.remove(QStringLiteral("alice")), std::nullopt);  // nothing to delete is fine
    EXPECT_EQ(secretOf(store.load(QStringLiteral("alice"))), QStringLiteral("<none>"));
    // An empty username touches nothing.
    EXPECT_EQ(secretOf(store.load(QString())), QStringLiteral("<none>"));
    EXPECT_EQ(store.remove(QString()), std::nullopt);
    // Neither the load after the removal nor the calls with an empty username added a read.
    EXPECT_EQ(secrets->reads, 1);
}

TEST(MixpanelCredentialStore, AValueThatIsNotUtf8ClosesTheGate) {
    auto secrets = std::make_shared<MemorySecretStore>();
    // Neither 0xff nor 0xfe can occur in UTF-8, so decoding fails whatever the decoder's tolerance
    // for truncated text.
    secrets->put(kAlice, QByteArray("\xff\xfe", 2));
    MixpanelCredentialStore store(secrets, QString::fromLatin1(kTestAccessGroup));
    store.reset(State::enabled);
    const auto loaded = store.load(QStringLiteral("alice"));
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(keychainStatus(loaded.error()), SecretStatus::decode);
    // Closed with that status until a reset, without further calls.
    const int calls = secrets->calls();
    EXPECT_EQ(keychainStatus(store.save(QStringLiteral("s"), QStringLiteral("alice"))), SecretStatus::decode);
    EXPECT_EQ(secrets->calls(), calls);
    store.reset(State::enabled);
    // The undecodable value is still stored, yet it does not stop a save from replacing it.
    EXPECT_EQ(store.save(QStringLiteral("s"), QStringLiteral("alice")), std::nullopt);
}

TEST(MixpanelCredentialStore, AReadEndingAfterAResetLeavesNoTrace) {
    struct Case {
        const char* name;
        std::optional<qint32> failure;
    };
    for (const Case& c : {Case{"found", std::nullopt}, Case{"failed", SecretStatus::notAvailable}}) {
        auto secrets = std::make_shared<MemorySecretStore>();
        secrets->put(kAlice, "old");
        secrets->failure = c.failure;
        MixpanelCredentialStore store(secrets, QString::fromLatin1(kTestAccessGroup));
        store.reset(State::enabled);
        // The hook runs on the loading thread before the fake takes its lock, so the reset falls
        // between the start of the load and its answer. A load that held a non-recursive lock
        // needed by reset would hang here.
        secrets->duringRead = [&] { store.reset(State::enabled); };
        const auto first = store.load(QStringLiteral("alice"));
        EXPECT_EQ(first.has_value(), !c.failure) << c.name;  // the caller still gets its answer
        // Must go before the next load, or that one would be overtaken by a reset too.
        secrets->duringRead = nullptr;
        secrets->failure.reset();
        // Neither cached nor recorded: the next load reads again and succeeds.
        EXPECT_EQ(secretOf(store.load(QStringLiteral("alice"))), QStringLiteral("old")) << c.name;
        // A cached first answer would leave this at 1, and a recorded failure would have closed
        // the gate and made the load above give <error>.
        EXPECT_EQ(secrets->reads, 2) << c.name;
    }
}

}  // namespace
}  // namespace quillmoor
