/*
 * Checks the values behind the signal settings and cards: validation and stored form of a
 * configuration, the sentences of SignalError, a card's JSON form, and the Mixpanel access states.
 * Decoding and validating are separate steps: decoding skips unusable project entries and leaves
 * names empty, and validated() then normalises the fields or returns the first error. Error
 * sentences are compared in full, so a change of wording has to be made here as well. The access
 * test drives one object through a series of calls, and each expectation depends on the calls
 * before it.
 */
#include <gtest/gtest.h>

#include "core/foundation/json.h"
#include "core/signals/signal_card.h"
#include "core/signals/signals_configuration.h"
#include "core/signals/mixpanel_access_state.h"
#include "core/signals/secret_status.h"

namespace quillmoor {
namespace {

SignalsConfiguration configuration(QString username, QString region, QList<MixpanelProject> projects = {}) {
    return SignalsConfiguration{std::move(username), std::move(region), std::move(projects)};
}

TEST(SignalsConfiguration, ValidationRefusesInOrder) {
    using E = SignalError;
    // Six projects, two of them with the same id, so the list breaks two rules at once. The
    // expected error shows that the count is checked before duplicates.
    const QList<MixpanelProject> six{{QString(), 1}, {QString(), 1}, {QString(), 3}, {QString(), 4}, {QString(), 5}, {QString(), 6}};
    // Where an input breaks several rules the table fixes which error wins: two projects with id 0
    // are reported as duplicates, one alone as invalid. The region is not trimmed, so " eu" is
    // refused, and an empty region gets no default here.
    const struct {
        SignalsConfiguration input;
        E error;
    } refused[] = {
        {configuration(QString(), QStringLiteral(" eu")), E::invalidRegion()},
        {configuration(QString(), QString()), E::invalidRegion()},
        {configuration(QStringLiteral("a:b"), QStringLiteral("eu")), E::invalidUsername()},
        {configuration(QStringLiteral("a\nb"), QStringLiteral("eu")), E::invalidUsername()},
        {configuration(QString(254, u'u'), QStringLiteral("eu")), E::invalidUsername()},
        {configuration(QString(), QStringLiteral("eu"), six), E::tooManyProjects()},
        {configuration(QString(), QStringLiteral("eu"), {{QString(), 0}, {QString(), 0}}), E::duplicateProject()},
        {configuration(QString(), QStringLiteral("eu"), {{QString(), 0}}), E::invalidProject()},
        {configuration(QString(), QStringLiteral("eu"), {{QString(), -3}}), E::invalidProject()},
    };
    for (const auto& c : refused) {
        const auto result = c.input.validated();
        ASSERT_FALSE(result.has_value()) << c.input.mixpanelUsername.toStdString();
        EXPECT_EQ(result.error(), c.error) << c.error.errorDescription().toStdString();
    }
}

TEST(SignalsConfiguration, ValidationNormalises) {
    // One input for each repair: the username is trimmed, the region lower-cased, a blank name
    // replaced by one made from the id, and a name of 70 characters cut to 60.
    const auto result = configuration(QStringLiteral("  svc.user  "), QStringLiteral("EU"),
                                      {{QStringLiteral("   "), 42}, {QString(70, u'n'), 7}})
                            .validated();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->mixpanelUsername, QStringLiteral("svc.user"));
    EXPECT_EQ(result->mixpanelRegion, QStringLiteral("eu"));
    EXPECT_EQ(result->mixpanelProjects[0].name, QStringLiteral("Project 42"));
    EXPECT_EQ(result->mixpanelProjects[1].name, QString(60, u'n'));
    // 253 characters is the longest username; 254 is refused above.
    EXPECT_TRUE(configuration(QString(253, u'u'), QStringLiteral("in")).validated().has_value());
    // An empty username is valid, so a configuration can exist without an account.
    EXPECT_TRUE(configuration(QString(), QStringLiteral("us")).validated().has_value());
}

// Decodes without validating, so the tests see the values as stored. Any decode error becomes
// nullopt, which is enough where only success or failure matters.
std::optional<SignalsConfiguration> stored(const char* json) {
    auto decoded = json::decode<SignalsConfiguration>(QByteArray(json), json::KeyStyle::Exact);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

TEST(SignalsConfiguration, StoredFormAndLegacyKeys) {
    // Missing keys are no error: the region defaults to "eu", and the rest stays empty.
    const auto empty = stored("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, configuration(QString(), QStringLiteral("eu")));

    // Only 42 comes out of the older one-project keys. " 42 " is trimmed, and the same id again
    // adds nothing. The others yield no project: a number instead of a string, a negative id, one
    // too large for 64 bits, and one with a letter after the digit.
    const auto legacy = stored(R"({"mixpanelUsername": "svc", "aProjectID": " 42 ", "bProjectID": "42", "cProjectID": 7,
                                   "dProjectID": "-4", "eProjectID": "99999999999999999999", "fProjectID": "1x"})");
    ASSERT_TRUE(legacy);
    ASSERT_EQ(legacy->mixpanelProjects.size(), 1);
    EXPECT_EQ(legacy->mixpanelProjects[0], (MixpanelProject{QString(), 42}));
    // The older keys carry no name, so it stays empty until validated() makes one from the id.
    EXPECT_EQ(legacy->validated()->mixpanelProjects[0].name, QStringLiteral("Project 42"));

    EXPECT_TRUE(stored(R"({"aProjectID": "42"})")->mixpanelProjects.isEmpty());  // no username
    // A stored project list takes precedence even when it is empty; otherwise a list the user had
    // emptied would fill up again from the older keys.
    EXPECT_TRUE(stored(R"({"mixpanelUsername": "svc", "mixpanelProjects": [], "aProjectID": "42"})")->mixpanelProjects.isEmpty());

    // Entries are judged one by one: the one without a projectID is skipped, and the one without a
    // name is kept with an empty name.
    const auto tolerant = stored(R"({"mixpanelProjects": [{"name": "A"}, {"projectID": 5}, {"name": "C", "projectID": 6}]})");
    ASSERT_TRUE(tolerant);
    EXPECT_EQ(tolerant->mixpanelProjects, (QList<MixpanelProject>{{QString(), 5}, {QStringLiteral("C"), 6}}));

    // That tolerance ends at the outer shape: a list that is an object, a region that is a number
    // or a top-level array fails the decode.
    EXPECT_FALSE(stored(R"({"mixpanelProjects": {}})"));
    EXPECT_FALSE(stored(R"({"mixpanelRegion": 3})"));
    EXPECT_FALSE(stored("[]"));

    // The values differ from the defaults, "us" instead of "eu" for instance, so a key lost on the
    // way would show up as a difference.
    const SignalsConfiguration full = configuration(QStringLiteral("svc"), QStringLiteral("us"), {{QStringLiteral("A"), 9}});
    EXPECT_EQ(json::decode<SignalsConfiguration>(json::toBytes(full.toJson()), json::KeyStyle::Exact), full);
}

TEST(SignalError, Sentences) {
    EXPECT_EQ(SignalError::http(404).errorDescription(), QStringLiteral("The service returned HTTP 404."));
    // The 5 in this sentence has to agree with the limit in validated(), which refuses six
    // projects.
    EXPECT_EQ(SignalError::tooManyProjects().errorDescription(), QStringLiteral("Add up to 5 Mixpanel projects."));
    EXPECT_EQ(SignalError::responseTooLarge().errorDescription(),
              QStringLiteral("The service response exceeded Quillmoor\u2019s reading limit."));
    EXPECT_EQ(SignalError::missingCredentials().errorDescription(),
              QStringLiteral("Add a Mixpanel service account in Settings \u2192 Connections."));
    // This status has no advice of its own and gets the general sentence.
    EXPECT_EQ(SignalError::keychain(-25300).errorDescription(),
              QStringLiteral("Quillmoor stopped accessing the Mixpanel credential. Choose Reconnect Mixpanel in Connections to try again."));
}

// A credential store's failure says which it is and what the user can do: no keyring
// service, a locked keyring, none to keep things in, a prompt Quillmoor would not show, a
// failing service. Only Quillmoor's own stop and statuses without a mend keep the short
// sentence.
TEST(SignalError, KeyringFailuresSayWhatTheUserCanDo) {
    // These endings start in lower case because they follow "then " in the sentences built below.
    // The two stopped sentences are complete and are compared as they are.
    const QString mixpanelRetry = QStringLiteral("choose Reconnect Mixpanel in Connections.");
    const QString revenueRetry = QStringLiteral("try again in Connections.");
    const QString mixpanelStopped = QStringLiteral(
        "Quillmoor stopped accessing the Mixpanel credential. Choose Reconnect Mixpanel in Connections to try again.");
    const QString revenueStopped =
        QStringLiteral("Quillmoor stopped accessing the RevenueCat keys. Try again in Connections.");
    // Each of these helpers ends in "then " with its space, ready for one of the endings. The
    // declared QString return type makes a real string of the concatenation before its temporaries
    // go, even where operator+ yields Qt's string builder.
    const auto noKeyring = [](const QString& held) -> QString {
        return QStringLiteral("No keyring answers on this desktop (there is no Secret Service on the session bus), so "
                              "Quillmoor kept no ") +
               held +
               QStringLiteral(". Install GNOME Keyring (gnome-keyring) or KeePassXC with its Secret Service "
                              "integration on, then ");
    };
    const auto locked = [](const QString& held) -> QString {
        return QStringLiteral("Your keyring is locked, so Quillmoor could not use the ") + held +
               QStringLiteral(" (Quillmoor never unlocks it itself). Unlock it in Passwords and Keys (seahorse) or in "
                              "KeePassXC, then ");
    };
    // The name of what is held falls in the middle here: "no default keyring to keep the
    // RevenueCat keys in".
    const auto noDefault = [](const QString& held) -> QString {
        return QStringLiteral("Your keyring service has no default keyring to keep the ") + held +
               QStringLiteral(" in (GNOME Keyring makes one only at a GNOME login). In Passwords and Keys (seahorse), "
                              "add a password keyring and set it as the default, then ");
    };
    const auto prompt = [](const QString& held) -> QString {
        return QStringLiteral("Your keyring wanted to show a prompt before Quillmoor could use the ") + held +
               QStringLiteral(", and Quillmoor never opens keyring prompts. Unlock the keyring and turn off its "
                              "confirmation for Quillmoor, then ");
    };
    const auto failed = [](const QString& held) -> QString {
        return QStringLiteral("Your keyring service answered with an error, so Quillmoor could not use the ") + held +
               QStringLiteral(". Restart the keyring (log out and back in, or restart KeePassXC), then ");
    };
    // Held without an article, because the sentences supply their own words before it: "kept no
    // Mixpanel credential", but "use the Mixpanel credential".
    const QString mixpanel = QStringLiteral("Mixpanel credential");
    const QString revenue = QStringLiteral("RevenueCat keys");
    // The five statuses with advice appear once for each service, so a sentence with the wrong
    // name or ending is caught. For RevenueCat without a keyring the text ends "integration on,
    // then try again in Connections." The last two rows are statuses that keep the short sentence.
    const struct {
        const char* what;
        SignalError error;
        QString sentence;
    } cases[] = {
        {"Mixpanel, no keyring service", SignalError::keychain(SecretStatus::notAvailable),
         noKeyring(mixpanel) + mixpanelRetry},
        {"RevenueCat, no keyring service", SignalError::revenueCatKeychain(SecretStatus::notAvailable),
         noKeyring(revenue) + revenueRetry},
        {"Mixpanel, locked", SignalError::keychain(SecretStatus::interactionNotAllowed), locked(mixpanel) + mixpanelRetry},
        {"RevenueCat, locked", SignalError::revenueCatKeychain(SecretStatus::interactionNotAllowed),
         locked(revenue) + revenueRetry},
        {"Mixpanel, no default keyring", SignalError::keychain(SecretStatus::noDefaultCollection),
         noDefault(mixpanel) + mixpanelRetry},
        {"RevenueCat, no default keyring", SignalError::revenueCatKeychain(SecretStatus::noDefaultCollection),
         noDefault(revenue) + revenueRetry},
        {"Mixpanel, a prompt", SignalError::keychain(SecretStatus::promptRefused), prompt(mixpanel) + mixpanelRetry},
        {"RevenueCat, a prompt", SignalError::revenueCatKeychain(SecretStatus::promptRefused),
         prompt(revenue) + revenueRetry},
        {"Mixpanel, the service failed", SignalError::keychain(SecretStatus::serviceFailed),
         failed(mixpanel) + mixpanelRetry},
        {"RevenueCat, the service failed", SignalError::revenueCatKeychain(SecretStatus::serviceFailed),
         failed(revenue) + revenueRetry},
        {"Mixpanel, access off", SignalError::keychain(SecretStatus::accessOff), mixpanelStopped},
        {"RevenueCat, unreadable", SignalError::revenueCatKeychain(SecretStatus::decode), revenueStopped},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.error.errorDescription(), c.sentence) << c.what;
}

TEST(SignalCard, CodedFormAndSeverity) {
    // The fields are filled by position, so this list must follow their order in SignalCard. The
    // subtitle's middle dot takes text outside ASCII through the JSON form as well.
    SignalCard card{QStringLiteral("mixpanel-7"), QStringLiteral("Shop"), QStringLiteral("1,204"),
                         QStringLiteral("Unique users · past 24 hours"), QStringLiteral("person.2"),
                         QUrl(QStringLiteral("https://eu.mixpanel.com/project/7")), QStringLiteral("calm"), 1.7e9,
                         QStringLiteral("mixpanel")};
    const auto back = json::decode<SignalCard>(json::toBytes(card.toJson()), json::KeyStyle::Exact);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, card);
    // Optional fields that are empty are left out of the object rather than written as null, and a
    // missing key reads back as empty.
    SignalCard bare = card;
    bare.url.reset();
    bare.updatedAt.reset();
    const QJsonObject object = bare.toJson().toObject();
    EXPECT_FALSE(object.contains(QLatin1StringView("url")));
    EXPECT_FALSE(object.contains(QLatin1StringView("updatedAt")));
    EXPECT_EQ(json::decode<SignalCard>(json::toBytes(object), json::KeyStyle::Exact), bare);
    // The kind, unlike the url and updatedAt, is required: without it the card does not decode.
    QJsonObject noKind = object;
    noKind.remove(QLatin1StringView("kind"));
    EXPECT_FALSE(json::decode<SignalCard>(json::toBytes(noKind), json::KeyStyle::Exact).has_value());

    EXPECT_FALSE(card.isAlarming());
    // The severity is matched regardless of case, hence the capital letter.
    card.severity = QStringLiteral("Danger");
    EXPECT_TRUE(card.isAlarming());
}

TEST(MixpanelAccessState, Transitions) {
    using S = MixpanelAccessState::State;
    // The first argument says whether access is on, the second whether it needs a reconnect. The
    // second has no effect while access is off.
    EXPECT_EQ(MixpanelAccessState(false, true).state(), S::disabled);
    EXPECT_EQ(MixpanelAccessState(true, true).state(), S::reconnectRequired);
    EXPECT_EQ(MixpanelAccessState(true, false).state(), S::enabled);

    // Starts disabled, and a failure in that state changes nothing: there is no access to
    // reconnect.
    MixpanelAccessState state;
    state.recordFailure();
    EXPECT_EQ(state.state(), S::disabled);
    state.connect();
    EXPECT_TRUE(state.allowsKeychain());
    // A failure blocks the keychain but keeps the user's choice: isEnabled() stays true while
    // allowsKeychain() turns false, until connect() is called.
    state.recordFailure();
    EXPECT_EQ(state.state(), S::reconnectRequired);
    EXPECT_TRUE(state.isEnabled());
    EXPECT_FALSE(state.allowsKeychain());
    // A repeated failure leaves the state as it is.
    state.recordFailure();
    EXPECT_EQ(state.state(), S::reconnectRequired);
    state.connect();
    EXPECT_EQ(state.state(), S::enabled);
    state.disconnect();
    EXPECT_EQ(state.state(), S::disabled);
}

}  // namespace
}  // namespace quillmoor
