/*
 * Checks opening the app at login, which rests on two records: an autostart entry on disk and the
 * user's choice in the preferences. The status comes from the entry, while the choice remembers
 * what the user wanted, so the tests look at both after each change. A temporary home keeps the
 * real autostart folder out of it. Tests that alter the entry behind the item's back call
 * refresh() before they read the status.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include "app/platform/desktop_entry.h"
#include "app/controllers/lifecycle/login_item.h"
#include "core/foundation/preferences.h"
#include "support/temp_home.h"

using namespace quillmoor;
using Status = LoginItem::Status;

namespace {

class LoginItemTest : public ::testing::Test {
protected:
    QString choice() const { return m_defaults.value(QString::fromLatin1(LoginItem::choiceKey)).toString(); }
    // Writes the preference directly, past the item, to set up a choice that the item did not make
    // itself.
    void setChoice(const QString& value) { m_defaults.setValue(LoginItem::choiceKey, value); }
    // Puts any bytes in place of the entry, creating the folder if needed; opening for writing
    // also drops the old content. The file is closed when the function returns, so a refresh()
    // after it reads the complete text.
    static void writeEntry(const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(LoginItem::entryPath()).absolutePath());
        QFile file(LoginItem::entryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    quillmoor::testing::TempHome m_home;
    Preferences m_defaults;
    // A program that exists outside the temporary folders, where nothing may register
    // (this test program itself may be built under /tmp).
    QString m_program = QStringLiteral("/bin/sh");
    // Built from the two members above it, so it has to stay below them: members are initialised
    // in the order they are declared.
    LoginItem m_item{m_defaults, m_program};
};

TEST_F(LoginItemTest, EnablingWritesAnOwnerOnlyAutostartEntryAndDisablingRemovesIt) {
    m_item.set(true);
    EXPECT_EQ(m_item.status(), Status::enabled);
    EXPECT_FALSE(m_item.lastError());
    EXPECT_EQ(choice(), QStringLiteral("openAtLogin"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(LoginItem::entryPath()).constData(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: 0600 is read and write for the
    // owner and nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    QFile file(LoginItem::entryPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Reads the program back out of the written entry, which shows that the path survives any
    // quoting.
    EXPECT_EQ(DesktopEntry::program(file.readAll()), m_program);

    m_item.set(false);
    EXPECT_EQ(m_item.status(), Status::notRegistered);
    EXPECT_FALSE(QFileInfo::exists(LoginItem::entryPath()));
    EXPECT_EQ(choice(), QStringLiteral("notNow"));
    // Disabling what is not there succeeds.
    m_item.set(false);
    EXPECT_FALSE(m_item.lastError());
}

TEST_F(LoginItemTest, AFailedChangeKeepsTheChoiceAndSaysWhy) {
    setChoice(QStringLiteral("notNow"));
    // The autostart folder is a file: nothing can be written under it.
    const QString folder = QFileInfo(LoginItem::entryPath()).absolutePath();
    // Creates the parent alone, so that the name of the autostart folder is still free for a plain
    // file.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    m_item.set(true);
    ASSERT_TRUE(m_item.lastError());
    const QString failed = QStringLiteral("Couldn’t add Quillmoor to the apps that open at login: ");
    EXPECT_TRUE(m_item.lastError()->startsWith(failed));
    // The message must be longer than its fixed beginning, that is, a reason has to follow the
    // colon.
    EXPECT_GT(m_item.lastError()->size(), failed.size());
    EXPECT_EQ(m_item.status(), Status::notRegistered);
    EXPECT_EQ(choice(), QStringLiteral("notNow"));
    // Clears the way again, because the second half needs a real folder at this path.
    ASSERT_TRUE(QFile::remove(folder));

    // An entry that cannot be removed (a folder with something in it).
    setChoice(QStringLiteral("openAtLogin"));
    // Makes the entry path itself a folder that is not empty, which deleting a file can't remove.
    // The choice must then stay at "openAtLogin", since the change did not happen.
    ASSERT_TRUE(QDir().mkpath(LoginItem::entryPath() + QStringLiteral("/inside")));
    m_item.set(false);
    ASSERT_TRUE(m_item.lastError());
    EXPECT_TRUE(
        m_item.lastError()->startsWith(QStringLiteral("Couldn’t remove Quillmoor from the apps that open at login: ")));
    EXPECT_EQ(choice(), QStringLiteral("openAtLogin"));
    // The next change clears the old error.
    QDir(LoginItem::entryPath()).removeRecursively();
    m_item.set(true);
    EXPECT_FALSE(m_item.lastError());
}

TEST_F(LoginItemTest, OnlyAPresentActiveEntryWithAnExistingProgramIsEnabled) {
    const QByteArray entry = DesktopEntry::autostart(m_program);
    QByteArray off = entry;
    off.replace("X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false");
    // Starting from one good entry, the rows cover the ways it can fail to count: hidden, switched
    // off, pointing to a program that does not exist, or naming no program.
    const std::pair<QByteArray, Status> cases[] = {
        {entry, Status::enabled},
        {entry + "Hidden=true\n", Status::notRegistered},
        {off, Status::notRegistered},
        {DesktopEntry::autostart(m_home.path() + QStringLiteral("/gone/Quillmoor")), Status::notRegistered},
        {QByteArray("[Desktop Entry]\nType=Application\n"), Status::notRegistered},
    };
    for (const auto& [bytes, status] : cases) {
        writeEntry(bytes);
        // The status is a remembered result, so it has to be read again after the file changed.
        m_item.refresh();
        EXPECT_EQ(m_item.status(), status) << bytes.toStdString();
    }
    QFile::remove(LoginItem::entryPath());
    m_item.refresh();
    EXPECT_EQ(m_item.status(), Status::notRegistered);
}

// Four starting points in turn. With the entry enabled, a missing choice is filled in, "notNow" is
// left alone, and an unknown text such as "sometimes" is treated as no choice and replaced. With
// no entry and no choice, nothing is written, so the question stays open.
TEST_F(LoginItemTest, BackfillRecordsAnEnabledItemOnlyWithoutAChoice) {
    writeEntry(DesktopEntry::autostart(m_program));
    m_item.refresh();
    m_item.backfillChoice();
    EXPECT_EQ(choice(), QStringLiteral("openAtLogin"));

    setChoice(QStringLiteral("notNow"));
    m_item.backfillChoice();
    EXPECT_EQ(choice(), QStringLiteral("notNow"));

    setChoice(QStringLiteral("sometimes"));
    m_item.backfillChoice();
    EXPECT_EQ(choice(), QStringLiteral("openAtLogin"));

    m_defaults.remove(QString::fromLatin1(LoginItem::choiceKey));
    QFile::remove(LoginItem::entryPath());
    m_item.refresh();
    m_item.backfillChoice();
    EXPECT_FALSE(m_defaults.contains(QString::fromLatin1(LoginItem::choiceKey)));
}

TEST_F(LoginItemTest, TheWelcomeChoiceRegistersWhereItCanAndRecordsTheOutcome) {
    m_item.applyWelcomeChoice(true);
    EXPECT_EQ(m_item.status(), Status::enabled);
    EXPECT_EQ(choice(), QStringLiteral("openAtLogin"));

    m_item.applyWelcomeChoice(false);
    EXPECT_EQ(m_item.status(), Status::notRegistered);
    EXPECT_EQ(choice(), QStringLiteral("notNow"));

    // From a temporary folder the item cannot be registered: "notNow" is recorded.
    LoginItem temporary(m_defaults, QStringLiteral("/tmp/unpacked/Quillmoor"));
    // Planted so that the "notNow" found afterwards must come from this call. The entry was
    // already removed by the step before, so a file at that path would be one the temporary item
    // had written.
    setChoice(QStringLiteral("openAtLogin"));
    temporary.applyWelcomeChoice(true);
    EXPECT_EQ(temporary.status(), Status::notRegistered);
    EXPECT_FALSE(QFileInfo::exists(LoginItem::entryPath()));
    EXPECT_EQ(choice(), QStringLiteral("notNow"));
}

}  // namespace
