#pragma once

#include <variant>

#include <QtCore/QString>

#include "core/foundation/json_fwd.h"

namespace quillmoor {

// The one error of the Mixpanel and RevenueCat integrations. The description is fixed
// English, shown as it stands; it never carries a key or a credential. A credential
// store's failure says what the user can do about its status (SecretStatus): a desktop
// without a keyring gets what to install.
class SignalError {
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

    static SignalError keychain(qint32 status) { return SignalError(Kind::keychain, status); }
    static SignalError http(int status) { return SignalError(Kind::http, status); }
    static SignalError invalidRegion() { return SignalError(Kind::invalidRegion); }
    static SignalError invalidUsername() { return SignalError(Kind::invalidUsername); }
    static SignalError invalidProject() { return SignalError(Kind::invalidProject); }
    static SignalError tooManyProjects() { return SignalError(Kind::tooManyProjects); }
    static SignalError duplicateProject() { return SignalError(Kind::duplicateProject); }
    static SignalError missingCredentials() { return SignalError(Kind::missingCredentials); }
    static SignalError connectionBusy() { return SignalError(Kind::connectionBusy); }
    static SignalError invalidResponse() { return SignalError(Kind::invalidResponse); }
    static SignalError wrongWindow() { return SignalError(Kind::wrongWindow); }
    static SignalError hourlyUniques() { return SignalError(Kind::hourlyUniques); }
    static SignalError responseTooLarge() { return SignalError(Kind::responseTooLarge); }
    static SignalError tooManyRevenueKeys() { return SignalError(Kind::tooManyRevenueKeys); }
    // The RevenueCat key store's failure: its own sentence, so that a locked RevenueCat
    // item never tells the user to reconnect Mixpanel.
    static SignalError revenueCatKeychain(qint32 status) {
        return SignalError(Kind::revenueCatKeychain, status);
    }

    Kind kind() const { return m_kind; }
    // The keychain status or the HTTP status; 0 for the other cases.
    qint64 code() const { return m_code; }

    QString errorDescription() const;

    bool operator==(const SignalError&) const = default;

private:
    explicit SignalError(Kind kind, qint64 code = 0) : m_kind(kind), m_code(code) {}

    Kind m_kind;
    qint64 m_code;
};

// An answer is refused with the integration's error, or with the JSON parser's own
// error for bytes that are not JSON.
using SignalFailure = std::variant<SignalError, json::DecodeError>;

}  // namespace quillmoor
