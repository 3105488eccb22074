#include "app/shell/legacy_folder_import.h"

#include <filesystem>
#include <system_error>

#include <QtCore/QFile>

namespace quillmoor::LegacyFolderImport {

namespace fs = std::filesystem;

namespace {

fs::path nativePath(const QString& path) {
    return fs::path(QFile::encodeName(path).toStdString());
}

QString failure(const char* step, const std::error_code& error) {
    return QString::fromLatin1(step) + QStringLiteral(": ") + QString::fromLocal8Bit(error.message());
}

// Whether anything, a dangling link included, sits at the path.
bool occupied(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

}  // namespace

QString stagingPath(const QString& destination) {
    QString trimmed = destination;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed + QStringLiteral(".importing");
}

std::expected<void, QString> copy(const QString& source, const QString& destination) {
    const fs::path from = nativePath(source);
    const fs::path to = nativePath(destination);
    if (!occupied(from) || occupied(to))
        return {};

    const fs::path staging = nativePath(stagingPath(destination));
    std::error_code error;
    if (occupied(staging)) {
        // remove_all works on the link itself when the staging path is a symbolic link,
        // and never descends through links inside a staging folder.
        fs::remove_all(staging, error);
        if (error)
            return std::unexpected(failure("Could not remove the unfinished copy", error));
    }
    fs::copy(from, staging, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error)
        return std::unexpected(failure("Could not copy the folder", error));
    fs::rename(staging, to, error);
    if (error)
        return std::unexpected(failure("Could not move the copy into place", error));
    return {};
}

}  // namespace quillmoor::LegacyFolderImport
