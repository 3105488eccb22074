/*
 * Replaces an installed copy's files with those of an update archive, by renames that can be
 * undone. The archive is unpacked into a staging folder inside the prefix, and the old and new
 * file lists then decide what is moved in and what is removed. Old files stay beside the new ones
 * as backups until the last rename has succeeded; only then are backups and dropped files deleted.
 * The check for ownership and write access is a separate call that install does not make itself.
 */
#include "app/controllers/updates/update_installer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>
#include <QtCore/QUuid>

#include "app/platform/loadable_library.h"
#include "app/controllers/updates/update_archive.h"
#include "core/foundation/private_files.h"

namespace quillmoor {

// The library is looked up on the first call and the result kept for the life of the process, a
// null one included, so a failed load is not tried again. Callers have to handle null.
const UpdateArchive* UpdateArchive::load() {
    static const UpdateArchive* const library = LoadableLibrary::call<const UpdateArchive*>(kLibrary, kEntry);
    return library;
}

}  // namespace quillmoor

namespace quillmoor::UpdateInstaller {

namespace {

QString installerText(const char* source) {
    return QCoreApplication::translate("Quillmoor", source);
}

QString unsafeArchiveText() {
    //: An update archive that holds something other than plain files and folders.
    return installerText("The update archive is not safe to open.");
}

QString namedTwiceText() {
    //: An update archive whose list of files names one file twice (for example "bin/x" and "./bin/x").
    return installerText("The update's list of files names one file twice.");
}

// A relative path that stays inside the folder it is unpacked into.
bool safeRelativePath(const QString& path) {
    if (path.isEmpty() || path.startsWith(u'/') || path.contains(u'\\') || path.contains(QChar(0)))
        return false;
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return false;
    // Whole parts are compared, so "a..b" passes while "a/../b" and "a/./b" are refused.
    for (const QString& part : parts)
        if (part == u".." || part == u".")
            return false;
    return true;
}

// A path that cannot be examined counts as not replaceable. lstat reads the entry itself and not a
// link's target, and getuid and access both go by the real user id.
bool ownedAndWritable(const QString& path) {
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &info) != 0)
        return false;
    return info.st_uid == ::getuid() && ::access(native.constData(), W_OK) == 0;
}

// One open archive, closed with its owner.
struct ArchiveReader {
    const UpdateArchive* reader = nullptr;
    void* handle = nullptr;
    // Covers the early returns in unpack. The handle stays null until open succeeds, so a failed
    // open closes nothing.
    ~ArchiveReader() {
        if (handle)
            reader->close(handle);
    }
};

}  // namespace

QString normalizedListLine(const QString& line) {
    const QString path = line.trimmed();
    if (path.isEmpty() || path.startsWith(u'/') || path.contains(u'\\') || path.contains(QChar(0)))
        return {};
    QStringList parts;
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        // A ".." is refused and not resolved, even where the path would stay inside: "a/../b"
        // gives an empty string. A line of just "." also ends up empty, so callers see both as
        // unusable.
        if (part == u"..")
            return {};
        if (part != u".")
            parts.append(part);
    }
    return parts.join(u'/');
}

// Blank lines are skipped, but one unusable line fails the whole list, so callers never work from
// part of it. Duplicates are found after normalising: "bin/x" followed by "./bin/x" is a repeat,
// dropped or refused depending on requireDistinct.
std::expected<QStringList, QString> installedFiles(const QString& prefix, bool requireDistinct) {
    const auto bytes = PrivateFiles::read(prefix + u'/' + QLatin1StringView(kInstalledList), kInstalledListLimit);
    if (!bytes)
        //: The installed copy lacks its list of files.
        return std::unexpected(installerText("The list of installed files could not be read."));
    QStringList files;
    QSet<QString> seen;
    for (const QByteArray& line : bytes->split('\n')) {
        const QString raw = QString::fromUtf8(line).trimmed();
        if (raw.isEmpty())
            continue;
        const QString path = normalizedListLine(raw);
        if (path.isEmpty())
            return std::unexpected(installerText("The list of installed files could not be read."));
        if (seen.contains(path)) {
            if (requireDistinct)
                return std::unexpected(namedTwiceText());
            continue;
        }
        seen.insert(path);
        files.append(path);
    }
    return files;
}

