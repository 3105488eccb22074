/*
 * Puts a cache and an access gate in front of the blocking secret store. load() answers from the
 * cache or reads the store; save() and remove() write to the store first and then set the cache.
 * The lock is let go around store calls, so m_cacheGeneration counts the changes made meanwhile,
 * and a load whose number is out of date returns its result without recording it. After a recorded
 * read failure, load, save and remove are refused with that code until reset().
 */
#include "app/controllers/signals/mixpanel_credential_store.h"

#include <QtCore/QMutexLocker>
#include <QtCore/QStringDecoder>

namespace quillmoor {

MixpanelCredentialStore::MixpanelCredentialStore(std::shared_ptr<SecretStore> secrets, QString accessGroup)
    : m_secrets(std::move(secrets)), m_accessGroup(std::move(accessGroup)) {}

// The cache and a recorded read failure stay, so publishing an open gate does not lift the
// failure; only reset() does.
void MixpanelCredentialStore::publish(MixpanelAccessState access) {
    QMutexLocker locker(&m_lock);
    m_access = access;
    ++m_cacheGeneration;
}

void MixpanelCredentialStore::reset(MixpanelAccessState access) {
    QMutexLocker locker(&m_lock);
    m_access = access;
    ++m_cacheGeneration;
    m_cachedSecrets.clear();
    m_readFailure.reset();
}

std::optional<SignalError> MixpanelCredentialStore::requireAccess() {
    QMutexLocker locker(&m_lock);
    // Checked before the gate, so the caller learns the code of the original failure and not the
    // general accessOff.
    if (m_readFailure)
        return SignalError::keychain(*m_readFailure);
    if (!m_access.allowsKeychain())
        return SignalError::keychain(SecretStatus::accessOff);
    return std::nullopt;
}

std::expected<SecretItemName, SignalError> MixpanelCredentialStore::query(const QString& username) {
    // For load() this is a second look, since the gate may have closed after its first; save()
    // relies on this check before its update, and remove() before its removal.
    if (auto refused = requireAccess())
        return std::unexpected(*refused);
    if (!acceptableKeychainAccessGroup(m_accessGroup))
        return std::unexpected(SignalError::keychain(SecretStatus::missingEntitlement));
    return SecretItemName{QString::fromLatin1(service), username, m_accessGroup};
}

std::expected<std::optional<QString>, SignalError> MixpanelCredentialStore::read(const SecretItemName& item) {
    const std::expected<QByteArray, qint32> value = m_secrets->read(item);
    if (!value) {
        // A missing item is an answer, not a failure: load() caches the none, and the gate stays
        // open.
        if (value.error() == SecretStatus::itemNotFound)
            return std::optional<QString>();
        return std::unexpected(SignalError::keychain(value.error()));
    }
    // Stateless makes a sequence cut off at the end an error: a lone byte 0xC3 gives decode, not a
    // shortened text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*value);
    if (decoder.hasError())
        return std::unexpected(SignalError::keychain(SecretStatus::decode));
    return std::optional<QString>(std::move(text));
}

std::expected<std::optional<QString>, SignalError> MixpanelCredentialStore::load(const QString& username) {
    if (auto refused = requireAccess())
        return std::unexpected(*refused);
    if (username.isEmpty())
        return std::optional<QString>();
    quint64 generation = 0;
    {
        QMutexLocker locker(&m_lock);
        // Taken under the same lock as the cache lookup. If it is 4 here and a save() makes it 5
        // during the read, the value read is returned but not cached, so the newly saved secret
        // stays in the cache.
        generation = m_cacheGeneration;
        // An entry that holds none means the item is known to be absent, and it spares the store
        // read just as a secret does.
        if (const auto cached = m_cachedSecrets.constFind(username); cached != m_cachedSecrets.cend())
            return *cached;
    }
    std::expected<SecretItemName, SignalError> item = query(username);
    std::expected<std::optional<QString>, SignalError> result =
        item ? read(*item) : std::expected<std::optional<QString>, SignalError>(std::unexpected(item.error()));
    QMutexLocker locker(&m_lock);
    // A read that began before a publish, reset, save or removal leaves no trace.
    if (m_cacheGeneration != generation)
        return result;
    // Errors from query() arrive here too, so an unacceptable access group is recorded like a
    // failed read.
    if (!result) {
        if (result.error().kind() == SignalError::Kind::keychain) {
            m_readFailure = qint32(result.error().code());
            m_access.recordFailure();
        }
        return result;
    }
    m_cachedSecrets.insert(username, *result);
    return result;
}

std::optional<SignalError> MixpanelCredentialStore::save(const QString& secret, const QString& username) {
    const QByteArray bytes = secret.toUtf8();
    const std::expected<SecretItemName, SignalError> item = query(username);
    if (!item)
        return item.error();
    // Only itemNotFound leads on to add(); any other failure ends the save with the cache
    // untouched.
    const qint32 status = m_secrets->update(*item, bytes);
    if (status == SecretStatus::itemNotFound) {
        // The gate may have closed since the update.
        if (auto refused = requireAccess())
            return refused;
        if (const qint32 added = m_secrets->add(*item, bytes); added != SecretStatus::success)
            return SignalError::keychain(added);
    } else if (status != SecretStatus::success) {
        return SignalError::keychain(status);
    }
    QMutexLocker locker(&m_lock);
    ++m_cacheGeneration;
    m_cachedSecrets.insert(username, secret);
    return std::nullopt;
}

std::optional<SignalError> MixpanelCredentialStore::remove(const QString& username) {
    // Without a name there is no item to remove, so the gate alone decides the answer.
    if (username.isEmpty())
        return requireAccess();
    const std::expected<SecretItemName, SignalError> item = query(username);
    if (!item)
        return item.error();
    const qint32 status = m_secrets->remove(*item);
    if (status != SecretStatus::success && status != SecretStatus::itemNotFound)
        return SignalError::keychain(status);
    QMutexLocker locker(&m_lock);
    ++m_cacheGeneration;
    // Stored as none instead of erased, so the next load() knows the item is gone without asking
    // the store.
    m_cachedSecrets.insert(username, std::nullopt);
    return std::nullopt;
}

}  // namespace quillmoor
