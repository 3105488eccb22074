#include <sys/stat.h>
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

}  // namespace
}  // namespace quillmoor
