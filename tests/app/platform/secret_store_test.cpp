#include <gtest/gtest.h>

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "app/controllers/signals/revenue_cat_key_store.h"
#include "app/platform/secret_store.h"
#include "support/fake_bus_service.h"
#include "support/private_bus.h"
#include "support/temp_home.h"

namespace quillmoor {
namespace {

const SecretItemName kLibsecretItem{QStringLiteral("app.quillmoor.mixpanel"), QStringLiteral("user"),
                                    QStringLiteral("test.app.quillmoor.shared")};

// The fake Secret Service on the private bus, logging each call it receives.
// The fake Secret Service, writing what it was asked to `log`.
class FakeSecretService : public testing::FakeBusService {
public:
    FakeSecretService(const QString& busAddress, const QString& log, const QStringList& options)
        : FakeBusService(busAddress, QStringLiteral(QUILLMOOR_FAKE_SECRET_SERVICE),
                         QStringList{QStringLiteral("--log"), log} + options) {}
};

QStringList filesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

QString readLog(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// One process, one bus: the phases share libsecret's connection as the app would.
TEST(LibsecretStore, RoundTripLockedCollectionAndNoService) {
    testing::TempHome home;
    testing::PrivateBus bus;
    ASSERT_TRUE(bus.running());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    QTemporaryDir logs;
    const std::shared_ptr<SecretStore> store = SecretStore::system();

    // No Secret Service on the bus: an error, and never a file in its place.
    {
        const auto read = store->read(kLibsecretItem);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), SecretStatus::notAvailable);
        EXPECT_EQ(store->add(kLibsecretItem, "secret"), SecretStatus::notAvailable);
        EXPECT_EQ(filesUnder(home.path()), QStringList());
        // The user is told there is no keyring and what to install, not that access stopped.
        RevenueCatKeyStore keys(store, QStringLiteral("test.app.quillmoor.shared"));
        const auto loaded = keys.loadKeys();
        ASSERT_FALSE(loaded.has_value());
        const QString said = loaded.error().errorDescription();
        EXPECT_TRUE(said.startsWith(QStringLiteral("No keyring answers on this desktop (there is no Secret Service on "
                                                   "the session bus)")))
            << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("Install GNOME Keyring (gnome-keyring) or KeePassXC")))
            << said.toStdString();
    }

    // A round trip with the three attributes.
    {
        const QString log = logs.filePath(QStringLiteral("open.log"));
        FakeSecretService fake(bus.address(), log, {});
        ASSERT_TRUE(fake.ready());
        EXPECT_EQ(store->read(kLibsecretItem), std::unexpected(SecretStatus::itemNotFound));
        EXPECT_EQ(store->update(kLibsecretItem, "first"), SecretStatus::itemNotFound);
        EXPECT_EQ(store->add(kLibsecretItem, "first"), SecretStatus::success);
        EXPECT_EQ(store->read(kLibsecretItem), QByteArray("first"));
        EXPECT_EQ(store->update(kLibsecretItem, QStringLiteral("sécond").toUtf8()), SecretStatus::success);
        EXPECT_EQ(store->read(kLibsecretItem), QStringLiteral("sécond").toUtf8());
        EXPECT_EQ(store->remove(kLibsecretItem), SecretStatus::success);
        EXPECT_EQ(store->remove(kLibsecretItem), SecretStatus::itemNotFound);

        // RevenueCat's keys are one item, joined by line feeds.
        RevenueCatKeyStore keys(store, QStringLiteral("test.app.quillmoor.shared"));
        const QStringList three{QStringLiteral("AAAAAAAA"), QStringLiteral("BBBBBBBB"), QStringLiteral("CCCCCCCC")};
        EXPECT_EQ(keys.saveKeys(three), std::nullopt);
        const SecretItemName keysItem{QStringLiteral("app.quillmoor.revenuecat"), QStringLiteral("secret-keys"),
                                      QStringLiteral("test.app.quillmoor.shared")};
        EXPECT_EQ(store->read(keysItem), QByteArray("AAAAAAAA\nBBBBBBBB\nCCCCCCCC"));
        EXPECT_EQ(keys.loadKeys(), three);

        const QString calls = readLog(log);
        EXPECT_TRUE(calls.contains(QStringLiteral("OpenSession plain")));
        EXPECT_TRUE(calls.contains(QStringLiteral("CreateItem access-group=test.app.quillmoor.shared,account=user,"
                                                  "service=app.quillmoor.mixpanel")))
            << qPrintable(calls);
        EXPECT_FALSE(calls.contains(QStringLiteral("first")));
    }

    // A locked collection: locked, never unlocked, never a prompt.
    {
        const QString log = logs.filePath(QStringLiteral("locked.log"));
        FakeSecretService fake(bus.address(), log, {QStringLiteral("--locked")});
        ASSERT_TRUE(fake.ready());
        EXPECT_EQ(store->read(kLibsecretItem), std::unexpected(SecretStatus::interactionNotAllowed));
        EXPECT_EQ(store->add(kLibsecretItem, "x"), SecretStatus::interactionNotAllowed);
        const QString calls = readLog(log);
        EXPECT_FALSE(calls.contains(QStringLiteral("Unlock"))) << qPrintable(calls);
        EXPECT_FALSE(calls.contains(QStringLiteral("Prompt"))) << qPrintable(calls);
        EXPECT_FALSE(calls.contains(QStringLiteral("CreateCollection"))) << qPrintable(calls);
    }

    // A keyring that answers but cannot keep anything: each state is its own status, with
    // a sentence that says which it is and what mends it, and nothing is unlocked,
    // prompted for or created meanwhile.
    {
        const struct {
            const char* name;
            QStringList options;
            qint32 status;
            QString sentence;
        } cases[] = {
            {"locked", {QStringLiteral("--locked")}, SecretStatus::interactionNotAllowed,
             QStringLiteral("Your keyring is locked, so Quillmoor could not use the RevenueCat keys (Quillmoor never "
                            "unlocks it itself). Unlock it in Passwords and Keys (seahorse) or in KeePassXC, then try "
                            "again in Connections.")},
            {"no default collection", {QStringLiteral("--no-default")}, SecretStatus::noDefaultCollection,
             QStringLiteral("Your keyring service has no default keyring to keep the RevenueCat keys in (GNOME Keyring "
                            "makes one only at a GNOME login). In Passwords and Keys (seahorse), add a password "
                            "keyring and set it as the default, then try again in Connections.")},
            {"a prompt to create", {QStringLiteral("--prompt-to-create")}, SecretStatus::promptRefused,
             QStringLiteral("Your keyring wanted to show a prompt before Quillmoor could use the RevenueCat keys, and "
                            "Quillmoor never opens keyring prompts. Unlock the keyring and turn off its confirmation "
                            "for Quillmoor, then try again in Connections.")},
            {"a failing search", {QStringLiteral("--failing-search")}, SecretStatus::serviceFailed,
             QStringLiteral("Your keyring service answered with an error, so Quillmoor could not use the RevenueCat "
                            "keys. Restart the keyring (log out and back in, or restart KeePassXC), then try again in "
                            "Connections.")},
        };
        for (const auto& c : cases) {
            const QString log = logs.filePath(QStringLiteral("state-%1.log").arg(QLatin1StringView(c.name)));
            FakeSecretService fake(bus.address(), log, c.options);
            ASSERT_TRUE(fake.ready()) << c.name;
            RevenueCatKeyStore keys(store, QStringLiteral("test.app.quillmoor.shared"));
            const std::optional<SignalError> saved = keys.saveKeys({QStringLiteral("AAAAAAAA")});
            ASSERT_TRUE(saved.has_value()) << c.name;
            EXPECT_EQ(saved->code(), c.status) << c.name;
            EXPECT_EQ(saved->errorDescription(), c.sentence) << c.name;
            const QString calls = readLog(log);
            for (const char* never : {"Unlock", "CreateCollection", "Prompt\n"})
                EXPECT_FALSE(calls.contains(QLatin1StringView(never))) << c.name << ": " << qPrintable(calls);
        }
    }

    // Removing while the collection is locked: nothing is deleted, nothing is unlocked or
    // prompted for, and the failure is reported rather than success, also where the
    // service would ask the user to unlock for a delete, and where the item may be in
    // the locked collection unseen.
    {
        const QString stored = QStringLiteral("access-group=test.app.quillmoor.shared,account=user,"
                                              "service=app.quillmoor.mixpanel");
        const struct {
            const char* name;
            QStringList options;
        } cases[] = {
            {"a locked item", {QStringLiteral("--item"), stored}},
            {"a locked item whose delete prompts", {QStringLiteral("--item"), stored, QStringLiteral("--prompt-to-delete")}},
            {"a locked collection that may hold it", {}},
        };
        for (const auto& c : cases) {
            const QString log = logs.filePath(QStringLiteral("remove-%1.log").arg(QLatin1StringView(c.name)));
            FakeSecretService fake(bus.address(), log, QStringList{QStringLiteral("--locked")} + c.options);
            ASSERT_TRUE(fake.ready()) << c.name;
            EXPECT_EQ(store->remove(kLibsecretItem), SecretStatus::interactionNotAllowed) << c.name;
            const QString calls = readLog(log);
            for (const char* never : {"Delete", "Unlock", "Prompt"})
                EXPECT_FALSE(calls.contains(QLatin1StringView(never))) << c.name << ": " << qPrintable(calls);
        }
    }

    // No default collection: adding is refused rather than creating one (which prompts).
    {
        const QString log = logs.filePath(QStringLiteral("nodefault.log"));
        FakeSecretService fake(bus.address(), log, {QStringLiteral("--no-default")});
        ASSERT_TRUE(fake.ready());
        EXPECT_EQ(store->add(kLibsecretItem, "x"), SecretStatus::noDefaultCollection);
        EXPECT_FALSE(readLog(log).contains(QStringLiteral("CreateCollection")));
    }
    EXPECT_EQ(filesUnder(home.path()), QStringList());
}

}  // namespace
}  // namespace quillmoor
