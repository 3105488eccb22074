#pragma once

// The user's RevenueCat API v2 secret keys (one Secret Service item) and the revenue read
// with them: every project of every key, once at start and then every 600 s, published
// with one problem sentence and the number of stored keys. A refresh applies its result
// only if the stored keys did not change meanwhile. Read-only towards RevenueCat. Main
// thread.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include "core/signals/signal_error.h"
#include "core/signals/revenue_project.h"
#include "core/network/service_endpoints.h"
#include "core/foundation/timer_source.h"

namespace quillmoor {

class BoundedNetworkReader;
class RevenueCatFeed;
class RevenueCatKeyStore;
class SecretQueue;
class SecretStore;

class RevenueCatMonitor : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RevenueCatMonitor)

public:
    static constexpr double loopInterval = 600;

    struct Services {
        std::shared_ptr<SecretStore> secrets;    // the desktop's Secret Service when empty
        std::optional<QString> accessGroup;      // the compiled-in group when unset
        BoundedNetworkReader* reader = nullptr;  // an own reader when empty
        ServiceEndpoints endpoints = ServiceEndpoints::defaults();
        TimerSource* timers = nullptr;           // boot-time timers when empty
    };

    using Completion = std::function<void(std::optional<SignalError>)>;

    explicit RevenueCatMonitor(QObject* parent = nullptr);
    explicit RevenueCatMonitor(Services services, QObject* parent = nullptr);
    ~RevenueCatMonitor() override;

    const QList<RevenueProject>& projects() const { return m_projects; }
    const std::optional<QString>& problem() const { return m_problem; }
    int keyCount() const { return m_keyCount; }
    bool loading() const { return m_loading; }
    bool running() const { return m_loop != nullptr; }

    void start();
    void stop();
    // One refresh unless one is under way.
    void refresh();
    // Adds the keys found in pasted text (blank text adds nothing and succeeds), then
    // reads again.
    void addKeys(const QString& text, Completion done);
    // Deletes every stored key, clears the figures, then reads again.
    void removeKeys(Completion done);
    // Counts the stored keys in the background (0 when they cannot be read).
    void loadKeyCount();

    // Self-checks and renders: plain assignments, nothing stored or fetched.
    void showReading(QList<RevenueProject> projects, std::optional<QString> problem, int keyCount, bool loading);

Q_SIGNALS:
    // projects, problem, keyCount or loading changed.
    void changed();

private:
    void restart();
    void armLoop();
    void cancelRefresh();
    void publish(int keyCount, QList<RevenueProject> projects, std::optional<QString> problem);
    void setKeyCount(int count);
    void setLoading(bool value);

    Services m_services;
    std::unique_ptr<BoundedNetworkReader> m_ownReader;
    std::unique_ptr<TimerSource> m_ownTimers;
    // Calls in flight keep the key store alive past the monitor.
    std::shared_ptr<RevenueCatKeyStore> m_keys;
    std::unique_ptr<SecretQueue> m_keysQueue;
    std::unique_ptr<RevenueCatFeed> m_feed;

    QList<RevenueProject> m_projects;
    std::optional<QString> m_problem;
    int m_keyCount = 0;
    bool m_loading = false;
    std::unique_ptr<TimerSource::Pending> m_loop;
    bool m_refreshActive = false;
    quint64 m_refreshToken = 0;
    quint64 m_generation = 0;
};

}  // namespace quillmoor
