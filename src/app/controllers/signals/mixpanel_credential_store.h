#pragma once

// The Mixpanel service-account secret in the secret store: one item per username
// (service "app.quillmoor.mixpanel"). Every call runs on the store's own queue. A cache
// per username spares repeated reads, and a gate set by the monitor refuses every call
// unless access is on and no read has failed since the last reset; a failed read
// closes the gate until the user reconnects or removes the credential. Nothing prompts;
// the monitor runs the blocking calls on a SecretQueue of their own.

#include <expected>
#include <memory>
#include <optional>

#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QString>

#include "app/platform/secret_store.h"
#include "core/signals/signal_error.h"
#include "core/signals/mixpanel_access_state.h"

namespace quillmoor {

class MixpanelCredentialStore {
public:
    static constexpr char service[] = "app.quillmoor.mixpanel";

    MixpanelCredentialStore(std::shared_ptr<SecretStore> secrets, QString accessGroup);

    // The monitor's two writes: publish sets the access state; reset also forgets the
    // cache and a recorded read failure.
    void publish(MixpanelAccessState access);
    void reset(MixpanelAccessState access);

    // Blocking; on the queue only, never on the main thread.
    std::expected<std::optional<QString>, SignalError> load(const QString& username);
    std::optional<SignalError> save(const QString& secret, const QString& username);
    std::optional<SignalError> remove(const QString& username);

private:
    std::optional<SignalError> requireAccess();
    std::expected<SecretItemName, SignalError> query(const QString& username);
    std::expected<std::optional<QString>, SignalError> read(const SecretItemName& item);

    std::shared_ptr<SecretStore> m_secrets;
    QString m_accessGroup;

    // Guards the four values below; never held across a secret-store call.
    QMutex m_lock;
    MixpanelAccessState m_access;
    quint64 m_cacheGeneration = 0;
    QHash<QString, std::optional<QString>> m_cachedSecrets;
    std::optional<qint32> m_readFailure;
};

}  // namespace quillmoor