bool canReplace(const QString& prefix) {
    const auto files = installedFiles(prefix);
    // An empty list would pass the loop below without a single check, so it counts as not
    // replaceable.
    if (!files || files->isEmpty())
        return false;
    for (const QString& file : *files) {
        const QString path = prefix + u'/' + file;
        // The folder matters as much as the file, because renaming and unlinking change the
        // folder's entries.
        if (!ownedAndWritable(path) || !ownedAndWritable(QFileInfo(path).absolutePath()))
            return false;
    }
    return true;
}

// Stops at the first bad entry and leaves what was already written in staging; install removes
// that folder on failure. The returned list holds files only, not folders.
std::expected<QStringList, QString> unpack(const QString& archivePath, const QString& staging) {
    if (!PrivateFiles::makePrivateFolder(staging))
        return std::unexpected(installerText("The update could not be unpacked."));
    ArchiveReader reader{UpdateArchive::load()};
    if (!reader.reader)
        return std::unexpected(installerText("The update could not be unpacked."));
    const QByteArray native = QFile::encodeName(archivePath);
    reader.handle = reader.reader->open(native.constData());
    if (!reader.handle)
        return std::unexpected(installerText("The update could not be unpacked."));
    QStringList files;
    for (;;) {
        const char* name = nullptr;
        UpdateArchive::Kind type = UpdateArchive::Kind::other;
        unsigned permissions = 0;
        bool link = false;
        const UpdateArchive::Step status = reader.reader->next(reader.handle, &name, &type, &permissions, &link);
        if (status == UpdateArchive::Step::end)
            break;
        if (status != UpdateArchive::Step::entry)
            return std::unexpected(installerText("The update could not be unpacked."));
        // An entry without a name becomes an empty path, which safeRelativePath refuses.
        QString path = name ? QString::fromUtf8(name) : QString();
        // `tar -C stage -czf update.tar.gz .` names every entry "./…" and adds "./" itself:
        // one leading "./" is taken off, nothing else is.
        if (path.startsWith(QStringLiteral("./"))) {
            // "./bin/x" becomes "bin/x", and the entry "./" for the root folder becomes empty and
            // is skipped. "././bin/x" keeps a "./" and is refused below.
            path = path.mid(2);
            if (path.isEmpty() && type == UpdateArchive::Kind::folder)
                continue;
        }
        if (!safeRelativePath(path) || link || type == UpdateArchive::Kind::other)
            return std::unexpected(unsafeArchiveText());
        const QString target = staging + u'/' + QDir::cleanPath(path);
        if (type == UpdateArchive::Kind::folder) {
            if (!QDir().mkpath(target))
                return std::unexpected(installerText("The update could not be unpacked."));
            continue;
        }
        // An archive may hold a file before, or without, an entry for its folder, so the parents
        // are made here.
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            return std::unexpected(installerText("The update could not be unpacked."));
        // Executable bits are kept; nothing wider than the owner's own write.
        const mode_t mode = (mode_t(permissions) & 0755) | 0600;
        const QByteArray targetNative = QFile::encodeName(target);
        // O_EXCL makes a second entry for the same path fail instead of overwriting the first, and
        // O_NOFOLLOW refuses a link as the last part. Before the umask, an entry with mode 0777 is
        // created as 0755 and one with 0444 as 0644.
        const int fd = ::open(targetNative.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0)
            return std::unexpected(unsafeArchiveText());
        const bool written = reader.reader->copyTo(reader.handle, fd);
        const bool closed = ::fsync(fd) == 0 && ::close(fd) == 0;
        if (!written || !closed)
            return std::unexpected(installerText("The update could not be unpacked."));
        files.append(QDir::cleanPath(path));
    }
    return files;
}

