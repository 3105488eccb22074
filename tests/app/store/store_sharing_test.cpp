/*
 * Checks what the store hands to the outside: the MCP configuration text, and the weekly recap
 * drawn as an image and exported to disk. The fixture replaces the save dialog with callbacks, so
 * a test sets the chosen path before exporting and then reads back the suggested names and
 * warnings. A cancelled or refused export is judged by what is left on disk as well as by those
 * records. The last test uses no store and paints a hand-built recap straight onto an image.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "app/views/inbox/recap_image.h"
#include "app/views/inbox/recap_share_card.h"
#include "app/store/quillmoor_store.h"
#include "core/foundation/json.h"
#include "store_test_support.h"
#include "support/temp_home.h"

using namespace quillmoor;
using namespace quillmoor::testing;
using namespace Qt::StringLiterals;

namespace {

// m_clock is declared before m_store because the store's environment is made from it and keeps its
// address. An empty m_choice, the default, makes the dialog callback answer as a cancelled dialog
// does.
class StoreSharingTest : public ::testing::Test {
protected:
    StoreSharingTest() : m_store(false, m_clock.environment()) {
        m_store.recapSaveDialog.chooseFile = [this](const QString& name) {
            m_suggested.append(name);
            return m_choice;
        };
        m_store.recapSaveDialog.warn = [this](const QString& title, const QString& message) {
            m_warnings.append(title + u'|' + message);
        };
    }
    // This body runs before any member is destroyed, so pending persistence work finishes while
    // the clock and the records still exist.
    ~StoreSharingTest() override { settle(m_store); }

    TempHome m_home;
    FakeClock m_clock;
    QuillmoorStore m_store;
    std::optional<QString> m_choice;
    QStringList m_suggested;
    QStringList m_warnings;
};

TEST_F(StoreSharingTest, TheConfigurationNamesTheServerBesideTheProgram) {
    const QString text = m_store.mcpConfiguration();
    EXPECT_FALSE(text.endsWith(u'\n'));
    // The order is checked in the raw text because the parsed object below can't show it:
    // QJsonObject returns its keys sorted.
    EXPECT_LT(text.indexOf(u"\"args\""_s), text.indexOf(u"\"command\""_s));

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    const QJsonObject servers = document.object().value(u"mcpServers"_s).toObject();
    ASSERT_EQ(servers.keys(), QStringList{u"quillmoor"_s});
    const QJsonObject server = servers.value(u"quillmoor"_s).toObject();
    EXPECT_EQ(server.keys(), (QStringList{u"args"_s, u"command"_s}));
    EXPECT_EQ(server.value(u"args"_s).toArray(), QJsonArray());
    const QString command = server.value(u"command"_s).toString();
    EXPECT_TRUE(command.endsWith(u"/bin/QuillmoorMCP"_s)) << command.toStdString();
    // Resolving symbolic links and dot segments lets two spellings of the same program compare
    // equal.
    EXPECT_EQ(QFileInfo(command).canonicalFilePath(),
              QFileInfo(QString::fromLocal8Bit(QUILLMOOR_MCP_PATH)).canonicalFilePath());
}

TEST_F(StoreSharingTest, TheRecapImageIsTheCardAtTwoPixelsPerPoint) {
    const QString gallery = QString::fromUtf8(QUILLMOOR_GALLERY_DIR);
    QDir().mkpath(gallery);
    // Empty, then a week with activity in demo mode on a named machine.
    for (const bool active : {false, true}) {
        if (active) {
            m_store.setDemoMode(true);
            m_store.receive(sampleSnapshot(m_clock.now, 2, u"studio"_s), std::nullopt);
        }
        const QImage image = recapImage(m_store);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(720, 1040));
        EXPECT_EQ(image.devicePixelRatio(), 2);
        // The card's midnight fills the image.
        EXPECT_EQ(image.pixelColor(2, 2).alpha(), 255);
        // The last pixel is (719, 1039), so this probe sits two pixels in from the far corner, as
        // the first does from the near one.
        EXPECT_EQ(image.pixelColor(717, 1037).alpha(), 255);
        image.save(QDir(gallery).filePath(active ? u"recap-share-card.png"_s : u"recap-share-card-empty.png"_s));
    }
}

TEST_F(StoreSharingTest, ExportingSavesAPngUnderTheChosenName) {
    m_choice = QDir(m_home.path()).filePath(u"week.png"_s);
    exportRecap(m_store);
    EXPECT_EQ(m_suggested, QStringList{u"Quillmoor-week.png"_s});
    // A missing or unreadable file loads as a null image of size 0 by 0, so the size check also
    // proves that a PNG was written.
    const QImage saved(*m_choice, "PNG");
    EXPECT_EQ(saved.size(), QSize(720, 1040));
    EXPECT_TRUE(m_warnings.isEmpty());
}

TEST_F(StoreSharingTest, CancellingWritesNothing) {
    exportRecap(m_store);
    EXPECT_EQ(m_suggested.size(), 1);
    EXPECT_TRUE(QDir(m_home.path()).entryList({u"*.png"_s}, QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(m_warnings.isEmpty());
}

TEST_F(StoreSharingTest, ARefusedWriteKeepsTheOldFileAndSaysWhy) {
    const QString folder = QDir(m_home.path()).filePath(u"locked"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    m_choice = QDir(folder).filePath(u"Quillmoor-week.png"_s);
    {
        // The scope closes the file, which flushes the old bytes before the export runs.
        QFile old(*m_choice);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // A folder that cannot take a new file: the atomic write has nowhere to stage. Root
    // writes anywhere, so a root run saves as an unprivileged user.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // Only the effective user changes, so the process can take root back after the export. That
    // must come before the folder's mode is restored, which only its owner or root may do.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::seteuid(65534), 0);
    }
    exportRecap(m_store);
    if (root) {
        ASSERT_EQ(::seteuid(0), 0);
    }
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QFile old(*m_choice);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old");
    ASSERT_EQ(m_warnings.size(), 1);
    // Each warning is recorded as title|message. The last check keeps what follows the first file
    // name, so an ending like "”: Permission denied" is reduced to "Permission denied" and must
    // not be empty.
    EXPECT_TRUE(m_warnings[0].contains(u"Quillmoor-week.png"_s)) << m_warnings[0].toStdString();
    // The system's reason follows the file's name.
    EXPECT_FALSE(m_warnings[0].section(u"Quillmoor-week.png"_s, 1).remove(u"”: "_s).trimmed().isEmpty());
}

}  // namespace

namespace {

TEST(RecapShareCard, AWeekWithActivityShowsItsNumbersAndLoad) {
    WeeklyRecap recap;
    recap.completedTurns = 42;
    recap.attentionRequests = 7;
    recap.tokensUsed = 1'250'000;
    recap.observedMinutes = 150;
    recap.averageCPU = 12;
    recap.peakCPU = 48;
    recap.endDate = 1'700'000'000;
    recap.startDate = recap.endDate - 6 * 86400;
    ASSERT_TRUE(recap.hasActivity());
    // The painter works in points, so the pixel size is doubled to match the ratio of 2. A new
    // QImage holds uninitialised memory, hence the transparent fill before painting.
    QImage image(RecapShareCard::kSize * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        RecapShareCard(recap, u"studio"_s).paint(painter);
    }
    // The amber of the turns count is drawn somewhere in the card's upper half.
    bool amber = false;
    // Coordinates here are device pixels: x 80 to 299 and y 300 to 599 cover points 40 to 150 and
    // 150 to 300. The low blue limit keeps white or grey text from counting as amber.
    for (int y = 300; y < 600 && !amber; ++y) {
        for (int x = 80; x < 300 && !amber; ++x) {
            const QColor colour = image.pixelColor(x, y);
            amber = colour.red() > 200 && colour.green() > 120 && colour.blue() < 110;
        }
    }
    EXPECT_TRUE(amber);
    image.save(QDir(QString::fromUtf8(QUILLMOOR_GALLERY_DIR)).filePath(u"recap-share-card-active.png"_s));
}

}  // namespace
