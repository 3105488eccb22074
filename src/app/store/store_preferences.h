#pragma once

// The store's preference keys, each declared once with its stored type, and the typed
// reads and writes over `Preferences`. A stored value of another type reads as absent.

#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "core/foundation/preferences.h"

namespace quillmoor::StorePreferences {

template <typename T>
struct Key {
    PreferenceKey name;
    QString text() const { return name.text(); }
};

inline constexpr Key<bool> soundEnabled{"soundEnabled"};
inline constexpr Key<QString> soundTheme{"soundTheme"};
inline constexpr Key<double> soundVolume{"soundVolume"};
inline constexpr Key<bool> musicEnabled{"musicEnabled"};
inline constexpr Key<bool> mcpEnabled{"mcpEnabled"};
inline constexpr Key<bool> demoMode{"demoMode"};
inline constexpr Key<QString> sshDestination{"sshDestination"};
inline constexpr Key<double> inboxSeenAt{"inboxSeenAt"};
inline constexpr Key<QByteArray> inboxClearances{"inboxClearances"};
inline constexpr Key<QByteArray> sessionAlertModes{"sessionAlertModes"};
// Read by the live sources.
inline constexpr Key<bool> watchThisMac{"watchThisMac"};
// The status-line helper: whether it may say the app is not open (the run monitor
// copies it into the run record), and the command found in place after the last install.
inline constexpr Key<bool> statusLineOpenHint{"statusLineOpenHint"};
inline constexpr Key<QString> statusLineHelperCommand{"statusLineHelperCommand"};
// Per tailnet address, the SSH alias a machine is read through (JSON data: an object of
// texts). Nothing in the app writes it.
inline constexpr Key<QByteArray> fleetSSHOverrides{"fleetSSHOverrides"};

// The isolated defaults suite of self-check instances.
inline constexpr char kDiagnosticsDomain[] = "app.quillmoor.diagnostics";

std::optional<bool> read(const Preferences& defaults, Key<bool> key);
std::optional<double> read(const Preferences& defaults, Key<double> key);
std::optional<QString> read(const Preferences& defaults, Key<QString> key);
std::optional<QByteArray> read(const Preferences& defaults, Key<QByteArray> key);

void write(Preferences& defaults, Key<bool> key, bool value);
void write(Preferences& defaults, Key<double> key, double value);
void write(Preferences& defaults, Key<QString> key, const QString& value);
void write(Preferences& defaults, Key<QByteArray> key, const QByteArray& value);

}  // namespace quillmoor::StorePreferences
