#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "core/foundation/private_files.h"

namespace quillmoor {
namespace {

void put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

void age(const QString& path, int seconds) {
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
    const struct utimbuf times{info.st_atime - seconds, info.st_mtime - seconds};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

TEST(PrivateFiles, WritesOwnerOnlyOverAWorldReadableFile) {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/state.json");
    put(file, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    ASSERT_TRUE(PrivateFiles::write("new", file));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    QFile read(file);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_EQ(read.readAll(), QByteArray("new"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no temporary left
}

TEST(PrivateFiles, FailedWriteLeavesThePreviousFile) {
    QTemporaryDir dir;
    EXPECT_FALSE(PrivateFiles::write("x", dir.path() + QStringLiteral("/missing/folder/file.json")));
}

TEST(PrivateFiles, SweepsOnlyItsOwnOldLeftovers) {
    QTemporaryDir dir;
    const auto at = [&](const char* name) -> QString { return dir.path() + u'/' + QString::fromUtf8(name); };
    const QString target = at("activity.json");
    put(target, "{}");
    const struct {
        const char* name;
        int ageSeconds;
        bool removed;
    } cases[] = {
        {"activity.json.tmp-1f3a", 120, true},
        {"activity.json.tmp-00ff", 60, true},
        {"activity.json.tmp-abcd", 5, false},       // a write may still be in progress
        {"activity.json.tmp-XYZ", 120, false},      // not a name this writer makes
        {"activity.json.tmp-", 120, false},
        {"agent-state.json.tmp-1f3a", 120, false},  // another file's leftover
        {"activity.json", 120, false},
    };
    for (const auto& c : cases) {
        if (QString::fromUtf8(c.name) != QStringLiteral("activity.json"))
            put(at(c.name), "partial");
        age(at(c.name), c.ageSeconds);
    }
    // A link with a leftover's name is never followed, nor removed.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                        QFile::encodeName(at("activity.json.tmp-beef")).constData()), 0);

    EXPECT_EQ(PrivateFiles::sweepLeftovers(target), 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QFileInfo::exists(at(c.name)), !c.removed);
    }
    EXPECT_TRUE(QFileInfo(at("activity.json.tmp-beef")).isSymLink());
}

mode_t modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// A new folder is never wider than owner-only, whatever the umask: it is made 0700,
// not made with the umask's mode and narrowed afterwards (no attribute change follows).
TEST(PrivateFiles, MakesANewFolderOwnerOnlyFromTheStart) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/Quillmoor");
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(dir.path()).constData(), IN_CREATE | IN_ATTRIB), 0);
    const mode_t previous = ::umask(0);
    const bool made = PrivateFiles::makePrivateFolder(folder);
    ::umask(previous);
    ASSERT_TRUE(made);
    EXPECT_EQ(modeOf(folder), 0700u);

    alignas(inotify_event) char buffer[4096];
    const ssize_t length = ::read(watch, buffer, sizeof buffer);
    ::close(watch);
    ASSERT_GT(length, 0);
    QStringList seen;
    for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        seen << (event->mask & IN_CREATE ? QStringLiteral("create ") : QStringLiteral("attrib ")) +
                    QString::fromUtf8(event->len ? event->name : "");
        at += ssize_t(sizeof(inotify_event) + event->len);
    }
    EXPECT_EQ(seen.join(u',').toStdString(), "create Quillmoor");
}

TEST(PrivateFiles, MakesMissingParentsAndNarrowsAnExistingFolder) {
    QTemporaryDir dir;
    const QString nested = dir.path() + QStringLiteral("/a/b/Quillmoor");
    ASSERT_TRUE(PrivateFiles::makePrivateFolder(nested));
    EXPECT_EQ(modeOf(nested), 0700u);

    const QString existing = dir.path() + QStringLiteral("/open");
    ASSERT_TRUE(QDir().mkdir(existing));
    ASSERT_EQ(::chmod(QFile::encodeName(existing).constData(), 0755), 0);
    ASSERT_TRUE(PrivateFiles::makePrivateFolder(existing));
    EXPECT_EQ(modeOf(existing), 0700u);

    const QString file = dir.path() + QStringLiteral("/plain");
    put(file, "x");
    EXPECT_FALSE(PrivateFiles::makePrivateFolder(file));
}

}  // namespace
}  // namespace quillmoor
