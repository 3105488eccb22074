/*
 * Exercises OpenCodePlugin on real files in a temporary home: finding OpenCode, choosing the
 * plugins folder, installing the bundled plugin and removing it. SetUp prepares an environment
 * map, a small bundled plugin and the expected target path; tests then arrange the disk, call
 * install() or removeInstalled(), and compare the return value with what lies on the disk
 * afterwards. The marker at the start of a plugin separates the app's own copy from somebody
 * else's file. A test that expects an install has to call openCodeIsHere() first.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include "app/controllers/sources/opencode_plugin.h"
#include "support/temp_home.h"

namespace quillmoor {
namespace {

using testing::TempHome;

// Permission bits of the entry itself, since lstat does not follow a link. A failed lstat gives 0,
// which matches neither 0600 nor 0700, so a missing file fails the comparison.
mode_t modeOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// Creates parent folders as needed and replaces earlier content. The file is closed on return, so
// a time stamp set afterwards is not overtaken by buffered bytes.
void writePluginFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray readPluginFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class OpenCodePluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_config = m_home.path() + QStringLiteral("/cfg");
        // Blanks around the value send the tests that use m_environment through the trimming,
        // because m_target is built from the bare path.
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral(" ") + m_config + QStringLiteral("\t "));
        // Keeps an opencode installed on the machine running the tests from being found through
        // its own PATH.
        m_environment.insert(QStringLiteral("PATH"), QStringLiteral("/nonexistent"));
        m_resource = m_home.path() + QStringLiteral("/plugin.js");
        writePluginFile(m_resource, "// Quillmoor plugin\nexport const QuillmoorPlugin = async () => ({});\n");
        m_target = m_config + QStringLiteral("/opencode/plugins/quillmoor.js");
    }
    // True means a copy was written, false that nothing was done, and an error that a step failed.
    // An error equals neither true nor false, so comparisons with either fail on it.
    std::expected<bool, QString> install() {
        return OpenCodePlugin::install(m_environment, m_home.path(), m_resource);
    }
    void openCodeIsHere() { QDir().mkpath(m_config + QStringLiteral("/opencode")); }

    TempHome m_home;
    QHash<QString, QString> m_environment;
    QString m_config;
    QString m_resource;
    QString m_target;
};

TEST_F(OpenCodePluginTest, PluginsFolderFollowsAnAbsoluteConfigHomeOnly) {
    const QString home = QStringLiteral("/home/u");
    struct Case {
        std::optional<QString> xdg;
        QString folder;
    };
    // Blanks are trimmed before the path is judged: "\t/tmp/cfg" turns out absolute and is used,
    // while "relative/cfg" is dropped in favour of /home/u/.config.
    const QList<Case> cases{
        {QStringLiteral(" /tmp/cfg "), QStringLiteral("/tmp/cfg/opencode/plugins")},
        {QStringLiteral("\t/tmp/cfg"), QStringLiteral("/tmp/cfg/opencode/plugins")},
        {QStringLiteral("relative/cfg"), QStringLiteral("/home/u/.config/opencode/plugins")},
        {QString(), QStringLiteral("/home/u/.config/opencode/plugins")},
        {std::nullopt, QStringLiteral("/home/u/.config/opencode/plugins")},
    };
    for (const Case& c : cases) {
        QHash<QString, QString> environment;
        if (c.xdg)
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), *c.xdg);
        EXPECT_EQ(OpenCodePlugin::directory(environment, home), c.folder) << c.xdg.value_or(QStringLiteral("(unset)")).toStdString();
    }
}

TEST_F(OpenCodePluginTest, InstallsOwnerOnlyOnceAndLeavesTheCurrentCopyAlone) {
    openCodeIsHere();
    ASSERT_EQ(install(), true);
    EXPECT_EQ(readPluginFile(m_target), readPluginFile(m_resource));
    EXPECT_EQ(modeOf(m_target), 0600u);
    EXPECT_EQ(modeOf(QFileInfo(m_target).absolutePath()), 0700u);

    // Dated an hour back: a rewrite would date it now.
    const QDateTime written = QDateTime::currentDateTime().addSecs(-3600);
    {
        QFile file(m_target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(install(), false);
    EXPECT_EQ(QFileInfo(m_target).lastModified(), written);

    // An older copy of the app's own is replaced.
    writePluginFile(m_target, "// Quillmoor plugin\n// an older one\n");
    EXPECT_EQ(install(), true);
    EXPECT_EQ(readPluginFile(m_target), readPluginFile(m_resource));
    EXPECT_EQ(install(), false);
    // Hidden entries are listed too, so a temporary left behind by a write would show up even with
    // a leading dot.
    EXPECT_TRUE(QDir(QFileInfo(m_target).absolutePath()).entryList(QDir::Files | QDir::Hidden) ==
                QStringList{QStringLiteral("quillmoor.js")});
}

TEST_F(OpenCodePluginTest, WithoutOpenCodeNothingIsCreated) {
    EXPECT_FALSE(OpenCodePlugin::isOpenCodePresent(m_environment, m_home.path()));
    EXPECT_EQ(install(), false);
    EXPECT_FALSE(QFileInfo::exists(m_config));
}

TEST_F(OpenCodePluginTest, OpenCodeIsFoundByItsFolderItsOwnInstallOrThePath) {
    EXPECT_FALSE(OpenCodePlugin::isOpenCodePresent(m_environment, m_home.path()));
    const QString bin = m_home.path() + QStringLiteral("/bin");
    writePluginFile(bin + QStringLiteral("/opencode"), "#!/bin/sh\n");
    // The relative entry comes first and must not end the search before bin is reached.
    m_environment.insert(QStringLiteral("PATH"), QStringLiteral("relative:") + bin);
    EXPECT_FALSE(OpenCodePlugin::isOpenCodePresent(m_environment, m_home.path()));  // not executable yet
    QFile::setPermissions(bin + QStringLiteral("/opencode"), QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_TRUE(OpenCodePlugin::isOpenCodePresent(m_environment, m_home.path()));

    m_environment.insert(QStringLiteral("PATH"), QString());
    // This path counts without an execute bit, unlike a match on PATH, which no longer leads to
    // bin.
    writePluginFile(m_home.path() + QStringLiteral("/.opencode/bin/opencode"), "");
    EXPECT_TRUE(OpenCodePlugin::isOpenCodePresent(m_environment, m_home.path()));
}

TEST_F(OpenCodePluginTest, WhatIsNotTheAppsOwnFileStaysUntouched) {
    openCodeIsHere();
    const QString folder = QFileInfo(m_target).absolutePath();
    QDir().mkpath(folder);

    // A hand-written plugin without the marker.
    writePluginFile(m_target, "export const Mine = async () => ({});\n");
    EXPECT_EQ(install(), false);
    EXPECT_EQ(readPluginFile(m_target), QByteArray("export const Mine = async () => ({});\n"));
    QFile::remove(m_target);

    // A link to a file that even starts with the marker: the link stays, its target too.
    const QString elsewhere = m_home.path() + QStringLiteral("/elsewhere.js");
    writePluginFile(elsewhere, "// Quillmoor plugin\nold\n");
    ASSERT_TRUE(QFile::link(elsewhere, m_target));
    EXPECT_EQ(install(), false);
    EXPECT_TRUE(QFileInfo(m_target).isSymLink());
    EXPECT_EQ(readPluginFile(elsewhere), QByteArray("// Quillmoor plugin\nold\n"));
    QFile::remove(m_target);

    // A pipe is never opened for a blocking read; a folder is left as it is.
    ASSERT_EQ(::mkfifo(QFile::encodeName(m_target).constData(), 0600), 0);
    EXPECT_EQ(install(), false);
    ::unlink(QFile::encodeName(m_target).constData());
    QDir().mkpath(m_target);
    EXPECT_EQ(install(), false);
    EXPECT_TRUE(QFileInfo(m_target).isDir());
}

TEST_F(OpenCodePluginTest, AnOversizedOwnCopyIsReplacedAndOldLeftoversSwept) {
    openCodeIsHere();
    // The marker line is 20 bytes, so this copy has 70020, more than the 65536 that bundled()
    // accepts. The marker still makes it the app's own, and it is replaced.
    writePluginFile(m_target, QByteArray("// Quillmoor plugin\n") + QByteArray(70000, 'x'));
    const QString leftover = m_target + QStringLiteral(".tmp-0123abcd");
    writePluginFile(leftover, "half");
    // Aged by ten minutes once writePluginFile has closed it, since a later write would date it
    // now again. ReadWrite keeps the content.
    QFile old(leftover);
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    old.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime);
    old.close();
    EXPECT_EQ(install(), true);
    EXPECT_EQ(readPluginFile(m_target), readPluginFile(m_resource));
    EXPECT_FALSE(QFileInfo::exists(leftover));
}

TEST_F(OpenCodePluginTest, AFailedStepIsReportedAndWritesNothing) {
    openCodeIsHere();
    // Something that is not a folder where the plugins folder belongs.
    writePluginFile(m_config + QStringLiteral("/opencode/plugins"), "not a folder");
    const auto result = install();
    // A blocked folder is an error, not the plain false given when OpenCode is absent.
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().contains(QStringLiteral("plugins")));
    EXPECT_EQ(readPluginFile(m_config + QStringLiteral("/opencode/plugins")), QByteArray("not a folder"));
}

TEST_F(OpenCodePluginTest, APluginLargerThan64KiBCountsAsMissing) {
    openCodeIsHere();
    // Padding keeps the marker in front: 20 bytes plus 65517 spaces make 65537, one over the
    // limit. Such a resource counts as missing, so install() returns false and not an error.
    writePluginFile(m_resource, QByteArray("// Quillmoor plugin\n").leftJustified(65537, ' '));
    EXPECT_EQ(OpenCodePlugin::bundled(m_resource), std::nullopt);
    EXPECT_EQ(install(), false);
    EXPECT_FALSE(QFileInfo::exists(m_target));

    // Exactly 65536 bytes are still accepted.
    writePluginFile(m_resource, QByteArray("// Quillmoor plugin\n").leftJustified(65536, ' '));
    EXPECT_EQ(OpenCodePlugin::bundled(m_resource)->size(), 65536);
    EXPECT_EQ(OpenCodePlugin::bundled(m_home.path() + QStringLiteral("/missing.js")), std::nullopt);
}

TEST_F(OpenCodePluginTest, OnlyTheAppsOwnPluginIsRemoved) {
    openCodeIsHere();
    ASSERT_EQ(install(), true);
    // No resource is passed, so the decision rests on the file in place. A second call finds
    // nothing and returns false.
    EXPECT_TRUE(OpenCodePlugin::removeInstalled(m_environment, m_home.path()));
    EXPECT_FALSE(QFileInfo::exists(m_target));
    EXPECT_FALSE(OpenCodePlugin::removeInstalled(m_environment, m_home.path()));

    writePluginFile(m_target, "export const Mine = async () => ({});\n");
    EXPECT_FALSE(OpenCodePlugin::removeInstalled(m_environment, m_home.path()));
    EXPECT_TRUE(QFileInfo::exists(m_target));
    QFile::remove(m_target);

    const QString elsewhere = m_home.path() + QStringLiteral("/elsewhere.js");
    writePluginFile(elsewhere, "// Quillmoor plugin\n");
    // The linked file carries the marker, so a check that followed the link would take it for the
    // app's own.
    ASSERT_TRUE(QFile::link(elsewhere, m_target));
    EXPECT_FALSE(OpenCodePlugin::removeInstalled(m_environment, m_home.path()));
    EXPECT_TRUE(QFileInfo(m_target).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(elsewhere));
}

TEST_F(OpenCodePluginTest, TheShippedPluginFitsAndStartsWithTheMarker) {
    // The macro is a string literal joined to the file name at compile time. Without the marker,
    // an installed copy would later pass for a foreign file and be neither updated nor removed.
    const auto shipped = OpenCodePlugin::bundled(QStringLiteral(QUILLMOOR_RESOURCES_SOURCE "/quillmoor_opencode_plugin.js"));
    ASSERT_TRUE(shipped.has_value());
    EXPECT_TRUE(shipped->startsWith(OpenCodePlugin::marker));
}

}  // namespace
}  // namespace quillmoor
