#pragma once

// Real file-system trouble for a test: a small tmpfs mounted over a folder of the test's
// temporary home, which the test fills to the last block or turns read-only, and a scope
// in which the process acts as an ordinary user (tests run as root, and root writes
// where a user cannot). Mounting needs root; without it mounted() is false and the
// test skips.

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QString>

namespace quillmoor::testing {

class SmallDisk {
public:
    // Mounts a tmpfs of `bytes` at `path` (made first), owned by `owner`.
    SmallDisk(const QString& path, qint64 bytes, uid_t owner = ::geteuid())
        : m_path(QFile::encodeName(path)), m_bytes(bytes), m_owner(owner) {
        QDir().mkpath(path);
        m_mounted = ::geteuid() == 0 &&
                    ::mount("tmpfs", m_path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options().constData()) == 0;
    }
    ~SmallDisk() {
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }

    // Takes every free block but `spare` bytes with one file; drain() gives them back.
    void fill(qint64 spare = 0) {
        const int fd = ::open(QByteArray(m_path + "/.filler").constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        static const QByteArray block(4096, 'x');
        while (::write(fd, block.constData(), size_t(block.size())) > 0 || errno == EINTR) {
        }
        for (int size = 2048; size > 0; size /= 2) {
            while (::write(fd, block.constData(), size_t(size)) > 0) {
            }
        }
        struct stat info {};
        if (spare > 0 && ::fstat(fd, &info) == 0)
            (void)::ftruncate(fd, std::max<qint64>(0, info.st_size - spare));
        ::close(fd);
    }
    void drain() { ::unlink(QByteArray(m_path + "/.filler").constData()); }

    // A read-only mount refuses every write, root's included.
    bool setReadOnly(bool readOnly) {
        const unsigned long flags = MS_REMOUNT | MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0);
        return ::mount("tmpfs", m_path.constData(), "tmpfs", flags, options().constData()) == 0;
    }

private:
    QByteArray options() const {
        return "size=" + QByteArray::number(m_bytes) + ",mode=0700,uid=" + QByteArray::number(m_owner);
    }

    QByteArray m_path;
    qint64 m_bytes;
    uid_t m_owner;
    bool m_mounted = false;
};

// While it lives, the process acts as an ordinary user (its effective user and group);
// giveAway() makes the test's files that user's own first. Root comes back when it goes.
class AsOrdinaryUser {
public:
    static constexpr uid_t kUser = 65534;
    static constexpr gid_t kGroup = 65534;

    // Gives `folder` and everything in it to the ordinary user; root only.
    static void giveAway(const QString& folder) {
        const auto give = [](const QString& path) {
            (void)::lchown(QFile::encodeName(path).constData(), kUser, kGroup);
        };
        give(folder);
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            give(it.next());
    }

    AsOrdinaryUser() {
        if (::geteuid() != 0)
            return;
        m_switched = ::setegid(kGroup) == 0 && ::seteuid(kUser) == 0;
    }
    ~AsOrdinaryUser() {
        if (m_switched) {
            (void)::seteuid(0);
            (void)::setegid(0);
        }
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

    bool switched() const { return m_switched; }

private:
    bool m_switched = false;
};

}  // namespace quillmoor::testing
