/*
 * Checks the desktop entries the app writes for its link handler and its autostart, and how the
 * link handler entry is put on disk. The first tests work on the bytes alone: program paths must
 * survive quoting, the result must satisfy the system's validator, and entries that were turned
 * off must be recognised. The others write into a temporary home and look at the file itself, to
 * see that an unchanged entry is left in place and that a FIFO or a link at its path is refused.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include "app/platform/desktop_entry.h"
#include "app/controllers/lifecycle/link_handler_registration.h"
#include "support/hang_guard.h"
#include "support/temp_home.h"

using namespace quillmoor;

namespace {

// Holds the characters that are special in an Exec line: space, both quotes, dollar, backtick,
// backslash, and the percent sign that starts a field code.
const QString kAwkwardPath = QStringLiteral("/opt/My Apps/it's \"odd\" $HOME `x` \\ 100%/Quillmoor");

TEST(DesktopEntry, TheProgramPathSurvivesQuotingAndReadsBack) {
    const QString paths[] = {QStringLiteral("/usr/bin/Quillmoor"), QStringLiteral("/opt/a b/Quillmoor"), kAwkwardPath};
    for (const QString& path : paths) {
        // Reading back has to undo the quoting and also leave out the %u that follows the program.
        EXPECT_EQ(DesktopEntry::program(DesktopEntry::linkHandler(path)), path) << path.toStdString();
        EXPECT_EQ(DesktopEntry::program(DesktopEntry::autostart(path)), path) << path.toStdString();
    }
    EXPECT_TRUE(DesktopEntry::linkHandler(QStringLiteral("/usr/bin/Quillmoor"))
                    .contains("Exec=/usr/bin/Quillmoor %u\n"));
    // A space forces quotes around the path, while %u stays outside them, since a field code does
    // not belong inside a quoted argument.
    EXPECT_TRUE(DesktopEntry::linkHandler(QStringLiteral("/opt/a b/Quillmoor")).contains("Exec=\"/opt/a b/Quillmoor\" %u\n"));
    EXPECT_TRUE(DesktopEntry::linkHandler(QStringLiteral("/usr/bin/Quillmoor"))
                    .contains("MimeType=x-scheme-handler/quillmoor;\n"));
}

TEST(DesktopEntry, WrittenEntriesPassTheValidator) {
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) is not installed";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::pair<const char*, QByteArray> entries[] = {
        {"quillmoor.desktop", DesktopEntry::linkHandler(kAwkwardPath)},
        {"autostart.desktop", DesktopEntry::autostart(kAwkwardPath)},
    };
    for (const auto& [name, bytes] : entries) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closed first so that the validator, another process, finds all the bytes on disk.
        file.close();
        QProcess validate;
        validate.start(validator, {path});
        ASSERT_TRUE(validate.waitForFinished(60'000));
        // Both streams are joined so that a message is seen whichever one the validator uses.
        const QByteArray output = validate.readAllStandardOutput() + validate.readAllStandardError();
        EXPECT_EQ(validate.exitCode(), 0) << output.toStdString();
        EXPECT_FALSE(output.contains("error")) << output.toStdString();
    }
}

TEST(DesktopEntry, TurnedOffEntriesAreRecognised) {
    const QByteArray on = DesktopEntry::autostart(QStringLiteral("/usr/bin/Quillmoor"));
    EXPECT_FALSE(DesktopEntry::disabled(on));
    // An appended key belongs to the last group, so this works only while the entry ends inside
    // its main group.
    EXPECT_TRUE(DesktopEntry::disabled(on + "Hidden=true\n"));
    QByteArray off = on;
    // If the entry lacked this exact text, nothing would be replaced and the next check would
    // fail, so the key's spelling is pinned too.
    off.replace("X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false");
    EXPECT_TRUE(DesktopEntry::disabled(off));
    // Keys of other groups do not count.
    EXPECT_FALSE(DesktopEntry::disabled(on + "[Desktop Action x]\nHidden=true\n"));
}

TEST(LinkHandlerRegistration, TheEntryIsWrittenOnlyWhenItDiffers) {
    quillmoor::testing::TempHome home;
    const QString path = LinkHandlerRegistration::entryPath();
    EXPECT_TRUE(path.startsWith(home.path()));
    ASSERT_TRUE(LinkHandlerRegistration::writeEntry(QStringLiteral("/usr/bin/Quillmoor")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), DesktopEntry::linkHandler(QStringLiteral("/usr/bin/Quillmoor")));
    file.close();
    // The inode tells one file from another: a new file moved over the path would bring a
    // different number, even with the same bytes.
    const ino_t inode = [&] {
        struct stat info {};
        ::stat(QFile::encodeName(path).constData(), &info);
        return info.st_ino;
    }();
    ASSERT_TRUE(LinkHandlerRegistration::writeEntry(QStringLiteral("/usr/bin/Quillmoor")));
    struct stat again {};
    ::stat(QFile::encodeName(path).constData(), &again);
    EXPECT_EQ(again.st_ino, inode);  // not replaced
    ASSERT_TRUE(LinkHandlerRegistration::writeEntry(QStringLiteral("/opt/Quillmoor")));
    // The file is opened by its path again, so this reads whatever file now stands there.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(DesktopEntry::program(file.readAll()), QStringLiteral("/opt/Quillmoor"));
}

TEST(LinkHandlerRegistration, AFifoOrLinkInPlaceOfTheEntryIsRefusedWithoutWaiting) {
    quillmoor::testing::TempHome home;
    const QString path = LinkHandlerRegistration::entryPath();
    // Nothing has written an entry in this home yet, so its folder has to be made before the FIFO
    // can be.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    {
        // Opening a FIFO for writing normally blocks until someone reads from it, and nobody does
        // here; the guard covers a call that would hang.
        const quillmoor::testing::HangGuard guard("writing the link handler entry over a FIFO");
        EXPECT_FALSE(LinkHandlerRegistration::writeEntry(QStringLiteral("/usr/bin/Quillmoor")));
    }
    struct stat info {};
    // lstat looks at the path itself, so the check shows that the FIFO was not replaced by a
    // regular file.
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));

    // A link is neither followed nor replaced, so what it points at stays as it was.
    ASSERT_TRUE(QFile::remove(path));
    const QString elsewhere = home.path() + QStringLiteral("/elsewhere.desktop");
    QFile target(elsewhere);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    // These bytes differ from a real entry, so a write that went through the link would show in
    // the last check.
    target.write("[Desktop Entry]\n");
    target.close();
    ASSERT_TRUE(QFile::link(elsewhere, path));
    // The refusal has to come from the link itself, as its target is an ordinary file that could
    // be written.
    EXPECT_FALSE(LinkHandlerRegistration::writeEntry(QStringLiteral("/usr/bin/Quillmoor")));
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), QByteArray("[Desktop Entry]\n"));
}

}  // namespace