std::expected<void, QString> install(const QString& archivePath, const QString& prefix) {
    // Staging lies inside the prefix because rename cannot move a file to another file system. The
    // UUID gives each run a folder of its own.
    const QString staging = prefix + QStringLiteral("/.quillmoor-update-") + QUuid::createUuid().toString(QUuid::Id128);
    const auto cleanup = [&] { QDir(staging).removeRecursively(); };
    const auto unpacked = unpack(archivePath, staging);
    if (!unpacked) {
        cleanup();
        return std::unexpected(unpacked.error());
    }
    // The two versions' own lists decide: the new one's files are put in place (what else
    // the archive holds stays out of the prefix), and the old one's files that the new
    // version no longer has are removed once the swap went through.
    const auto oldFiles = installedFiles(prefix);
    // A repeated name has to be refused here. With "a" listed twice, the first pass moves the old
    // "a" to the backup and the new one into place; the second would move the new "a" over that
    // backup, find no source left, and undo would then have no old file to restore.
    auto files = installedFiles(staging, true);
    // This error keeps its own sentence; other list errors share the general one below.
    if (!files && files.error() == namedTwiceText()) {
        cleanup();
        return std::unexpected(files.error());
    }
    if (!oldFiles || !files || !files->contains(QLatin1StringView(kInstalledList))) {
        cleanup();
        //: An update archive without its own list of files, or an install without one.
        return std::unexpected(installerText("The update does not list its files."));
    }
    // Every listed file is checked in staging before the first rename, so an incomplete archive
    // fails with the installed files untouched.
    for (const QString& file : *files) {
        struct stat info {};
        if (::lstat(QFile::encodeName(staging + u'/' + file).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
            cleanup();
            return std::unexpected(installerText("The update does not list its files."));
        }
    }
    // The list itself goes in last, so an install cut short still names the old files.
    files->removeAll(QLatin1StringView(kInstalledList));
    files->append(QLatin1StringView(kInstalledList));
    struct Swapped {
        QString target;
        QString backup;  // empty: nothing stood there
    };
    QList<Swapped> swapped;
    // Works backwards through the steps taken: the new file is removed, then the backup, if there
    // is one, is renamed to its old name. Folders made for new files stay.
    const auto undo = [&] {
        for (auto it = swapped.crbegin(); it != swapped.crend(); ++it) {
            ::unlink(QFile::encodeName(it->target).constData());
            if (!it->backup.isEmpty())
                ::rename(QFile::encodeName(it->backup).constData(), QFile::encodeName(it->target).constData());
        }
        cleanup();
    };
    for (const QString& file : *files) {
        const QString target = prefix + u'/' + file;
        const QString source = staging + u'/' + file;
        if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
            undo();
            return std::unexpected(installerText("The update could not be installed."));
        }
        Swapped step{target, {}};
        struct stat info {};
        if (::lstat(QFile::encodeName(target).constData(), &info) == 0) {
            // Only a regular file may be replaced; a folder, link or device standing at the target
            // ends the install.
            if (!S_ISREG(info.st_mode)) {
                undo();
                return std::unexpected(installerText("The update could not be installed."));
            }
            // "bin/x" is kept as "bin/x.quillmoor-old". A file already there under that name is
            // overwritten by the rename.
            step.backup = target + QStringLiteral(".quillmoor-old");
            if (::rename(QFile::encodeName(target).constData(), QFile::encodeName(step.backup).constData()) != 0) {
                undo();
                return std::unexpected(installerText("The update could not be installed."));
            }
        }
        // The step is recorded before the new file moves in, so that if this rename fails undo
        // still puts the backup back. In that case its unlink finds nothing, which does no harm.
        swapped.append(step);
        if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0) {
            undo();
            return std::unexpected(installerText("The update could not be installed."));
        }
    }
    // From here on nothing is undone. A backup or dropped file that cannot be deleted is left
    // behind and the install still succeeds.
    for (const Swapped& step : swapped)
        if (!step.backup.isEmpty())
            ::unlink(QFile::encodeName(step.backup).constData());
    // With an old list of a and b and a new one of a and c, only b is removed.
    for (const QString& dropped : *oldFiles) {
        if (files->contains(dropped))
            continue;
        // Only a regular file the old version listed; a folder left empty stays.
        struct stat info {};
        const QByteArray path = QFile::encodeName(prefix + u'/' + dropped);
        if (::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode))
            ::unlink(path.constData());
    }
    cleanup();
    return {};
}

}  // namespace quillmoor::UpdateInstaller
