/*
 * Judges a path by its text alone, without asking whether it exists; canRegister leaves the
 * temporary-folder test to temporaryFolder.
 */
#include "core/lifecycle/login_item_policy.h"

#include <QtCore/QDir>

namespace quillmoor::LoginItemPolicy {

bool canRegister(const QString& bundlePath, const QString& home) {
    if (bundlePath.endsWith(QStringLiteral(".app"))) {
        return bundlePath.startsWith(QStringLiteral("/Applications/")) ||
               (!home.isEmpty() && bundlePath.startsWith(home + QStringLiteral("/Applications/")));
    }
    // Only an already clean path passes: "/opt/../tmp/x" would not match the "/tmp/" prefix below.
    if (!QDir::isAbsolutePath(bundlePath) || QDir::cleanPath(bundlePath) != bundlePath)
        return false;
    return !temporaryFolder(bundlePath);
}

std::optional<QString> temporaryFolder(const QString& programPath) {
    const QString temporary[] = {QStringLiteral("/tmp"), QStringLiteral("/var/tmp"), QStringLiteral("/dev/shm"),
                                 QDir::cleanPath(QDir::tempPath())};
    for (const QString& folder : temporary) {
        // The added slash keeps "/tmpfiles/x" from counting as inside "/tmp".
        if (programPath.startsWith(folder + QLatin1Char('/')))
            return folder;
    }
    return std::nullopt;
}

}  // namespace quillmoor::LoginItemPolicy
