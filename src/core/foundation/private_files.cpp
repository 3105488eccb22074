/*
 * Reads, replaces, appends to and sets aside single files, and prepares owner-only folders, using
 * POSIX calls directly so that links, odd file types and owners can be checked. Reads go through
 * readRegular, which looks at the name, opens it and then checks the open handle. Replacing writes
 * go through finishWrite, which fills a temporary file and renames it over the target only once
 * its bytes are synced. No state is shared between calls: reads report a ReadFailure, while the
 * writing and moving functions leave their reason in errno, which setAside and keepCopyAside test
 * right after a failed move. whyUnwritable is a separate probe that explains why a place cannot be
 * written and changes nothing there.
 */
#include "core/foundation/private_files.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QRandomGenerator>

namespace quillmoor::PrivateFiles {

namespace {

Q_LOGGING_CATEGORY(lcPrivateFiles, "app.quillmoor.Files")

constexpr int kSetAsideAttempts = 32;

// Loops because write() may take fewer bytes than it was given: if 4 of 10 are taken, `data` moves
// on by 4 and `left` becomes 6. Empty input succeeds without a call. On false, part of the bytes
// may already be in the file.
bool writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            // A signal came before a byte was written, so the same range is tried again.
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// Creates a fresh temporary file beside `target`, owner-only from the first byte.
int createTemporary(const QByteArray& target, QByteArray& name) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        // The suffix is a 64-bit number in lowercase hex, the form sweepLeftovers looks for. A
        // different form here would leave abandoned files unswept.
        name = target + ".tmp-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
        // Only a taken name is worth another try; a full disk or a missing folder would fail the
        // same way under a new name.
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

// A rename is recorded in the folder, not in the file, so the folder is synced for the new name to
// survive a power loss. This is best effort: the file is already in place by then, so a failure is
// not reported.
void syncFolder(const QByteArray& folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Whatever else holds the name (a link, a FIFO, a device) is not ours to replace.
bool holdsOther(const QByteArray& target) {
    struct stat existing {};
    // lstat looks at a link itself, not at what it leads to. A name that cannot be looked at
    // counts as free here, which leaves the error to the open or rename that follows.
    if (::lstat(target.constData(), &existing) != 0 || S_ISREG(existing.st_mode))
        return false;
    // lstat succeeded, so errno has to be set by hand to give the caller a reason for the refusal.
    errno = S_ISLNK(existing.st_mode) ? ELOOP : EINVAL;
    return true;
}

// Takes over `fd` and the temporary file: `fd` is closed on every path, and the temporary is
// either renamed to the target or unlinked. The sync must come before the rename, or a crash could
// leave the new name on incomplete data. Both names must be on one file system, since rename
// cannot cross to another.
bool finishWrite(int fd, const QByteArray& bytes, const QByteArray& temporary, const QByteArray& target,
                 const QString& path, mode_t mode = 0600) {
    // The umask can only take bits away; make the mode exactly what it should be.
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    // close() can report a write error that came late, as on network file systems, so its result
    // counts before the rename.
    if (::close(fd) != 0)
        ok = false;
    if (ok && ::rename(temporary.constData(), target.constData()) != 0)
        ok = false;
    if (!ok) {
        ::unlink(temporary.constData());
        return false;
    }
    syncFolder(QFile::encodeName(QFileInfo(path).absolutePath()));
    return true;
}

// `cut` decides what happens past `limit`. With a limit of 10, a 12-byte file gives its first 10
// bytes when `cut` is true and tooLarge when it is false; a file of exactly 10 bytes is returned
// whole either way.
std::expected<QByteArray, ReadFailure> readRegular(const QString& path, qint64 limit, Owner owner, bool cut,
                                                   bool followOwnLink = false) {
    const QByteArray name = QFile::encodeName(path);
    // A device is never even opened (opening one can have effects); the check on the
    // handle below catches anything swapped in between.
    struct stat seen {};
    bool follow = false;
    // A failed lstat is not an answer yet: the open below fails too, and its errno tells a missing
    // file from an unreadable one.
    if (::lstat(name.constData(), &seen) == 0 && !S_ISREG(seen.st_mode)) {
        // The user's own link is followed only to a regular file of the user's.
        if (!followOwnLink || !S_ISLNK(seen.st_mode))
            return std::unexpected(ReadFailure::notRegular);
        if (seen.st_uid != ::geteuid())
            return std::unexpected(ReadFailure::foreign);
        struct stat target {};
        if (::stat(name.constData(), &target) != 0 || !S_ISREG(target.st_mode))
            return std::unexpected(ReadFailure::notRegular);
        follow = true;
        // The link could be pointed elsewhere before the open, so the owner check on the handle
        // now demands the current user even when the caller accepts anyone.
        owner = Owner::currentUser;
    }
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer, and O_NOCTTY keeps a
    // terminal from becoming the process's controlling one.
    const int fd = ::open(name.constData(), O_RDONLY | (follow ? 0 : O_NOFOLLOW) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        switch (errno) {
        case ENOENT:
        case ENOTDIR:
            return std::unexpected(ReadFailure::missing);
        case ELOOP:  // O_NOFOLLOW met a link
        case ENXIO:  // a socket, or a FIFO opened for writing only elsewhere
        case ENODEV:
            return std::unexpected(ReadFailure::notRegular);
        default:
            return std::unexpected(ReadFailure::unreadable);
        }
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    // fstat describes the file that was really opened, whatever the name leads to by now.
    if (::fstat(fd, &info) != 0)
        return std::unexpected(ReadFailure::unreadable);
    if (!S_ISREG(info.st_mode))
        return std::unexpected(ReadFailure::notRegular);
    if (owner == Owner::currentUser && info.st_uid != ::geteuid())
        return std::unexpected(ReadFailure::foreign);
    // A file already known to be too large is refused before any of it is read. The size is only a
    // first answer, so the loop below counts the bytes again.
    if (limit < 0 || (!cut && info.st_size > limit))
        return std::unexpected(ReadFailure::tooLarge);
    // Sized for what fstat saw; a file that grows meanwhile is read on, to one past the cap.
    QByteArray bytes;
    bytes.reserve(qsizetype(std::min<qint64>(info.st_size, limit)) + 1);
    char chunk[65536];
    while (bytes.size() <= limit) {
        // Asks for one byte past the limit at most, which is enough to prove the file is longer.
        // With a limit of 100000, a first read of 65536 bytes is followed by a request for 34465,
        // and reaching 100001 ends the loop.
        const qint64 want = std::min<qint64>(qint64(sizeof chunk), limit + 1 - bytes.size());
        const ssize_t got = ::read(fd, chunk, size_t(want));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(ReadFailure::unreadable);
        }
        if (got == 0)
            break;
        bytes.append(chunk, qsizetype(got));
    }
    if (bytes.size() > limit) {
        if (!cut)
            return std::unexpected(ReadFailure::tooLarge);
        bytes.truncate(qsizetype(limit));
    }
    return bytes;
}

// "<base>.unreadable<ext>" for the first attempt, then "<base>.unreadable-<n><ext>".
QString setAsideName(const QString& path, int attempt) {
    // For /a/notes.ini, attempt 1 gives /a/notes.unreadable.ini and attempt 2 gives
    // /a/notes.unreadable-2.ini. Only the last extension stays at the end: notes.tar.gz becomes
    // notes.tar.unreadable.gz.
    const QFileInfo info(path);
    const QString base = info.completeBaseName();
    const QString mark = attempt <= 1 ? QStringLiteral(".unreadable") : QStringLiteral(".unreadable-%1").arg(attempt);
    // A dot file such as .profile has an empty base name, so the mark goes at the very end:
    // .profile.unreadable.
    if (base.isEmpty())
        return info.absoluteFilePath() + mark;
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    return info.absolutePath() + u'/' + base + mark + suffix;
}

}  // namespace

std::expected<QByteArray, ReadFailure> read(const QString& path, qint64 limit, Owner owner) {
    return readRegular(path, limit, owner, false);
}

// A file longer than `count` is no error here, and a shorter one comes back whole. A link is
// refused.
std::expected<QByteArray, ReadFailure> readHead(const QString& path, qint64 count) {
    return readRegular(path, count, Owner::anyone, true);
}

// A regular file may belong to anyone, but a link is followed only when both it and its target
// belong to the current user.
std::expected<QByteArray, ReadFailure> readUserFile(const QString& path, qint64 limit) {
    return readRegular(path, limit, Owner::anyone, false, true);
}

bool write(const QByteArray& bytes, const QString& path) {
    return writeWithMode(bytes, path, 0600);
}

// The target is replaced by a new file, so the old one's mode does not carry over. The temporary
// stays closed to others until finishWrite applies `mode`, just before the first byte is written.
bool writeWithMode(const QByteArray& bytes, const QString& path, unsigned mode) {
    const QByteArray target = QFile::encodeName(path);
    if (holdsOther(target))
        return false;
    QByteArray temporary;
    const int fd = createTemporary(target, temporary);
    if (fd < 0)
        return false;
    return finishWrite(fd, bytes, temporary, target, path, mode_t(mode & 07777));
}

// The caller picks the temporary name. It must not exist yet, because O_EXCL refuses it and leaves
// what is there alone, and it must be on the same file system as `path` for the rename to work.
bool write(const QByteArray& bytes, const QString& path, const QString& temporaryPath) {
    const QByteArray target = QFile::encodeName(path);
    if (holdsOther(target))
        return false;
    const QByteArray temporary = QFile::encodeName(temporaryPath);
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    return finishWrite(fd, bytes, temporary, target, path);
}

// False with errno EEXIST means the target name is taken; setAside and keepCopyAside rely on that
// to go on to the next name.
bool moveWithoutReplacing(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // These errors can mean that the kernel or file system does not support RENAME_NOREPLACE.
    // link() also fails with EEXIST instead of replacing, so the rule holds on this path too,
    // though both names exist until the unlink.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::link(source.constData(), target.constData()) != 0)
        return false;
    ::unlink(source.constData());
    return true;
}

// A file that is already gone counts as removed. A link is removed itself, not its target.
bool remove(const QString& path) {
    return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT;
}

// Clears temporary files that interrupted writes left beside `path` and returns how many went.
// `minimumAge` is in seconds and must be longer than a write can take, or the file of a write
// still under way, perhaps in another process, would be deleted.
int sweepLeftovers(const QString& path, double minimumAge) {
    const QFileInfo target(path);
    const QString prefix = target.fileName() + QStringLiteral(".tmp-");
    const QDir folder = target.absoluteDir();
    const QByteArray folderName = QFile::encodeName(folder.absolutePath());
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    int removed = 0;
    const QStringList names =
        folder.entryList({prefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : names) {
        const QStringView suffix = QStringView(name).sliced(prefix.size());
        const bool hex = !suffix.isEmpty() && std::all_of(suffix.begin(), suffix.end(), [](QChar c) {
            return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
        });
        // The wildcard also matches names that createTemporary cannot have made: beside notes.txt,
        // notes.txt.tmp-3fa goes on to the age check, while notes.txt.tmp-old is kept.
        if (!hex)
            continue;
        const QByteArray full = folderName + '/' + QFile::encodeName(name);
        struct stat info {};
        if (::lstat(full.constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        // The nanosecond part may be negative and still adds up: modified at 100.75 s and seen at
        // 103.25 s gives 3 - 0.5 = 2.5 s.
        const double age = double(now.tv_sec - info.st_mtim.tv_sec)
                           + double(now.tv_nsec - info.st_mtim.tv_nsec) / 1e9;
        if (age >= minimumAge && ::unlink(full.constData()) == 0)
            ++removed;
    }
    return removed;
}

namespace {

// The user's own link (a dotfiles manager's, data moved to another disk) to a folder of
// the user's: followed, and the folder's mode left as the user set it.
bool usableLinkedFolder(const QByteArray& name, const struct stat& link) {
    struct stat target {};
    if (link.st_uid != ::geteuid()) {
        qCWarning(lcPrivateFiles, "Refused the folder %s: it is a link of another user", name.constData());
        // Set after the log call, which could change errno. No system call has failed here, so
        // this is the only reason the caller gets.
        errno = EPERM;
        return false;
    }
    if (::stat(name.constData(), &target) != 0 || !S_ISDIR(target.st_mode)) {
        qCWarning(lcPrivateFiles, "Refused the folder %s: it is a link that leads to no folder", name.constData());
        errno = ENOTDIR;
        return false;
    }
    if (target.st_uid != ::geteuid()) {
        qCWarning(lcPrivateFiles, "Refused the folder %s: it leads to a folder of another user", name.constData());
        errno = EPERM;
        return false;
    }
    return true;
}

// Called from both places where makePrivateFolder can meet a link: its first look at the name and
// the failed open.
bool linkedFolder(const QByteArray& name, const struct stat& link, FolderLink links) {
    if (links == FolderLink::followOwn)
        return usableLinkedFolder(name, link);
    qCWarning(lcPrivateFiles, "Refused the folder %s: it is a link", name.constData());
    errno = ELOOP;
    return false;
}

}  // namespace

// True means the name leads to a folder owned by the current user. Missing parents are created
// with the default mode; only the last folder is made owner-only. On a linked folder no mode is
// changed, whatever `existing` says.
bool makePrivateFolder(const QString& path, ExistingFolder existing, FolderLink links) {
    // Cleaning also drops a trailing slash, with which lstat would follow a link instead of
    // reporting it.
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QByteArray name = QFile::encodeName(clean);
    struct stat seen {};
    bool existed = ::lstat(name.constData(), &seen) == 0;
    if (!existed) {
        if (errno != ENOENT || !QDir().mkpath(QFileInfo(clean).absolutePath()))
            return false;
        // Owner-only from the moment it exists; the umask can only take bits away from it.
        if (::mkdir(name.constData(), 0700) != 0) {
            // Something took the name since the lstat, so it is treated as existing and has to
            // pass the same checks on type and owner below.
            if (errno != EEXIST)
                return false;
            existed = true;
        }
    } else if (S_ISLNK(seen.st_mode)) {
        return linkedFolder(name, seen, links);
    }
    // The mode is set on the folder as opened: a link put at the name is never followed.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Kept because the lstat below overwrites errno, and the caller should see why the open
        // failed.
        const int error = errno;
        // A link that took the name since the look above.
        if (::lstat(name.constData(), &seen) == 0 && S_ISLNK(seen.st_mode))
            return linkedFolder(name, seen, links);
        errno = error;
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat made {};
    if (::fstat(fd, &made) != 0)
        return false;
    if (!S_ISDIR(made.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    if (made.st_uid != ::geteuid()) {
        qCWarning(lcPrivateFiles, "%s belongs to another user: it is left as it is", name.constData());
        errno = EPERM;
        return false;
    }
    // A folder that was there before is the user's to set.
    if (existing == ExistingFolder::keepMode && existed)
        return true;
    // An existing folder (or an unusual umask) is brought to exactly owner-only.
    return (made.st_mode & 07777) == 0700 || ::fchmod(fd, 0700) == 0;
}

std::optional<QString> setAside(const QString& path) {
    // The entry is renamed without being opened, so a link or device moves as it is. Only a taken
    // name leads to the next attempt.
    for (int attempt = 1; attempt <= kSetAsideAttempts; ++attempt) {
        const QString target = setAsideName(path, attempt);
        if (moveWithoutReplacing(path, target))
            return target;
        if (errno != EEXIST)
            break;
    }
    return std::nullopt;
}

// Where write() refuses a name held by something else, this moves that entry away first.
// `setAsideAs` is assigned only when something was moved, and stays assigned even if the write
// then fails.
bool writeOwn(const QByteArray& bytes, const QString& path, std::optional<QString>* setAsideAs) {
    const QByteArray target = QFile::encodeName(path);
    struct stat existing {};
    if (::lstat(target.constData(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        const std::optional<QString> aside = setAside(path);
        if (!aside) {
            qCWarning(lcPrivateFiles, "%s is not a regular file and could not be set aside", target.constData());
            return false;
        }
        qCWarning(lcPrivateFiles, "%s was not a regular file: it was set aside as %s", target.constData(),
                  qUtf8Printable(*aside));
        if (setAsideAs)
            *setAsideAs = aside;
    }
    // write() looks at the name again, so an odd entry put there since the move is refused rather
    // than replaced.
    return write(bytes, path);
}

// Stores `bytes` under the first free set-aside name and leaves the file at `path` alone. The copy
// is completed under a temporary name first, so a set-aside name never shows half of it.
std::optional<QString> keepCopyAside(const QByteArray& bytes, const QString& path) {
    QByteArray temporary;
    const int fd = createTemporary(QFile::encodeName(path), temporary);
    if (fd < 0)
        return std::nullopt;
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0)
        ok = false;
    if (ok) {
        for (int attempt = 1; attempt <= kSetAsideAttempts; ++attempt) {
            const QString target = setAsideName(path, attempt);
            if (moveWithoutReplacing(QFile::decodeName(temporary), target)) {
                syncFolder(QFile::encodeName(QFileInfo(path).absolutePath()));
                return target;
            }
            if (errno != EEXIST)
                break;
        }
    }
    // The unlink may change errno, so the reason for the failure is kept across it.
    const int error = errno;
    ::unlink(temporary.constData());
    errno = error;
    return std::nullopt;
}

// Adds to the file in place, without a temporary or a sync, so a failure can leave part of `bytes`
// appended. A missing file is created.
bool appendOwn(const QByteArray& bytes, const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    for (int attempt = 0; attempt < 2; ++attempt) {
        struct stat seen {};
        if (::lstat(name.constData(), &seen) == 0 && !S_ISREG(seen.st_mode)) {
            const std::optional<QString> aside = setAside(path);
            if (!aside) {
                qCWarning(lcPrivateFiles, "%s is not a regular file and could not be set aside", name.constData());
                return false;
            }
            qCWarning(lcPrivateFiles, "%s was not a regular file: it was set aside as %s", name.constData(),
                      qUtf8Printable(*aside));
        }
        // Never through a link, never waiting on a FIFO put at the name meanwhile.
        const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC |
                                                    O_NOCTTY, 0600);
        if (fd < 0) {
            // A link gives ELOOP, a FIFO without a reader ENXIO and a folder EISDIR. The second
            // round then sets the entry aside; if the name is taken again, the function gives up.
            if (errno == ELOOP || errno == ENXIO || errno == EISDIR)
                continue;  // something odd took the name since the look above
            return false;
        }
        struct stat info {};
        // A FIFO that has a reader does open, and is caught here. Another user's file is refused
        // even when its mode would allow the append.
        bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
        ok = ok && writeAll(fd, bytes);
        ::close(fd);
        return ok;
    }
    return false;
}

namespace {

// Falls back to the numeric id when the lookup fails or the id has no account.
QString writeBlockOwner(uid_t uid) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

// The block a failed access check on `name` stands for.
std::optional<WriteCheck> accessWriteBlock(const QByteArray& name, int mode) {
    // AT_EACCESS checks with the effective ids, the ones a real write would use; the default is
    // the real ids.
    if (::faccessat(AT_FDCWD, name.constData(), mode, AT_EACCESS) == 0)
        return std::nullopt;
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR)
        return WriteCheck{WriteBlock::missing, {}, {}};
    if (error == EROFS)
        return WriteCheck{WriteBlock::readOnly, {}, {}};
    struct stat info {};
    // Another owner is reported ahead of a plain denial, since it tells the user whose file or
    // folder stands in the way.
    if (::stat(name.constData(), &info) == 0 && info.st_uid != ::geteuid())
        return WriteCheck{WriteBlock::otherOwner, writeBlockOwner(info.st_uid), {}};
    return WriteCheck{error == EPERM ? WriteBlock::readOnly : WriteBlock::denied, {}, {}};
}

// An immutable file or folder passes the access check even for its owner.
bool markedImmutable(const QByteArray& name) {
    // The flags can only be read through an open handle. An entry that cannot be opened, or a file
    // system without such flags, counts as not marked.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    int flags = 0;
    const bool marked = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL));
    ::close(fd);
    return marked;
}

// Looks at the folder, then the file, then the disk, and the first block found is the answer. A
// path is filled in only when the file itself is the cause.
WriteCheck whyUnwritableAt(const QString& folder, const QString& file) {
    const QByteArray folderName = QFile::encodeName(folder);
    // Creating the temporary file and renaming it need both write and search permission on the
    // folder.
    if (auto blocked = accessWriteBlock(folderName, W_OK | X_OK))
        return *blocked;
    if (markedImmutable(folderName))
        return {WriteBlock::readOnly, {}, {}};
    if (!file.isEmpty()) {
        const QByteArray fileName = QFile::encodeName(file);
        struct stat info {};
        if (::stat(fileName.constData(), &info) == 0 && S_ISREG(info.st_mode)) {
            // `missing` here means the file went away after the stat, which does not stop a new
            // one from being written.
            if (auto blocked = accessWriteBlock(fileName, W_OK); blocked && blocked->block != WriteBlock::missing) {
                blocked->path = file;
                return *blocked;
            }
            if (markedImmutable(fileName))
                return {WriteBlock::readOnly, {}, file};
        }
    }
    struct statvfs space {};
    if (::statvfs(folderName.constData(), &space) == 0) {
        if (space.f_flag & ST_RDONLY)
            return {WriteBlock::readOnly, {}, {}};
        // A write needs a few blocks for the new copy beside the old one.
        if (space.f_bavail * space.f_frsize < 64 * 1024)
            return {WriteBlock::full, {}, {}};
    }
    return {};
}

}  // namespace

WriteCheck whyUnwritable(const QString& folder, const QString& file) {
    WriteCheck check = whyUnwritableAt(folder, file);
    // A block without a path concerns the folder or its disk, so the folder is named.
    if (check.block != WriteBlock::none && check.path.isEmpty())
        check.path = folder;
    return check;
}

}  // namespace quillmoor::PrivateFiles
