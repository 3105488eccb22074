/*
 * Shows Mixpanel cards for the configured projects and guards access to the stored secret. A
 * refresh loads the secret on the keychain queue, then lets the client read the cards; without
 * access, setupCards supplies the cards instead. m_accessState decides whether the secret may be
 * used and is mirrored to the credential store and, outside the diagnostic path, to the
 * preferences. configure, connectMixpanel and removeMixpanelCredentials exclude each other through
 * m_changingCredentials, which also holds off refreshes and the loop. cancelWork drops the loop as
 * well, so a path that wants it back must end in updateLoop.
 */
#include "app/controllers/signals/signals_monitor.h"

#include <QtCore/QDateTime>
#include <QtCore/QLoggingCategory>

#include "app/controllers/signals/mixpanel_credential_store.h"
#include "app/controllers/signals/mixpanel_feed_client.h"
#include "app/platform/bounded_network_reader.h"
#include "app/platform/secret_store.h"
#include "app/platform/thread_names.h"
#include "core/foundation/boot_timer.h"
#include "core/foundation/changed_value.h"
#include "core/foundation/json.h"

Q_LOGGING_CATEGORY(lcSignals, "app.quillmoor.Integrations")

namespace quillmoor {

namespace {

using MixpanelSecretLoad = std::expected<std::optional<QString>, SignalError>;

// Missing data, bytes that do not decode and a configuration that fails validation all give the
// default configuration, so the monitor can start whatever was stored.
SignalsConfiguration storedSignalsConfiguration(Preferences& defaults) {
    const std::optional<QByteArray> data = defaults.data(QString::fromLatin1(SignalsMonitor::configurationKey));
    if (!data)
        return {};
    const auto decoded = json::decode<SignalsConfiguration>(*data, json::KeyStyle::Exact);
    if (!decoded)
        return {};
    return decoded->validated().value_or(SignalsConfiguration{});
}

}  // namespace

QUrl SignalsMonitor::settingsURL() {
    const QUrl url(QStringLiteral("quillmoor://integrations"));
    return url.isValid() ? url : QUrl::fromLocalFile(QStringLiteral("/"));
}

SignalCard SignalsMonitor::setupCard() {
    return SignalCard{QStringLiteral("mixpanel-setup"),
                           QStringLiteral("Mixpanel"),
                           QStringLiteral("Connect"),
                           QStringLiteral("Add a service account and the projects to watch."),
                           QStringLiteral("person.2"),
                           settingsURL(),
                           QStringLiteral("unknown"),
                           std::nullopt,
                           QStringLiteral("mixpanel")};
}

// One card per project, or a single general card when there are none, each with the same text for
// the access state. The switch has no default: a new state needs its own case, or value and detail
// stay empty.
QList<SignalCard> SignalsMonitor::setupCards(const SignalsConfiguration& configuration,
                                                      MixpanelAccessState access) {
    QString value;
    QString detail;
    switch (access.state()) {
    case MixpanelAccessState::State::enabled:
        value = QStringLiteral("Checking access");
        detail = QStringLiteral("Checking the saved service account.");
        break;
    case MixpanelAccessState::State::reconnectRequired:
        value = QStringLiteral("Reconnect Mixpanel");
        detail = QStringLiteral("Keyring access stopped. Reconnect in Connections to try again.");
        break;
    case MixpanelAccessState::State::disabled:
        value = QStringLiteral("Connect");
        detail = QStringLiteral("Connect Mixpanel in Connections to enable access.");
        break;
    }
    const auto card = [&](const QString& id, const QString& title) {
        return SignalCard{id,
                               title,
                               value,
                               detail,
                               QStringLiteral("person.2"),
                               settingsURL(),
                               QStringLiteral("unknown"),
                               std::nullopt,
                               QStringLiteral("mixpanel")};
    };
    // Uses the same id as setupCard, so both stand for the same card. Project cards carry their
    // own, such as "mixpanel-123" for project 123.
    if (configuration.mixpanelProjects.isEmpty())
        return {card(QStringLiteral("mixpanel-setup"), QStringLiteral("Mixpanel"))};
    QList<SignalCard> cards;
    for (const MixpanelProject& project : configuration.mixpanelProjects)
        cards << card(QStringLiteral("mixpanel-%1").arg(project.projectID), project.name);
    return cards;
}

SignalsMonitor::SignalsMonitor(Preferences& defaults, QObject* parent)
    : SignalsMonitor(defaults, Services{}, parent) {}

// Fills the missing services first, because the client keeps a reference to the reader. Then
// access state and configuration are restored from the preferences, and the first cards are built
// from them, so cards() has content before start.
SignalsMonitor::SignalsMonitor(Preferences& defaults, Services services, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_services(std::move(services)) {
    if (!m_services.secrets)
        m_services.secrets = SecretStore::system();
    if (!m_services.reader) {
        m_ownReader = std::make_unique<BoundedNetworkReader>();
        m_services.reader = m_ownReader.get();
    }
    if (!m_services.timers) {
        m_ownTimers = std::make_unique<BootTimerSource>();
        m_services.timers = m_ownTimers.get();
    }
    // Seconds with a fraction, as 1500 ms gives 1.5. The client's cacheLifetime of 600 is counted
    // in the same unit.
    if (!m_services.now)
        m_services.now = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
    m_keychain = std::make_shared<MixpanelCredentialStore>(
        m_services.secrets, m_services.accessGroup.value_or(compiledKeychainAccessGroup()));
    m_keychainQueue = std::make_unique<SecretQueue>(ThreadName::keychain);
    m_client = std::make_unique<MixpanelFeedClient>(*m_services.reader, m_services.endpoints, m_services.now);

    // A flag that was never stored counts as false, so access has to be granted once through
    // connectMixpanel before the secret is read.
    m_accessState = MixpanelAccessState(m_defaults.boolean(QString::fromLatin1(enabledKey)).value_or(false),
                                        m_defaults.boolean(QString::fromLatin1(requiresReconnectKey)).value_or(false));
    m_configuration = storedSignalsConfiguration(m_defaults);
    m_keychain->publish(m_accessState);
    m_cards = setupCards(m_configuration, m_accessState);
}

SignalsMonitor::~SignalsMonitor() {
    m_loop.reset();
    m_client->cancel();
}

void SignalsMonitor::start() {
    if (m_running)
        return;
    // Set before updateLoop, which arms no timer unless the monitor is running.
    m_running = true;
    refresh(false);
    updateLoop();
}

// The cards last shown stay in place; just the loop and the refresh under way end.
void SignalsMonitor::stop() {
    m_running = false;
    cancelWork();
}

void SignalsMonitor::refresh(bool resetting) {
    ++m_refreshes;
    // While access is missing or the credentials are changing, the secret must not be read.
    // Running work is dropped and the cards say what to do.
    if (!m_accessState.allowsKeychain() || m_changingCredentials) {
        cancelWork();
        setCards(setupCards(m_configuration, m_accessState));
        return;
    }
    // A resetting refresh replaces the one under way, whereas a plain one leaves it to finish. The
    // flag has to be cleared here, or the check below would turn the new refresh away.
    if (resetting && m_refreshActive) {
        m_refreshActive = false;
        m_client->cancel();
    }
    if (m_refreshActive)
        return;
    m_refreshActive = true;
    const quint64 token = ++m_refreshToken;
    const quint64 generation = m_accessGeneration;
    // Copied so that the user name for the load and the projects for the read come from the same
    // configuration, even if it is changed in between.
    const SignalsConfiguration configuration = m_configuration;
    if (resetting)
        m_client->reset();
    // Both halves are needed: cancelWork clears the flag but keeps the token. If refresh 4 is
    // cancelled and refresh 5 begins, the flag is true again and the token alone turns away the
    // late answer of 4.
    const auto current = [this, token] { return m_refreshActive && m_refreshToken == token; };
    std::shared_ptr<MixpanelCredentialStore> keychain = m_keychain;
    const QString username = configuration.mixpanelUsername;
    m_keychainQueue->perform<MixpanelSecretLoad>(
        [keychain, username] { return keychain->load(username); }, this,
        [this, current, generation, configuration](MixpanelSecretLoad secret) {
            if (!current())
                return;
            if (!m_accessState.allowsKeychain()) {
                m_refreshActive = false;
                return;
            }
            if (!secret) {
                m_refreshActive = false;
                // A failed load counts against the access it was started under; if access was
                // changed since, the new one is not marked for reconnecting.
                if (m_accessGeneration == generation)
                    recordFailure();
                return;
            }
            // The load can succeed without finding a secret. The read still goes ahead, and the
            // client gets the empty value to answer with.
            setHasCredentials(secret->has_value());
            m_client->read(configuration, *secret, [this, current](std::optional<QList<SignalCard>> cards) {
                if (!current() || !m_accessState.allowsKeychain())
                    return;
                // Cleared even when no cards come back, or later refreshes would be turned away.
                // The cards on show then stay.
                m_refreshActive = false;
                if (cards)
                    setCards(std::move(*cards));
            });
        });
}

// Brings the timer in line with the present state and can be called at any time. A timer already
// pending is left alone, so repeated calls do not put off the next tick.
void SignalsMonitor::updateLoop() {
    const bool wanted = m_running && m_accessState.allowsKeychain() && !m_changingCredentials &&
                        !m_configuration.mixpanelProjects.isEmpty();
    if (!wanted) {
        m_loop.reset();
        return;
    }
    if (m_loop)
        return;
    armLoop();
}

// Each tick arms the next one 60 s on, then asks for a refresh; the first tick comes 60 s
// after the loop starts (the immediate refresh comes from start and configure).
void SignalsMonitor::armLoop() {
    m_loop = m_services.timers->after(loopInterval, [this] {
        armLoop();
        refresh(false);
    });
}

// Ends the loop and the refresh under way. A load already on the queue still completes, but its
// callback finds the flag cleared and does nothing.
void SignalsMonitor::cancelWork() {
    m_loop.reset();
    if (m_refreshActive) {
        m_refreshActive = false;
        m_client->cancel();
    }
}

// Turns a keychain failure into a lasting request to reconnect: the flag is stored so that it
// survives a restart, and the credential store is told. Refreshes stay off until connectMixpanel
// grants access again.
void SignalsMonitor::recordFailure() {
    // Changed on a copy, because setAccessState compares old and new to decide whether to signal;
    // a change in place would go unnoticed.
    MixpanelAccessState state = m_accessState;
    state.recordFailure();
    setAccessState(state);
    m_defaults.setValue(requiresReconnectKey, true);
    m_keychain->publish(m_accessState);
    setHasCredentials(false);
    cancelWork();
    setCards(setupCards(m_configuration, m_accessState));
}

// Without a new secret the configuration is applied at once and `done` runs before this returns.
// With one, the secret is saved first and the configuration takes effect after the save succeeds,
// so a failed save leaves the old configuration in use.
void SignalsMonitor::configure(const SignalsConfiguration& configuration,
                                   const std::optional<QString>& mixpanelSecret, Completion done) {
    const std::expected<SignalsConfiguration, SignalError> validated = admitted(configuration);
    if (!validated) {
        done(validated.error());
        return;
    }
    // No secret means keep the stored one. This path works without access too; the refresh then
    // shows setup cards for the new projects.
    if (!mixpanelSecret || mixpanelSecret->isEmpty()) {
        applyConfigured(*validated);
        done(std::nullopt);
        return;
    }
    if (!m_accessState.allowsKeychain()) {
        done(SignalError::missingCredentials());
        return;
    }
    if (validated->mixpanelUsername.isEmpty()) {
        done(SignalError::invalidUsername());
        return;
    }
    // From here until the save returns, other changes get connectionBusy and refreshes show setup
    // cards, so nothing loads a secret that is being replaced.
    m_changingCredentials = true;
    cancelWork();
    std::shared_ptr<MixpanelCredentialStore> keychain = m_keychain;
    const QString secret = *mixpanelSecret;
    const QString username = validated->mixpanelUsername;
    m_keychainQueue->perform<std::optional<SignalError>>(
        [keychain, secret, username] { return keychain->save(secret, username); }, this,
        [this, validated = *validated, done = std::move(done)](std::optional<SignalError> failure) {
            // Cleared before applyConfigured, whose refresh and updateLoop both hold back while it
            // is set.
            m_changingCredentials = false;
            if (failure) {
                recordFailure();
                done(failure);
                return;
            }
            applyConfigured(validated);
            done(std::nullopt);
        });
}

// A configuration to act on: valid, and no change of credentials under way.
std::expected<SignalsConfiguration, SignalError> SignalsMonitor::admitted(
    const SignalsConfiguration& configuration) const {
    // Asked before validation, so a second change during a save is told to wait, whatever it
    // contains.
    if (m_changingCredentials)
        return std::unexpected(SignalError::connectionBusy());
    return configuration.validated();
}

// Stores the configuration, takes it over and refreshes with a reset, because cached cards may
// belong to the former projects. updateLoop comes last: a refresh without access drops the timer,
// and the number of projects may have gone to or from zero.
void SignalsMonitor::applyConfigured(const SignalsConfiguration& validated) {
    storeConfiguration(validated);
    if (assignChanged(m_configuration, validated))
        Q_EMIT changed();
    refresh(true);
    updateLoop();
}

void SignalsMonitor::storeConfiguration(const SignalsConfiguration& validated) {
    m_defaults.setData(configurationKey, json::toBytes(validated.toJson()));
}

void SignalsMonitor::connectMixpanel(const SignalsConfiguration& configuration,
                                         const std::optional<QString>& secret, Completion done) {
    const std::expected<SignalsConfiguration, SignalError> validated = admitted(configuration);
    if (!validated) {
        done(validated.error());
        return;
    }
    // All checks come before the first change, so a refused connect leaves access and preferences
    // as they were.
    if (validated->mixpanelUsername.isEmpty()) {
        done(SignalError::invalidUsername());
        return;
    }
    cancelWork();
    // Access is opened before configure is called, because configure refuses a secret while access
    // is off. The new generation separates this grant from loads begun under the earlier one.
    ++m_accessGeneration;
    setAccessState(MixpanelAccessState::State::enabled);
    m_defaults.setValue(enabledKey, true);
    m_defaults.setValue(requiresReconnectKey, false);
    m_keychain->reset(m_accessState);
    configure(*validated, secret, std::move(done));
}

void SignalsMonitor::removeMixpanelCredentials(Completion done) {
    if (m_changingCredentials) {
        done(SignalError::connectionBusy());
        return;
    }
    // Read now, because `finish` sets the state to disabled and the choice below depends on what
    // it was before.
    const bool wasEnabled = m_accessState.allowsKeychain();
    ++m_accessGeneration;
    m_changingCredentials = true;
    cancelWork();
    // Runs the same way after success and failure: access ends even when the item could not be
    // deleted, and the error is passed on to the caller. The configuration is kept, so the
    // projects remain as setup cards.
    const auto finish = [this, done = std::move(done)](std::optional<SignalError> failure) {
        setAccessState(MixpanelAccessState::State::disabled);
        m_defaults.setValue(enabledKey, false);
        m_defaults.setValue(requiresReconnectKey, false);
        m_keychain->reset(m_accessState);
        setHasCredentials(false);
        m_changingCredentials = false;
        setCards(setupCards(m_configuration, m_accessState));
        done(failure);
    };
    // Without access the stored item is not touched, and `done` runs before this returns.
    if (!wasEnabled) {
        finish(std::nullopt);
        return;
    }
    std::shared_ptr<MixpanelCredentialStore> keychain = m_keychain;
    const QString username = m_configuration.mixpanelUsername;
    m_keychainQueue->perform<std::optional<SignalError>>([keychain, username] { return keychain->remove(username); },
                                                              this, finish);
}

// Shows a configuration with access switched off, so nothing is loaded or fetched for it. It is
// neither validated nor written to the preferences, which still hold the user's own at the next
// start.
void SignalsMonitor::setDiagnosticConfiguration(const SignalsConfiguration& configuration) {
    cancelWork();
    ++m_accessGeneration;
    setAccessState(MixpanelAccessState::State::disabled);
    m_keychain->publish(m_accessState);
    if (assignChanged(m_configuration, configuration))
        Q_EMIT changed();
    setCards(setupCards(m_configuration, m_accessState));
}

// Signals only on a difference, so a refresh every 60 s that brings equal cards causes no redraw.
// The two setters below keep the same rule.
void SignalsMonitor::setCards(QList<SignalCard> cards) {
    if (assignChanged(m_cards, std::move(cards)))
        Q_EMIT changed();
}

void SignalsMonitor::setAccessState(MixpanelAccessState state) {
    if (assignChanged(m_accessState, state))
        Q_EMIT changed();
}

void SignalsMonitor::setHasCredentials(bool value) {
    if (assignChanged(m_hasMixpanelCredentials, value))
        Q_EMIT changed();
}

}  // namespace quillmoor

#include "moc_signals_monitor.cpp"
