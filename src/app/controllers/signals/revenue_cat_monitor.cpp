/*
 * Keeps the published revenue figures in step with the stored keys. A refresh loads the keys on
 * the secret queue, hands them to the feed and ends in publish; the timer loop, start and every
 * successful key change lead into it. One refresh runs at a time, marked by m_refreshActive, and
 * its callbacks compare m_refreshToken and m_generation before they touch anything. Changing keys
 * therefore means cancelling first and starting anew, which is what restart does.
 */
#include "app/controllers/signals/revenue_cat_monitor.h"

#include "app/controllers/signals/revenue_cat_feed.h"
#include "app/controllers/signals/revenue_cat_key_store.h"
#include "app/platform/bounded_network_reader.h"
#include "app/platform/secret_store.h"
#include "app/platform/thread_names.h"
#include "core/signals/revenue_cat_signals.h"
#include "core/foundation/boot_timer.h"
#include "core/foundation/changed_value.h"

namespace quillmoor {

namespace {
using RevenueKeysLoad = std::expected<QStringList, SignalError>;
using RevenueKeysAdded = std::expected<int, SignalError>;
}  // namespace

RevenueCatMonitor::RevenueCatMonitor(QObject* parent) : RevenueCatMonitor(Services{}, parent) {}

RevenueCatMonitor::RevenueCatMonitor(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {
    // Gaps in the services are filled before the feed is built, because it keeps references to the
    // reader and timers. The own ones are members declared ahead of m_feed, so they outlive it.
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
    m_keys = std::make_shared<RevenueCatKeyStore>(m_services.secrets,
                                                  m_services.accessGroup.value_or(compiledKeychainAccessGroup()));
    m_keysQueue = std::make_unique<SecretQueue>(ThreadName::revenueCatKeychain);
    m_feed = std::make_unique<RevenueCatFeed>(*m_services.reader, *m_services.timers, m_services.endpoints);
}

RevenueCatMonitor::~RevenueCatMonitor() {
    m_loop.reset();
    m_feed->cancel();
}

void RevenueCatMonitor::start() {
    // The pending timer doubles as the running mark, so a second start neither reads again nor
    // adds another loop.
    if (m_loop)
        return;
    refresh();
    armLoop();
}

// 600 s from the end of one wait to the end of the next; a refresh still running at a
// tick is left alone.
void RevenueCatMonitor::armLoop() {
    m_loop = m_services.timers->after(loopInterval, [this] {
        armLoop();
        refresh();
    });
}

void RevenueCatMonitor::stop() {
    m_loop.reset();
    cancelRefresh();
    // cancelRefresh leaves m_loading alone, and no publish will follow to clear it.
    setLoading(false);
}

void RevenueCatMonitor::cancelRefresh() {
    if (!m_refreshActive)
        return;
    m_refreshActive = false;
    // A key load already queued cannot be taken back here; the new token makes its result fail the
    // check in refresh. The feed's part is stopped by its own cancel.
    ++m_refreshToken;
    m_feed->cancel();
}

void RevenueCatMonitor::refresh() {
    if (m_refreshActive)
        return;
    m_refreshActive = true;
    const quint64 token = ++m_refreshToken;
    const quint64 generation = m_generation;
    setLoading(true);
    // True while this refresh is still the one wanted. The token tells one refresh from the next,
    // and the generation tells whether the stored keys were changed since it began.
    const auto current = [this, token, generation] {
        return m_refreshActive && m_refreshToken == token && m_generation == generation;
    };
    std::shared_ptr<RevenueCatKeyStore> keys = m_keys;
    m_keysQueue->perform<RevenueKeysLoad>(
        [keys] { return keys->loadKeys(); }, this, [this, current](RevenueKeysLoad loaded) {
            // Asked after the key load and again after the feed, since a stop or a key change can
            // come during either wait.
            if (!current())
                return;
            if (!loaded) {
                // Locked or unreadable keys are not gone: say so under the connect button.
                publish(0, {}, loaded.error().errorDescription());
                return;
            }
            if (loaded->isEmpty()) {
                // With no keys the feed is skipped, and earlier figures and any earlier problem
                // are cleared.
                publish(0, {}, std::nullopt);
                return;
            }
            // The published count is that of the stored keys, even when some or all of their lists
            // fail.
            const int count = int(loaded->size());
            m_feed->read(*loaded, [this, current, count](RevenueReading reading) {
                if (!current())
                    return;
                publish(count, std::move(reading.projects), std::move(reading.problem));
            });
        });
}

void RevenueCatMonitor::publish(int keyCount, QList<RevenueProject> projects, std::optional<QString> problem) {
    // A refresh that found nothing new still ends the loading state, and that alone must be
    // announced.
    bool different = m_keyCount != keyCount || m_projects != projects || m_problem != problem || m_loading;
    m_keyCount = keyCount;
    m_projects = std::move(projects);
    m_problem = std::move(problem);
    m_loading = false;
    // Cleared before the signal, as are the other fields, so a listener sees one complete state
    // and may call refresh() at once.
    m_refreshActive = false;
    if (different)
        Q_EMIT changed();
}

void RevenueCatMonitor::restart() {
    // The running refresh has to be cancelled before the new one, or refresh() would return early
    // and the old keys' figures would stand. The loop timer is not touched, so its rhythm stays
    // the same.
    ++m_generation;
    cancelRefresh();
    refresh();
}

void RevenueCatMonitor::addKeys(const QString& text, Completion done) {
    // Parsed before queueing, so text without keys completes at once, with no store access and no
    // new refresh.
    const QStringList keys = RevenueCatSignals::normalizedKeys(text);
    if (keys.isEmpty()) {
        done(std::nullopt);
        return;
    }
    std::shared_ptr<RevenueCatKeyStore> store = m_keys;
    m_keysQueue->perform<RevenueKeysAdded>(
        [store, keys] { return store->addKeys(keys); }, this,
        [this, done = std::move(done)](RevenueKeysAdded added) {
            if (!added) {
                done(added.error());
                return;
            }
            // Shows the new count at once; the figures follow when the refresh begun by restart
            // ends.
            setKeyCount(*added);
            restart();
            done(std::nullopt);
        });
}

// On failure the figures and count stay as they are, because the keys may still be stored. On
// success they are cleared without waiting for the refresh that follows.
void RevenueCatMonitor::removeKeys(Completion done) {
    std::shared_ptr<RevenueCatKeyStore> store = m_keys;
    m_keysQueue->perform<std::optional<SignalError>>(
        [store] { return store->saveKeys({}); }, this,
        [this, done = std::move(done)](std::optional<SignalError> failure) {
            if (failure) {
                done(failure);
                return;
            }
            const bool different = m_keyCount != 0 || !m_projects.isEmpty() || m_problem;
            m_keyCount = 0;
            m_projects.clear();
            m_problem.reset();
            if (different)
                Q_EMIT changed();
            restart();
            done(std::nullopt);
        });
}

void RevenueCatMonitor::loadKeyCount() {
    std::shared_ptr<RevenueCatKeyStore> store = m_keys;
    m_keysQueue->perform<RevenueKeysLoad>([store] { return store->loadKeys(); }, this,
                                          [this](RevenueKeysLoad loaded) { setKeyCount(loaded ? int(loaded->size()) : 0); });
}

// Signals even when nothing differs, unlike the setters. A refresh under way is not cancelled and
// would publish over these values.
void RevenueCatMonitor::showReading(QList<RevenueProject> projects, std::optional<QString> problem, int keyCount,
                                    bool loading) {
    m_projects = std::move(projects);
    m_problem = std::move(problem);
    m_keyCount = keyCount;
    m_loading = loading;
    Q_EMIT changed();
}

void RevenueCatMonitor::setKeyCount(int count) {
    if (assignChanged(m_keyCount, count))
        Q_EMIT changed();
}

void RevenueCatMonitor::setLoading(bool value) {
    if (assignChanged(m_loading, value))
        Q_EMIT changed();
}

}  // namespace quillmoor

#include "moc_revenue_cat_monitor.cpp"
