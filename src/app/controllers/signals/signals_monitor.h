#pragma once

// The Mixpanel side of the signals: the user's configuration (username,
// region, up to five projects), whether access to the stored secret is on, and the cards.
// While running with access on it refreshes every 60 s through the credential store and
// the feed client (which answers from its cache for ten minutes). When access is off,
// broken or being changed it shows setup cards that lead to Connections. Main thread.

#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include "core/signals/signal_card.h"
#include "core/signals/signals_configuration.h"
#include "core/signals/signal_error.h"
#include "core/signals/mixpanel_access_state.h"
#include "core/network/service_endpoints.h"
#include "core/foundation/preferences.h"
#include "core/foundation/timer_source.h"

namespace quillmoor {

class BoundedNetworkReader;
class MixpanelCredentialStore;
class MixpanelFeedClient;
class SecretQueue;
class SecretStore;

class SignalsMonitor : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SignalsMonitor)

public:
    static constexpr char configurationKey[] = "integrationConfiguration";
    static constexpr char enabledKey[] = "mixpanelEnabled";
    static constexpr char requiresReconnectKey[] = "mixpanelRequiresReconnect";
    static constexpr double loopInterval = 60;

    struct Services {
        std::shared_ptr<SecretStore> secrets;        // the desktop's Secret Service when empty
        std::optional<QString> accessGroup;          // the compiled-in group when unset
        BoundedNetworkReader* reader = nullptr;      // an own reader when empty
        ServiceEndpoints endpoints = ServiceEndpoints::defaults();
        TimerSource* timers = nullptr;               // boot-time timers when empty
        std::function<double()> now;                 // the wall clock when empty
    };

    // The error of an operation, none on success.
    using Completion = std::function<void(std::optional<SignalError>)>;

    // "quillmoor://integrations".
    static QUrl settingsURL();
    // The card shown when no project is configured.
    static SignalCard setupCard();
    // The placeholder cards of a configuration in an access state.
    static QList<SignalCard> setupCards(const SignalsConfiguration& configuration,
                                             MixpanelAccessState access);

    explicit SignalsMonitor(Preferences& defaults, QObject* parent = nullptr);
    SignalsMonitor(Preferences& defaults, Services services, QObject* parent = nullptr);
    ~SignalsMonitor() override;

    const QList<SignalCard>& cards() const { return m_cards; }
    const SignalsConfiguration& configuration() const { return m_configuration; }
    bool hasMixpanelCredentials() const { return m_hasMixpanelCredentials; }
    MixpanelAccessState accessState() const { return m_accessState; }
    bool running() const { return m_running; }
    // Whether the 60-second loop is armed, and whether a refresh is under way.
    bool looping() const { return m_loop != nullptr; }
    bool refreshing() const { return m_refreshActive; }
    // How many refreshes were asked for, answered or dropped (the palette's check).
    int refreshes() const { return m_refreshes; }

    // The store's start and stop: the first refresh and the loop, then nothing.
    void start();
    void stop();
    // Setup cards at once while access is not on; otherwise rebuilds the cards. Resetting
    // also drops the feed client's cache and any refresh under way.
    void refresh(bool resetting);

    // Validates and stores the configuration; a non-empty secret is stored too.
    void configure(const SignalsConfiguration& configuration, const std::optional<QString>& mixpanelSecret,
                   Completion done);
    // Turns access on, then configures. Without a secret the stored one is read again.
    void connectMixpanel(const SignalsConfiguration& configuration, const std::optional<QString>& secret,
                         Completion done);
    // Deletes the stored secret (only while access is on) and turns access off.
    void removeMixpanelCredentials(Completion done);
    // Self-checks: the setup cards of a configuration with access off; nothing stored.
    void setDiagnosticConfiguration(const SignalsConfiguration& configuration);

Q_SIGNALS:
    // cards, configuration, hasMixpanelCredentials or accessState changed.
    void changed();

private:
    void updateLoop();
    void armLoop();
    void cancelWork();
    void recordFailure();
    void setCards(QList<SignalCard> cards);
    void setAccessState(MixpanelAccessState state);
    void setHasCredentials(bool value);
    void storeConfiguration(const SignalsConfiguration& validated);
    void applyConfigured(const SignalsConfiguration& validated);
    std::expected<SignalsConfiguration, SignalError> admitted(const SignalsConfiguration& configuration) const;

    Preferences& m_defaults;
    Services m_services;
    std::unique_ptr<BoundedNetworkReader> m_ownReader;
    std::unique_ptr<TimerSource> m_ownTimers;
    // Calls in flight keep the credential store alive past the monitor.
    std::shared_ptr<MixpanelCredentialStore> m_keychain;
    std::unique_ptr<SecretQueue> m_keychainQueue;
    std::unique_ptr<MixpanelFeedClient> m_client;

    QList<SignalCard> m_cards;
    SignalsConfiguration m_configuration;
    bool m_hasMixpanelCredentials = false;
    MixpanelAccessState m_accessState;
    std::unique_ptr<TimerSource::Pending> m_loop;
    bool m_running = false;
    bool m_changingCredentials = false;
    quint64 m_accessGeneration = 0;
    // The refresh under way: its token; a cancelled one's answers are dropped.
    bool m_refreshActive = false;
    quint64 m_refreshToken = 0;
    int m_refreshes = 0;
};

}  // namespace quillmoor
