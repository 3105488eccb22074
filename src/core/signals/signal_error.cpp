/*
 * Turns each error kind into the sentence the user reads. Most kinds have a fixed text, and a few
 * insert a number such as the HTTP status or the project limit. The two credential-store kinds
 * share one helper, which picks the advice by status and fills in wording that belongs to Mixpanel
 * or to RevenueCat. The sentences are complete as returned, with nothing left for the caller to
 * add.
 */
#include "core/signals/signal_error.h"

#include "core/signals/signals_configuration.h"
#include "core/signals/secret_status.h"

namespace quillmoor {

namespace {

// What a credential store's status means and how to mend it: `held` names what Quillmoor
// keeps there, `retry` says where to try again. Statuses without a known mend say only
// that Quillmoor stopped, with `stopped`.
QString keyringSentence(qint32 status, const QString& held, const QString& retry, const QString& stopped) {
    // Each mended case puts `held` at %1 and `retry` at %2. Since `retry` follows "then" and comes
    // before the full stop, it must be a lower-case instruction without punctuation of its own.
    switch (status) {
    case SecretStatus::notAvailable:
        return QStringLiteral("No keyring answers on this desktop (there is no Secret Service on the session bus), "
                              "so Quillmoor kept no %1. Install GNOME Keyring (gnome-keyring) or KeePassXC with its "
                              "Secret Service integration on, then %2.")
            .arg(held, retry);
    case SecretStatus::interactionNotAllowed:
        return QStringLiteral("Your keyring is locked, so Quillmoor could not use the %1 (Quillmoor never unlocks it "
                              "itself). Unlock it in Passwords and Keys (seahorse) or in KeePassXC, then %2.")
            .arg(held, retry);
    case SecretStatus::noDefaultCollection:
        return QStringLiteral("Your keyring service has no default keyring to keep the %1 in (GNOME Keyring makes "
                              "one only at a GNOME login). In Passwords and Keys (seahorse), add a password keyring "
                              "and set it as the default, then %2.")
            .arg(held, retry);
    case SecretStatus::promptRefused:
        return QStringLiteral("Your keyring wanted to show a prompt before Quillmoor could use the %1, and Quillmoor "
                              "never opens keyring prompts. Unlock the keyring and turn off its confirmation for "
                              "Quillmoor, then %2.")
            .arg(held, retry);
    case SecretStatus::serviceFailed:
        return QStringLiteral("Your keyring service answered with an error, so Quillmoor could not use the %1. "
                              "Restart the keyring (log out and back in, or restart KeePassXC), then %2.")
            .arg(held, retry);
    // Statuses such as itemNotFound, decode, missingEntitlement and accessOff end here. `stopped`
    // is returned as it stands, so it must be a whole sentence that already names the credential
    // and the way to retry.
    default:
        return stopped;
    }
}

}  // namespace

QString SignalError::errorDescription() const {
    switch (m_kind) {
    case Kind::keychain:
        // The code is held as 64 bits because it serves HTTP statuses too. Narrowing loses nothing
        // here, as the keychain factory takes a qint32.
        return keyringSentence(qint32(m_code), QStringLiteral("Mixpanel credential"),
                               QStringLiteral("choose Reconnect Mixpanel in Connections"),
                               QStringLiteral("Quillmoor stopped accessing the Mixpanel credential. Choose Reconnect "
                                              "Mixpanel in Connections to try again."));
    case Kind::http:
        // A status of 429 reads "The service returned HTTP 429."
        return QStringLiteral("The service returned HTTP %1.").arg(m_code);
    case Kind::invalidRegion:
        return QStringLiteral("Choose the US, EU or India Mixpanel region.");
    case Kind::invalidUsername:
        return QStringLiteral("Enter a valid Mixpanel service-account username.");
    case Kind::invalidProject:
        return QStringLiteral("Mixpanel project IDs must be positive numbers.");
    case Kind::tooManyProjects:
        // The number comes from the constant that validated() checks against, so the sentence
        // follows a changed limit; at 5 it reads "Add up to 5 Mixpanel projects."
        return QStringLiteral("Add up to %1 Mixpanel projects.").arg(SignalsConfiguration::maxProjects);
    case Kind::duplicateProject:
        return QStringLiteral("Each Mixpanel project can be added once.");
    case Kind::missingCredentials:
        return QStringLiteral("Add a Mixpanel service account in Settings → Connections.");
    case Kind::connectionBusy:
        return QStringLiteral("Wait for the Mixpanel connection change to finish.");
    case Kind::invalidResponse:
        return QStringLiteral("The service returned an unreadable reading.");
    case Kind::wrongWindow:
        return QStringLiteral("Mixpanel returned a different time window; the 24-hour count is unavailable.");
    case Kind::hourlyUniques:
        return QStringLiteral("Mixpanel returned time buckets; a whole-window unique count is required.");
    case Kind::responseTooLarge:
        return QStringLiteral("The service response exceeded Quillmoor’s reading limit.");
    case Kind::tooManyRevenueKeys:
        // The 12 is part of the text and does not follow RevenueCatSignals::maxKeys; whoever
        // changes that constant has to change this sentence as well.
        return QStringLiteral("Quillmoor keeps up to 12 RevenueCat keys.");
    case Kind::revenueCatKeychain:
        // Same statuses and advice as the Mixpanel case, but with the RevenueCat wording in all
        // three places, so a locked keyring here asks the user to unlock it and "try again in
        // Connections".
        return keyringSentence(qint32(m_code), QStringLiteral("RevenueCat keys"),
                               QStringLiteral("try again in Connections"),
                               QStringLiteral("Quillmoor stopped accessing the RevenueCat keys. Try again in "
                                              "Connections."));
    }
    // Reached only when m_kind is none of the enumerators. With no default label in the switch,
    // compilers that warn about unhandled enumerators can point out a new kind that has no
    // sentence yet.
    return {};
}

}  // namespace quillmoor
