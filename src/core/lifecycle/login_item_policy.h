#pragma once

// Whether the app may be registered to open at login from where it runs.

#include <optional>

#include <QtCore/QString>

namespace quillmoor::LoginItemPolicy {

// An app bundle (".app") directly under /Applications or the home folder's
// Applications folder; or an absolute program path, not an app bundle, outside the
// temporary folders (/tmp, /var/tmp, /dev/shm and the system's temporary folder).
bool canRegister(const QString& bundlePath, const QString& home);

// The temporary folder a program path lies in, or none.
std::optional<QString> temporaryFolder(const QString& programPath);

}  // namespace quillmoor::LoginItemPolicy
