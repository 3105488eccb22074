/*
 * Swaps one reviewed text for another in a file that other programs also write. apply() runs a
 * fixed sequence under one folder lock: compare the file with the reviewed text, write a backup,
 * prune older backups, replace the file, restore its mode, read it back. Each step relies on the
 * one before, so the target stays untouched until a backup exists. The helpers below return errno
 * values, flags or empty optionals, and apply() turns these into the sentences the user sees.
 */
#include "app/store/removal/local_json_edit.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>
#include <QtCore/QStringDecoder>

#include "app/store/removal/footprint_removal.h"
#include "core/foundation/private_files.h"

namespace quillmoor {

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView kLocalEditBackupInfix = u".quillmoor-backup-";

QString localEditText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

RemovalFailure localEditChanged(const QString& path) {
    //: A file of another program changed after the removal list was shown; %1 is its path.
    return {localEditText("%1 changed while you were reviewing it. Try again.").arg(FootprintRemoval::display(path))};
}

RemovalFailure localEditFailed(const QString& path, const QString& reason) {
    //: A step of changing another program's file failed; %1 is the path, %2 the system's reason.
    return {localEditText("Could not change %1: %2").arg(FootprintRemoval::display(path), reason)};
}

// The text at `path` when it is a readable regular file within the cap and valid UTF-8.
std::optional<QString> readLocalEditText(const QString& path) {
    const auto bytes = PrivateFiles::read(path, LocalJSONEdit::maximumBytes);
    if (!bytes)
        return std::nullopt;
    // Stateless makes a sequence cut off at the end of the bytes an error instead of input held
    // back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// flock on the folder, as the approvals helper takes it; released when destroyed.
class LocalEditFolderLock {
public:
    // Check held() after construction. The folder is locked rather than the file because saving
    // puts a new file in the old one's place, and a lock on the old one would no longer keep
    // others out.
    explicit LocalEditFolderLock(const QString& folder) {
        m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0) {
            m_error = errno;
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + LocalJSONEdit::lockWait;
        // Each try returns at once, so the wait can be bounded: with a 10 second limit and 50 ms
        // pauses, about 200 tries. An interrupted call is simply tried again.
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                m_error = errno;
                return;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                // Set explicitly because the last failure may have been EINTR; apply() recognizes
                // a timeout by this value.
                m_error = EWOULDBLOCK;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        m_held = true;
    }
    ~LocalEditFolderLock() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor twice and drop the lock early.
    LocalEditFolderLock(const LocalEditFolderLock&) = delete;
    LocalEditFolderLock& operator=(const LocalEditFolderLock&) = delete;

    bool held() const { return m_held; }
    int error() const { return m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
    bool m_held = false;
};

// Flushes the folder's entries, since syncing a file does not by itself make its new name survive
// a power loss. apply() carries on whatever the result.
bool syncLocalEditFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Creates `path` owner-only with `bytes`, never replacing or following anything.
int writeLocalEditBackup(const QString& path, const QByteArray& bytes) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    if (fd < 0)
        return errno;
    // The umask can take bits away from the mode given to open(), so it is set again exactly.
    int error = ::fchmod(fd, 0600) == 0 ? 0 : errno;
    qsizetype written = 0;
    while (!error && written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that makes no progress becomes EIO, otherwise the loop would never end.
        if (n <= 0)
            error = n < 0 ? errno : EIO;
        else
            written += n;
    }
    if (!error && ::fsync(fd) != 0)
        error = errno;
    ::close(fd);
    // Reached only when this call created the file, so an existing backup that caused EEXIST is
    // never deleted here.
    if (error)
        ::unlink(QFile::encodeName(path).constData());
    return error;
}

}  // namespace

QString LocalJSONEdit::backupName(const QString& fileName, const QDateTime& now) {
    return fileName + kLocalEditBackupInfix + QLocale::c().toString(now.toLocalTime(), u"yyyyMMdd-HHmmss"_s);
}

bool LocalJSONEdit::isOwnBackup(const QString& name, const QString& fileName) {
    const QString prefix = fileName + kLocalEditBackupInfix;
    if (!name.startsWith(prefix))
        return false;
    // The optional last group accepts the "-2" style names apply() uses for same-second backups.
    // \z, unlike $, does not allow a trailing newline.
    static const QRegularExpression stamp(u"\\A\\d{8}-\\d{6}(-\\d+)?\\z"_s);
    return stamp.match(QStringView(name).mid(prefix.size())).hasMatch();
}

std::expected<void, RemovalFailure> LocalJSONEdit::apply(const QDateTime& now) const {
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    const QString fileName = info.fileName();

    // Held until apply() returns, on every path, so the check, the replacement and the read-back
    // see no other writer that takes this lock.
    LocalEditFolderLock lock(folder);
    if (!lock.held()) {
        if (lock.error() == EWOULDBLOCK)
            //: Another program held the settings folder for too long.
            return std::unexpected(RemovalFailure{localEditText("Another program is changing these settings. Try again.")});
        return std::unexpected(localEditChanged(path));
    }

    // Canonically equivalent texts count as the same file.
    const std::optional<QString> current = readLocalEditText(path);
    if (!current || current->normalized(QString::NormalizationForm_C) != original.normalized(QString::NormalizationForm_C))
        return std::unexpected(localEditChanged(path));
    // The backup takes the text found on disk, which may differ from the reviewed one in how
    // accents are composed.
    const QByteArray before = current->toUtf8();

    struct stat status {};
    mode_t mode = 0600;
    // The mask drops the file type bits: 0100644 becomes 0644. If stat fails, the owner-only
    // default stays.
    if (::stat(QFile::encodeName(path).constData(), &status) == 0)
        mode = status.st_mode & 07777;

    // Same-second backups get "-2", "-3" rather than failing.
    const QString base = folder + u'/' + backupName(fileName, now);
    QString backup = base;
    int error = writeLocalEditBackup(backup, before);
    // Any error but EEXIST ends the search. If the plain name and "-2" to "-999" are all taken,
    // the edit is refused with the target unchanged.
    for (int number = 2; error == EEXIST && number < 1000; ++number) {
        backup = base + u'-' + QString::number(number);
        error = writeLocalEditBackup(backup, before);
    }
    if (error)
        return std::unexpected(localEditFailed(path, systemReason(error)));
    syncLocalEditFolder(folder);

    // Only older backups of this very form go; the helper's backups keep the user's
    // original settings and stay.
    const QString backupFile = QFileInfo(backup).fileName();
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        // Pruning follows the new backup, so one always remains. After "-2" is written, the
        // unnumbered backup of the same second goes too. A failed removal only leaves an extra
        // file.
        if (entry != backupFile && isOwnBackup(entry, fileName))
            (void)PrivateFiles::remove(folder + u'/' + entry);
    }

    const QByteArray after = updated.toUtf8();
    QSaveFile save(path);
    // Without this, a folder that refuses a temporary file would make Qt write into the target
    // directly, and a crash could leave it half written.
    save.setDirectWriteFallback(false);
    if (!save.open(QIODevice::WriteOnly) || save.write(after) != after.size() || !save.commit())
        return std::unexpected(localEditFailed(path, save.errorString()));
    // Must follow commit(), which puts a different file at this path.
    if (::chmod(QFile::encodeName(path).constData(), mode) != 0)
        return std::unexpected(localEditFailed(path, systemReason(errno)));
    syncLocalEditFolder(folder);

    // What landed must be what was meant.
    const auto written = PrivateFiles::read(path, maximumBytes);
    if (!written || *written != after)
        //: The written file did not read back as written; %1 is its path.
        return std::unexpected(RemovalFailure{localEditText("%1 did not read back as written. Its backup is beside it.")
                                                  .arg(FootprintRemoval::display(path))});
    return {};
}

}  // namespace quillmoor
