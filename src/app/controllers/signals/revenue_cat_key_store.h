#pragma once

// Every RevenueCat key of the user in one secret-store item (service
// "app.quillmoor.revenuecat", account "secret-keys"): the keys joined by line feeds, no
// item at all for none. Read back through the key normaliser, so a hand-edited item reads
// like pasted text. Blocking calls for the monitor's queue; failures carry the
// RevenueCat sentence, never the Mixpanel one.

#include <expected>
#include <memory>
#include <optional>

#include <QtCore/QStringList>

#include "app/platform/secret_store.h"
#include "core/signals/signal_error.h"

namespace quillmoor {

class RevenueCatKeyStore {
public:
    static constexpr char service[] = "app.quillmoor.revenuecat";
    static constexpr char account[] = "secret-keys";
    static constexpr int maximumKeys = 12;

    RevenueCatKeyStore(std::shared_ptr<SecretStore> secrets, QString accessGroup);

    std::expected<QStringList, SignalError> loadKeys();
    // Replaces the stored keys; an empty list deletes the item.
    std::optional<SignalError> saveKeys(const QStringList& keys);
    // Reads, merges new keys after the stored ones and writes, as one unit; refuses more
    // than twelve without writing. The stored count on success.
    std::expected<int, SignalError> addKeys(const QStringList& keys);

private:
    std::expected<SecretItemName, SignalError> query() const;

    std::shared_ptr<SecretStore> m_secrets;
    QString m_accessGroup;
};

}  // namespace quillmoor
