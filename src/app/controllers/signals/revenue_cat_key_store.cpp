/*
 * Maps a list of keys to a single secret item and back, turning store statuses into SignalErrors.
 * query guards each access by checking the access group before the store is touched. addKeys is
 * built from loadKeys and saveKeys and takes no lock, so calls must not overlap.
 */
#include "app/controllers/signals/revenue_cat_key_store.h"

#include <QtCore/QStringDecoder>

#include "core/signals/revenue_cat_signals.h"

namespace quillmoor {

RevenueCatKeyStore::RevenueCatKeyStore(std::shared_ptr<SecretStore> secrets, QString accessGroup)
    : m_secrets(std::move(secrets)), m_accessGroup(std::move(accessGroup)) {}

std::expected<SecretItemName, SignalError> RevenueCatKeyStore::query() const {
    if (!acceptableKeychainAccessGroup(m_accessGroup))
        return std::unexpected(SignalError::revenueCatKeychain(SecretStatus::missingEntitlement));
    return SecretItemName{QString::fromLatin1(service), QString::fromLatin1(account), m_accessGroup};
}

std::expected<QStringList, SignalError> RevenueCatKeyStore::loadKeys() {
    const auto item = query();
    if (!item)
        return std::unexpected(item.error());
    const std::expected<QByteArray, qint32> value = m_secrets->read(*item);
    if (!value) {
        // A missing item is how "no keys" is stored, so it reads as an empty list and not as a
        // failure.
        if (value.error() == SecretStatus::itemNotFound)
            return QStringList();
        return std::unexpected(SignalError::revenueCatKeychain(value.error()));
    }
    // Stateless makes a sequence cut off at the end of the bytes count as an error. Decoding
    // happens on conversion to QString, so hasError is asked after that.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(*value);
    if (decoder.hasError())
        return std::unexpected(SignalError::revenueCatKeychain(SecretStatus::decode));
    return RevenueCatSignals::normalizedKeys(text);
}

std::optional<SignalError> RevenueCatKeyStore::saveKeys(const QStringList& keys) {
    const auto item = query();
    if (!item)
        return item.error();
    if (keys.isEmpty()) {
        const qint32 status = m_secrets->remove(*item);
        // Deleting what is not there already gives the wanted result, so removing twice succeeds.
        if (status != SecretStatus::success && status != SecretStatus::itemNotFound)
            return SignalError::revenueCatKeychain(status);
        return std::nullopt;
    }
    const QByteArray value = keys.join(u'\n').toUtf8();
    qint32 status = m_secrets->update(*item, value);
    // The first save finds no item to update and creates it.
    if (status == SecretStatus::itemNotFound)
        status = m_secrets->add(*item, value);
    if (status != SecretStatus::success)
        return SignalError::revenueCatKeychain(status);
    return std::nullopt;
}

std::expected<int, SignalError> RevenueCatKeyStore::addKeys(const QStringList& keys) {
    std::expected<QStringList, SignalError> stored = loadKeys();
    // Stops before any write, so an item that could not be read is not replaced by the new keys
    // alone.
    if (!stored)
        return std::unexpected(stored.error());
    for (const QString& key : keys) {
        if (!stored->contains(key))
            stored->append(key);
    }
    // Counted after duplicates are skipped: 11 stored plus 2 new makes 13 and is refused, while 12
    // stored plus one of the same stays at 12 and passes.
    if (stored->size() > maximumKeys)
        return std::unexpected(SignalError::tooManyRevenueKeys());
    if (auto failure = saveKeys(*stored))
        return std::unexpected(*failure);
    return int(stored->size());
}

}  // namespace quillmoor
