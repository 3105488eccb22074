#include "core/foundation/private_files.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>

namespace quillmoor::PrivateFiles {

namespace {

bool writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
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
        name = target + ".tmp-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

void syncFolder(const QByteArray& folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool write(const QByteArray& bytes, const QString& path) {
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary;
    const int fd = createTemporary(target, temporary);
    if (fd < 0)
        return false;
    // The umask can only take bits away; make the mode exactly owner read-write.
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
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

bool remove(const QString& path) {
    return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT;
}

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
        if (!hex)
            continue;
        const QByteArray full = folderName + '/' + QFile::encodeName(name);
        struct stat info {};
        if (::lstat(full.constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        const double age = double(now.tv_sec - info.st_mtim.tv_sec)
                           + double(now.tv_nsec - info.st_mtim.tv_nsec) / 1e9;
        if (age >= minimumAge && ::unlink(full.constData()) == 0)
            ++removed;
    }
    return removed;
}

bool makePrivateFolder(const QString& path) {
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QFileInfo info(clean);
    if (!info.isDir() && !QDir().mkpath(info.absolutePath()))
        return false;
    const QByteArray name = QFile::encodeName(clean);
    // Owner-only from the moment it exists; the umask can only take bits away from it.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat made {};
    if (::stat(name.constData(), &made) != 0 || !S_ISDIR(made.st_mode))
        return false;
    // An existing folder (or an unusual umask) is brought to exactly owner-only.
    return (made.st_mode & 07777) == 0700 || ::chmod(name.constData(), 0700) == 0;
}

}  // namespace quillmoor::PrivateFiles
