#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStringList>
#include <QtWidgets/QLabel>

#include "../store/store_test_support.h"
#include "app/controllers/lifecycle/storage_health.h"
#include "app/panel/pane_column.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/curtain_views.h"
#include "app/views/settings/settings_window.h"
#include "support/small_disk.h"
#include "support/temp_home.h"

namespace quillmoor {
namespace {

using namespace Qt::StringLiterals;

QStringList& storageLog() {
    static QStringList lines;
    return lines;
}

class StorageLineTest : public ::testing::Test {
protected:
    StorageLineTest() {
        storageLog().clear();
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& message) { storageLog() << message; });
    }
    ~StorageLineTest() override { qInstallMessageHandler(m_previous); }

    static qsizetype logged(const QString& part) { return storageLog().filter(part).size(); }
    // The line the panel's footer shows; none while it is hidden.
    static std::optional<QString> footer(PaneColumn& column) {
        QCoreApplication::processEvents();
        column.refresh();
        if (column.footer()->isHidden())
            return std::nullopt;
        return column.footer()->accessibleName();
    }

    testing::TempHome m_home;
    testing::FakeClock m_clock;
    QtMessageHandler m_previous;
};

// A data folder the app cannot write (here on a read-only mount; a run as root leaves it
// another user's) keeps nothing: the panel's footer and the settings window's status line
// say so with the folder's name, the log says it once, and the line goes once the folder
// can be written again.
TEST_F(StorageLineTest, ADataFolderThatCannotBeWrittenIsSaidWhereTheUserLooks) {
    testing::SmallDisk disk(m_home.path() + u"/.local/share/Quillmoor"_s, 256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small disk needs root";
    ASSERT_TRUE(disk.setReadOnly(true));
    QuillmoorStore store(false, m_clock.environment());
    PaneColumn column(store, [](double) {});
    const QString expected = u"Nothing is kept: ~/.local/share/Quillmoor is read-only"_s;
    EXPECT_EQ(footer(column), expected);
    {
        SettingsWindow window(&store, QuillmoorSettingsPage::general, false);
        EXPECT_EQ(window.footerStatus(), expected);
        EXPECT_EQ(window.findChild<QLabel*>(u"settingsFooterStatus"_s)->text(), expected);
    }
    for (int i = 0; i < 3; ++i)
        store.recheckStorage();
    EXPECT_EQ(logged(u"~/.local/share/Quillmoor is read-only"_s), 1) << storageLog().join(u'\n').toStdString();

    ASSERT_TRUE(disk.setReadOnly(false));
    store.recheckStorage();
    EXPECT_EQ(footer(column), std::nullopt);
    SettingsWindow window(&store, QuillmoorSettingsPage::general, false);
    EXPECT_EQ(window.footerStatus(), u"Changes apply immediately."_s);
    testing::settle(store);
}

// Settings that cannot be saved (the disk under the preferences is full) are said the same
// way, and the line goes with the first change saved once there is room.
TEST_F(StorageLineTest, SettingsThatCannotBeSavedAreSaidWhereTheUserLooks) {
    testing::SmallDisk disk(m_home.path() + u"/.config"_s, 256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small disk needs root";
    QuillmoorStore store(false, m_clock.environment());
    PaneColumn column(store, [](double) {});
    EXPECT_EQ(footer(column), std::nullopt);
    disk.fill();
    store.setSoundEnabled(false);
    store.setMusicEnabled(false);
    const QString expected = u"Settings aren’t saved: the disk with ~/.config/Quillmoor/app.quillmoor.conf is full"_s;
    EXPECT_EQ(footer(column), expected);
    {
        // The line naming the file shows whole, wrapped in the room up to the buttons.
        SettingsWindow window(&store, QuillmoorSettingsPage::personality, false);
        EXPECT_EQ(window.footerStatus(), expected);
        window.show();
        QCoreApplication::processEvents();
        const auto* text = window.findChild<QLabel*>(u"settingsFooterStatus"_s);
        const auto* done = window.findChild<QWidget*>(u"settingsDone"_s);
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->width() << " wide";
        EXPECT_LE(text->mapTo(&window, QPoint(text->width(), 0)).x(), done->mapTo(&window, QPoint()).x());
        EXPECT_GT(text->width(), done->mapTo(&window, QPoint()).x() / 2);
    }
    EXPECT_EQ(logged(u"could not be saved"_s), 1) << storageLog().join(u'\n').toStdString();

    disk.drain();
    store.setSoundEnabled(true);
    EXPECT_EQ(footer(column), std::nullopt);
    EXPECT_TRUE(Preferences().boolean(u"soundEnabled"_s).value_or(false));
    testing::settle(store);
}

// With the preferences folder root's (a run as root made it) and the file the user's, the
// line names the folder as root's, not the file.
TEST_F(StorageLineTest, WhatIsRootsIsNamed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a folder of root's needs root";
    const QString folder = m_home.path() + u"/.config/Quillmoor"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile file(folder + u"/app.quillmoor.conf"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\ndemoMode=false\n");
    }
    testing::AsOrdinaryUser::giveAway(m_home.path());
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 0, 0), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    {
        const testing::AsOrdinaryUser user;
        ASSERT_TRUE(user.switched());
        Preferences prefs;
        prefs.setValue("soundEnabled", false);
        EXPECT_FALSE(prefs.sync());
        QCoreApplication::processEvents();
        StorageHealth::shared().recheck();
        EXPECT_EQ(StorageHealth::shared().line(), u"Settings aren’t saved: ~/.config/Quillmoor belongs to root"_s);
    }
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), testing::AsOrdinaryUser::kUser,
                      testing::AsOrdinaryUser::kGroup), 0);
    {
        const testing::AsOrdinaryUser user;
        Preferences prefs;
        prefs.setValue("soundEnabled", true);
        EXPECT_TRUE(prefs.sync());
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(StorageHealth::shared().line(), std::nullopt);
}

}  // namespace
}  // namespace quillmoor
