#include "core/signals/signal_error.h"

#include "core/signals/signals_configuration.h"
#include "core/signals/secret_status.h"

namespace quillmoor {

QString SignalError::errorDescription() const {
    switch (m_kind) {
    case Kind::keychain:
        if (m_code == SecretStatus::notAvailable)
            return QStringLiteral("No keyring answers on this desktop (there is no Secret Service on the session "
                                  "bus), so Quillmoor kept no Mixpanel credential. Install GNOME Keyring "
                                  "(gnome-keyring) or KeePassXC with its Secret Service integration on, then choose Reconnect "
                                  "Mixpanel in Connections.");
        return QStringLiteral("Quillmoor stopped accessing the Mixpanel credential. Choose Reconnect Mixpanel in "
                              "Connections to try again.");
    case Kind::http:
        return QStringLiteral("The service returned HTTP %1.").arg(m_code);
    case Kind::invalidRegion:
        return QStringLiteral("Choose the US, EU or India Mixpanel region.");
    case Kind::invalidUsername:
        return QStringLiteral("Enter a valid Mixpanel service-account username.");
    case Kind::invalidProject:
        return QStringLiteral("Mixpanel project IDs must be positive numbers.");
    case Kind::tooManyProjects:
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
        return QStringLiteral("Quillmoor keeps up to 12 RevenueCat keys.");
    case Kind::revenueCatKeychain:
        if (m_code == SecretStatus::notAvailable)
            return QStringLiteral("No keyring answers on this desktop (there is no Secret Service on the session "
                                  "bus), so Quillmoor kept no RevenueCat keys. Install GNOME Keyring (gnome-keyring) "
                                  "or KeePassXC with its Secret Service integration on, then try again in Connections.");
        return QStringLiteral("Quillmoor stopped accessing the RevenueCat keys. Try again in Connections.");
    }
    return {};
}

}  // namespace quillmoor
