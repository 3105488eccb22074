#include "app/hooks/footprint_removal.h"

#include <filesystem>
#include <system_error>

#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>

namespace quillmoor::FootprintRemoval {

namespace {
Q_LOGGING_CATEGORY(lcRemoval, "app.quillmoor.Removal")

QStringList& pending() {
    static QStringList paths;
    return paths;
}
}  // namespace

void leaveForQuit(const QString& path) {
    if (!pending().contains(path))
        pending().append(path);
}

QStringList pendingForQuit() {
    return pending();
}

void finishOnQuit() {
    const QStringList paths = std::exchange(pending(), {});
    for (const QString& path : paths) {
        std::error_code error;
        std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
        if (error)
            qCWarning(lcRemoval, "Could not remove %s: %s", qUtf8Printable(path), error.message().c_str());
    }
}

}  // namespace quillmoor::FootprintRemoval
