#pragma once

#include <variant>

#include <QtCore/QString>

#include "core/foundation/json.h"

namespace quillmoor {

// The one error of the Mixpanel and RevenueCat integrations. The description is fixed
// English, shown as it stands; it never carries a key or a credential. A credential
// store's failure says what the user can do about its status (SecretStatus): a desktop
// without a keyring gets what to install.
class IntegrationError {
public:
    enum class Kind : quint8 {
        keychain,
        http,
        invalidRegion,
        invalidUsername,
        invalidProject,
        tooManyProjects,
        duplicateProject,
        missingCredentials,
        connectionBusy,
        invalidResponse,
        wrongWindow,
        hourlyUniques,
        responseTooLarge,
        tooManyRevenueKeys,
        revenueCatKeychain,
    };

    static IntegrationError keychain(qint32 status) { return IntegrationError(Kind::keychain, status); }
    static IntegrationError http(int status) { return IntegrationError(Kind::http, status); }
    static IntegrationError invalidRegion() { return IntegrationError(Kind::invalidRegion); }
    static IntegrationError invalidUsername() { return IntegrationError(Kind::invalidUsername); }
    static IntegrationError invalidProject() { return IntegrationError(Kind::invalidProject); }
    static IntegrationError tooManyProjects() { return IntegrationError(Kind::tooManyProjects); }
    static IntegrationError duplicateProject() { return IntegrationError(Kind::duplicateProject); }
    static IntegrationError missingCredentials() { return IntegrationError(Kind::missingCredentials); }
    static IntegrationError connectionBusy() { return IntegrationError(Kind::connectionBusy); }
    static IntegrationError invalidResponse() { return IntegrationError(Kind::invalidResponse); }
    static IntegrationError wrongWindow() { return IntegrationError(Kind::wrongWindow); }
    static IntegrationError hourlyUniques() { return IntegrationError(Kind::hourlyUniques); }
    static IntegrationError responseTooLarge() { return IntegrationError(Kind::responseTooLarge); }
    static IntegrationError tooManyRevenueKeys() { return IntegrationError(Kind::tooManyRevenueKeys); }
    // The RevenueCat key store's failure: its own sentence, so that a locked RevenueCat
    // item never tells the user to reconnect Mixpanel.
    static IntegrationError revenueCatKeychain(qint32 status) {
        return IntegrationError(Kind::revenueCatKeychain, status);
    }

    Kind kind() const { return m_kind; }
    // The keychain status or the HTTP status; 0 for the other cases.
    qint64 code() const { return m_code; }

    QString errorDescription() const;

    bool operator==(const IntegrationError&) const = default;

private:
    explicit IntegrationError(Kind kind, qint64 code = 0) : m_kind(kind), m_code(code) {}

    Kind m_kind;
    qint64 m_code;
};

// An answer is refused with the integration's error, or with the JSON parser's own
// error for bytes that are not JSON.
using IntegrationFailure = std::variant<IntegrationError, json::DecodeError>;

}  // namespace quillmoor
