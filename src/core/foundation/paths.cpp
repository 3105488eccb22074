/*
 * Builds each location afresh on every call and caches nothing, so a changed environment shows at
 * once. Base folders come from absoluteEnv(), whose empty result sends the caller to a default
 * under home(). The videos, documents and download folders ask userDir() first, which looks below
 * xdgConfigHome(), so moving the config folder can move these too.
 */
#include "core/foundation/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include "core/foundation/private_files.h"

namespace quillmoor::paths {
namespace {

QString absoluteEnv(const char* name) {
    const QString value = qEnvironmentVariable(name);
    // The XDG rules ignore relative values.
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QString();
}

// user-dirs.dirs is a few lines; anything longer is not one.
constexpr qint64 kUserDirsMaxBytes = 64 * 1024;

// Reads XDG_VIDEOS_DIR="$HOME/Movies" style lines from user-dirs.dirs: a regular file only,
// never waiting on a FIFO put in its place.
QString userDir(const QString& key) {
    // A file that cannot be read gives an empty string, which callers take as "use the default".
    const auto bytes = PrivateFiles::read(xdgConfigHome() + QStringLiteral("/user-dirs.dirs"), kUserDirsMaxBytes);
    if (!bytes)
        return {};
    for (const QByteArray& raw : bytes->split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // Matching the key together with its "=" keeps a longer key that starts the same way from
        // being taken for it.
        if (line.startsWith(u'#') || !line.startsWith(key + u'='))
            continue;
        QString value = line.mid(key.size() + 1);
        // The size test keeps a lone quote from counting as both the opening and the closing one.
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        // "$HOME" is 5 characters: with a home of /home/u, "$HOME/Movies" becomes
        // "/home/u/Movies".
        if (value.startsWith(QLatin1StringView("$HOME")))
            value = home() + value.mid(5);
        // The first matching line decides, even when its value is relative and gives an empty
        // result.
        return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QString();
    }
    return {};
}

}  // namespace

QString home() {
    const QString fromEnv = absoluteEnv("HOME");
    if (!fromEnv.isEmpty())
        return fromEnv;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return QDir::cleanPath(QString::fromLocal8Bit(entry->pw_dir));
    // The root keeps the result absolute when neither HOME nor the account names a folder.
    return QDir::rootPath();
}

QString xdgDataHome() {
    const QString value = absoluteEnv("XDG_DATA_HOME");
    return value.isEmpty() ? home() + QStringLiteral("/.local/share") : value;
}

QString xdgConfigHome() {
    const QString value = absoluteEnv("XDG_CONFIG_HOME");
    return value.isEmpty() ? home() + QStringLiteral("/.config") : value;
}

QString supportDirectory() {
    return xdgDataHome() + QStringLiteral("/Quillmoor");
}

QString quillmoorHome() {
    return home() + QStringLiteral("/.quillmoor");
}

QString moviesDirectory() {
    QString videos = userDir(QStringLiteral("XDG_VIDEOS_DIR"));
    if (videos.isEmpty())
        videos = home() + QStringLiteral("/Videos");
    return videos + QStringLiteral("/Quillmoor");
}

QString documentsDirectory() {
    const QString documents = userDir(QStringLiteral("XDG_DOCUMENTS_DIR"));
    return documents.isEmpty() ? home() + QStringLiteral("/Documents") : documents;
}

std::optional<QString> downloadsDirectory() {
    QString downloads = userDir(QStringLiteral("XDG_DOWNLOAD_DIR"));
    if (downloads.isEmpty())
        downloads = home() + QStringLiteral("/Downloads");
    // Both sides are cleaned so that a trailing slash does not hide the match: "$HOME/" expands to
    // "/home/u/" and compares as "/home/u".
    if (QDir::cleanPath(downloads) == QDir::cleanPath(home()))
        return std::nullopt;
    return downloads;
}

QString preferencesFile(const QString& domain) {
    return xdgConfigHome() + QStringLiteral("/Quillmoor/") + domain + QStringLiteral(".conf");
}

QString resourcesDirectory() {
    // applicationDirPath() needs an application object; before one exists the current folder
    // stands in. A program in /usr/bin gets /usr/share/quillmoor.
    const QString bin = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return QDir::cleanPath(bin + QStringLiteral("/../share/quillmoor"));
}

}  // namespace quillmoor::paths
