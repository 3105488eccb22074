/*
 * Decides whether the plugin file may be written or deleted, using the marker at its start as
 * proof that the app owns it. An install settles three questions in turn, namely whether there is
 * a usable bundled plugin, whether OpenCode is present and what sits at the target, and changes
 * the disk only once all three allow it. Removal finds the target the same way and applies the
 * same marker test. Nothing is remembered between calls, so each decision rests on a fresh read.
 */
#include "app/controllers/sources/opencode_plugin.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

#include "app/controllers/sources/live_sources.h"
#include "core/foundation/paths.h"
#include "core/foundation/private_files.h"

namespace quillmoor::OpenCodePlugin {

namespace {

// Unlike QString::trimmed(), this leaves newlines and other whitespace in place. For " /a\t" start
// stops at 1 and end at 3, leaving "/a"; for blank-only text start reaches the end and the result
// is empty.
QString trimmedSpacesAndTabs(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.sliced(start, end - start);
}

QString configurationFolder(const QHash<QString, QString>& environment, const QString& home) {
    const auto found = environment.constFind(QStringLiteral("XDG_CONFIG_HOME"));
    if (found != environment.constEnd()) {
        const QString trimmed = trimmedSpacesAndTabs(*found);
        // An empty or blank value fails this test just as a relative one does, so it counts as
        // unset: with home /home/u, "conf" gives /home/u/.config.
        if (trimmed.startsWith(u'/'))
            return trimmed;
    }
    return QDir(home).filePath(QStringLiteral(".config"));
}

// What sits at the plugin's path.
struct Installed {
    enum class Kind : quint8 { missing, file, foreign };
    Kind kind = Kind::missing;
    QByteArray bytes;
};

// Reads the installed plugin without following a link and without waiting on a pipe or
// device: only a regular file is read, and only as far as one byte past the largest
// plugin. Anything else at that path is the user's.
Installed readInstalled(const QString& path) {
    // The extra byte keeps an oversized file from passing as current: its head of 65,537 bytes
    // can't equal a bundled plugin of at most 65,536.
    auto bytes = PrivateFiles::readHead(path, maximumSize + 1);
    if (bytes)
        return {Installed::Kind::file, std::move(*bytes)};
    if (bytes.error() == PrivateFiles::ReadFailure::missing)
        return {Installed::Kind::missing, {}};
    return {Installed::Kind::foreign, {}};
}

// Creates the missing folders of `path`, each owner-only; existing ones stay as they are.
std::optional<QString> makeFolders(const QString& path) {
    // Collected by climbing from the deepest folder and prepending, so parents are created before
    // their children: if only /home/u exists, the order is .config, .config/opencode,
    // .config/opencode/plugins.
    QStringList missing;
    QString folder = QDir::cleanPath(path);
    while (!QFileInfo(folder).isDir()) {
        missing.prepend(folder);
        const QString parent = QFileInfo(folder).path();
        // The root is its own parent, so the climb has to stop here or it would never end.
        if (parent == folder)
            break;
        folder = parent;
    }
    for (const QString& one : std::as_const(missing)) {
        if (::mkdir(QFile::encodeName(one).constData(), 0700) != 0 && errno != EEXIST)
            return QStringLiteral("Could not create %1: %2").arg(one, QString::fromLocal8Bit(std::strerror(errno)));
        // The umask can only take bits away; make it exactly owner-only.
        ::chmod(QFile::encodeName(one).constData(), 0700);
    }
    // mkdir also reports EEXIST when something other than a folder holds the name, so getting
    // through the loop doesn't prove that the path is a folder.
    if (!QFileInfo(path).isDir())
        return QStringLiteral("Could not create %1").arg(path);
    return std::nullopt;
}

}  // namespace

QString directory(const QHash<QString, QString>& environment, const QString& home) {
    return configurationFolder(environment, home) + QStringLiteral("/opencode/plugins");
}

QString file() {
    return directory(LiveSources::processEnvironment(), paths::home()) + u'/' + QLatin1StringView(fileName);
}

bool isOpenCodePresent(const QHash<QString, QString>& environment, const QString& home) {
    if (QFileInfo(configurationFolder(environment, home) + QStringLiteral("/opencode")).exists())
        return true;
    if (QFileInfo(QDir(home).filePath(QStringLiteral(".opencode/bin/opencode"))).exists())
        return true;
    // An empty PATH entry traditionally means the current directory. Dropping those here and
    // relative ones below keeps the search independent of where the app was started.
    const QStringList folders = environment.value(QStringLiteral("PATH")).split(u':', Qt::SkipEmptyParts);
    for (const QString& folder : folders) {
        if (!folder.startsWith(u'/'))
            continue;
        const QFileInfo program(folder + QStringLiteral("/opencode"));
        if (program.isFile() && program.isExecutable())
            return true;
    }
    return false;
}

std::optional<QByteArray> bundled(const QString& resourcePath) {
    QFile resource(resourcePath);
    if (!resource.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = resource.read(maximumSize + 1);
    // read() returns only bytes, so without the error check a read that failed partway would pass
    // for a complete, shorter plugin.
    if (bytes.size() > maximumSize || resource.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> bundled() {
    return bundled(paths::resourcesDirectory() + u'/' + QLatin1StringView(resourceName));
}

std::expected<bool, QString> install(const QHash<QString, QString>& environment, const QString& home,
                                     const QString& resourcePath) {
    const auto plugin = bundled(resourcePath);
    if (!plugin)
        return false;
    if (!isOpenCodePresent(environment, home))
        return false;
    const QString folder = directory(environment, home);
    const QString target = folder + u'/' + QLatin1StringView(fileName);
    const Installed installed = readInstalled(target);
    if (installed.kind == Installed::Kind::foreign)
        return false;
    // No version is compared: a marked file that differs in even one byte is replaced, local edits
    // included.
    if (installed.kind == Installed::Kind::file &&
        (!installed.bytes.startsWith(marker) || installed.bytes == *plugin))
        return false;
    // Comes after every check, so an install that declines leaves no new folders behind.
    if (const auto failure = makeFolders(folder))
        return std::unexpected(*failure);
    // Leftovers of an earlier write that was cut short.
    PrivateFiles::sweepLeftovers(target);
    if (!PrivateFiles::write(*plugin, target))
        return std::unexpected(QStringLiteral("Could not write %1").arg(target));
    return true;
}

std::expected<bool, QString> install() {
    return install(LiveSources::processEnvironment(), paths::home(),
                   paths::resourcesDirectory() + u'/' + QLatin1StringView(resourceName));
}

bool removeInstalled(const QHash<QString, QString>& environment, const QString& home) {
    const QString target = directory(environment, home) + u'/' + QLatin1StringView(fileName);
    const Installed installed = readInstalled(target);
    if (installed.kind != Installed::Kind::file || !installed.bytes.startsWith(marker))
        return false;
    // A failed unlink gives the same false as a file that isn't the app's. The folders stay in
    // either case.
    return ::unlink(QFile::encodeName(target).constData()) == 0;
}

bool removeInstalled() {
    return removeInstalled(LiveSources::processEnvironment(), paths::home());
}

}  // namespace quillmoor::OpenCodePlugin
