#pragma once

// The status codes of the credential stores; the numbers are the ones the stored problem
// reports and the tests name. The integrations' error sentences read them, so they live
// beside the integrations rather than with the desktop's secret store.

#include <QtCore/QtGlobal>

namespace quillmoor::SecretStatus {

inline constexpr qint32 success = 0;
inline constexpr qint32 itemNotFound = -25300;
inline constexpr qint32 notAvailable = -25291;          // no Secret Service on the session bus
inline constexpr qint32 interactionNotAllowed = -25308;  // the keyring is locked
inline constexpr qint32 noDefaultCollection = -25307;    // no default keyring to add to
inline constexpr qint32 promptRefused = -128;            // the service wanted a prompt; none is shown
inline constexpr qint32 decode = -26275;                // a value that is not UTF-8
inline constexpr qint32 missingEntitlement = -34018;    // no acceptable access group
inline constexpr qint32 serviceFailed = -2070;          // the Secret Service answered with another failure
// Not from a store: Quillmoor itself stopped using the credential (disconnected, or a
// failure that asks for a reconnect).
inline constexpr qint32 accessOff = -1;

}  // namespace quillmoor::SecretStatus
