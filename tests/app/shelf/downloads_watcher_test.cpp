#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include "app/controllers/crown/module_notice.h"
#include "app/controllers/shelf/air_drop_sender.h"
#include "app/controllers/shelf/downloads_watcher.h"
#include "app/controllers/shelf/shelf_controller.h"
#include "app/controllers/shelf/shelf_drops.h"
#include "core/foundation/preferences.h"
#include "app/modules/fake_item_providers.h"
#include "support/fake_timers.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

using testing::pumpUntil;

// Real inotify on a temporary folder; the debounce runs on a fake clock.
class DownloadsWatcherTest : public ::testing::Test {
protected:
    testing::TempHome m_home;
    FakeTimers m_timers;
    QString m_folder = m_home.path() + u"/Downloads"_s;
    QList<QList<QUrl>> m_calls;
    std::unique_ptr<DownloadsWatcher> m_watcher;
    QList<QByteArray> m_rawNames;

    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(m_folder));
        m_watcher = std::make_unique<DownloadsWatcher>(&m_timers);
        m_watcher->onFinished = [this](const QList<QUrl>& urls) { m_calls.append(urls); };
    }

    void write(const QString& name, const QByteArray& bytes = "data") {
        QFile file(m_folder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The temporary home is removed by names as text, which cannot name these.
    void TearDown() override {
        for (const QByteArray& name : std::as_const(m_rawNames))
            ::unlink(QByteArray(QFile::encodeName(m_folder) + '/' + name).constData());
    }

    // A file whose name is the bytes given, UTF-8 or not.
    void writeBytes(const QByteArray& name, const QByteArray& bytes = "data") {
        m_rawNames.append(name);
        const QByteArray path = QFile::encodeName(m_folder) + '/' + name;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
    }
    void renameBytes(const QByteArray& from, const QByteArray& to) {
        m_rawNames.append(to);
        const QByteArray folder = QFile::encodeName(m_folder) + '/';
        ASSERT_EQ(::rename(QByteArray(folder + from).constData(), QByteArray(folder + to).constData()), 0);
    }
    void rename(const QString& from, const QString& to) {
        ASSERT_TRUE(QFile::rename(m_folder + u'/' + from, m_folder + u'/' + to));
    }

    void startAndArm() {
        m_watcher->start();
        ASSERT_TRUE(m_watcher->watching());
        ASSERT_TRUE(pumpUntil([this] { return m_watcher->armed(); }));
    }

    // The folder's events have been read and the one debounce wait is armed; then the
    // clock moves past it and the listing comes back.
    void scanAfterChanges() {
        ASSERT_TRUE(pumpUntil([this] { return m_timers.pending() == 1; }));
        // Let any further events of the same burst arrive and re-arm the wait.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(m_timers.waits(), std::vector<double>{1.0});
        m_timers.advance(0.99);
        EXPECT_EQ(m_timers.pending(), 1) << "nothing before 1.0 s";
        m_timers.advance(0.01);
        ASSERT_TRUE(m_watcher->waitForListing(60'000));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    QStringList names(const QList<QUrl>& urls) const {
        QStringList result;
        for (const QUrl& url : urls) {
            EXPECT_EQ(QFileInfo(url.toLocalFile()).absolutePath(), m_folder);
            result.append(url.fileName());
        }
        return result;
    }
};

TEST_F(DownloadsWatcherTest, APartialDownloadIsOfferedOnceUnderItsFinalName) {
    write(u"old.zip"_s);
    startAndArm();
    write(u"report.pdf.crdownload"_s);
    scanAfterChanges();
    EXPECT_TRUE(m_calls.isEmpty());
    rename(u"report.pdf.crdownload"_s, u"report.pdf"_s);
    scanAfterChanges();
    ASSERT_EQ(m_calls.size(), 1);
    EXPECT_EQ(names(m_calls[0]), QStringList{u"report.pdf"_s});
    // A later change to it offers nothing again.
    write(u"report.pdf"_s, "more data");
    scanAfterChanges();
    EXPECT_EQ(m_calls.size(), 1);
}

TEST_F(DownloadsWatcherTest, NamesAtStartDotFilesEmptyFilesAndPartialsAreNeverOffered) {
    write(u"present.iso"_s);
    startAndArm();
    write(u"present.iso"_s, "changed");
    write(u".hidden"_s);
    write(u"empty.txt"_s, "");
    write(u"archive.PART"_s);
    write(u"video.mp4.part"_s);
    write(u"video.mp4"_s);
    scanAfterChanges();
    EXPECT_TRUE(m_calls.isEmpty()) << names(m_calls.value(0)).join(u", "_s).toStdString();
    // The empty file is offered once it has content; a new folder even when empty.
    write(u"empty.txt"_s, "now");
    ASSERT_TRUE(QDir(m_folder).mkdir(u"unpacked"_s));
    scanAfterChanges();
    ASSERT_EQ(m_calls.size(), 1);
    QStringList offered = names(m_calls[0]);
    offered.sort();
    EXPECT_EQ(offered, (QStringList{u"empty.txt"_s, u"unpacked"_s}));
}

TEST_F(DownloadsWatcherTest, OldFilesOfACrowdedFolderNeverJoinTheShelf) {
    // More old files than one look at changed names takes: the first reading must still
    // know them all.
    const int old = int(DownloadsWatcher::changedLimit) + 200;
    for (int i = 0; i < old; ++i)
        write(u"old-%1.pdf"_s.arg(i, 5, 10, QChar(u'0')));
    startAndArm();
    write(u"fresh.zip"_s);
    // Clearing out old files from the middle brings every other one into the listing.
    for (int i = 1000; i < 2000; ++i)
        ASSERT_TRUE(QFile::remove(m_folder + u"/old-%1.pdf"_s.arg(i, 5, 10, QChar(u'0'))));
    scanAfterChanges();
    ASSERT_EQ(m_calls.size(), 1);
    const QStringList offered = names(m_calls[0]);
    EXPECT_EQ(offered, QStringList{u"fresh.zip"_s}) << offered.size() << " offered, first " << offered.first().toStdString();
}

TEST_F(DownloadsWatcherTest, EveryNewDownloadOfAFolderOfThirtyThousandFilesIsOffered) {
    for (int i = 0; i < 30000; ++i) {
        const int fd = ::open(QFile::encodeName(m_folder + u"/old-%1.bin"_s.arg(i)).constData(),
                              O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    startAndArm();
    QStringList fresh;
    for (int i = 0; i < 6; ++i) {
        fresh.append(u"download-%1.zip"_s.arg(i));
        write(fresh.last());
    }
    scanAfterChanges();
    ASSERT_EQ(m_calls.size(), 1);
    QStringList offered = names(m_calls[0]);
    offered.sort();
    EXPECT_EQ(offered, fresh);
}

TEST_F(DownloadsWatcherTest, AFileIsOfferedOnceThePartialBesideItGoes) {
    startAndArm();
    write(u"video.mp4.part"_s);
    write(u"video.mp4"_s);
    scanAfterChanges();
    EXPECT_TRUE(m_calls.isEmpty());
    ASSERT_TRUE(QFile::remove(m_folder + u"/video.mp4.part"_s));
    scanAfterChanges();
    ASSERT_EQ(m_calls.size(), 1);
    EXPECT_EQ(names(m_calls[0]), QStringList{u"video.mp4"_s});
}

TEST_F(DownloadsWatcherTest, ABurstOfMoreNamesThanOneLookTakesIsReadWhole) {
    write(u"old.zip"_s);
    startAndArm();
    const int count = int(DownloadsWatcher::changedLimit) + 100;
    for (int i = 0; i < count; ++i)
        write(u"new-%1.bin"_s.arg(i, 5, 10, QChar(u'0')));
    scanAfterChanges();
    ASSERT_EQ(m_calls.size(), 1);
    EXPECT_EQ(m_calls[0].size(), count);
    EXPECT_FALSE(names(m_calls[0]).contains(u"old.zip"_s));
    // Removed and made again, a name is new again.
    ASSERT_TRUE(QFile::remove(m_folder + u"/new-00007.bin"_s));
    scanAfterChanges();
    write(u"new-00007.bin"_s);
    scanAfterChanges();
    ASSERT_EQ(m_calls.size(), 2);
    EXPECT_EQ(names(m_calls[1]), QStringList{u"new-00007.bin"_s});
}

// The shelf keeps a file by its path as text, which cannot hold a name that is not
// UTF-8: such a download, once finished, is told by its shown name instead of offered,
// whether a look takes the changed names or the whole folder, and offered once renamed.
TEST_F(DownloadsWatcherTest, ADownloadWhoseNameIsNotUtf8IsToldAndJoinsOnceRenamed) {
    QList<QStringList> unnamed;
    m_watcher->onUnnamed = [&unnamed](const QStringList& names) { unnamed.append(names); };
    startAndArm();
    writeBytes("report-\xFF\xFE.pdf.part");
    scanAfterChanges();
    EXPECT_TRUE(unnamed.isEmpty()) << "still downloading";
    renameBytes("report-\xFF\xFE.pdf.part", "report-\xFF\xFE.pdf");
    write(u"fine.txt"_s);
    scanAfterChanges();
    ASSERT_EQ(unnamed.size(), 1);
    EXPECT_EQ(unnamed[0], QStringList{u"report-\uFFFD\uFFFD.pdf"_s});
    ASSERT_EQ(m_calls.size(), 1);
    EXPECT_EQ(names(m_calls[0]), QStringList{u"fine.txt"_s});

    renameBytes("report-\xFF\xFE.pdf", "report.pdf");
    scanAfterChanges();
    ASSERT_EQ(m_calls.size(), 2);
    EXPECT_EQ(names(m_calls[1]), QStringList{u"report.pdf"_s});
    EXPECT_EQ(unnamed.size(), 1);

    // A burst that makes the look read the whole folder.
    for (int i = 0; i <= int(DownloadsWatcher::changedLimit); ++i)
        write(u"bulk-%1.bin"_s.arg(i, 5, 10, QChar(u'0')));
    writeBytes("\xC3(-bulk.bin");
    scanAfterChanges();
    ASSERT_EQ(unnamed.size(), 2);
    EXPECT_EQ(unnamed[1], QStringList{u"\uFFFD(-bulk.bin"_s});
    ASSERT_EQ(m_calls.size(), 3);
    EXPECT_EQ(m_calls[2].size(), DownloadsWatcher::changedLimit + 1);
}

// What the shelf shows for it: a notice naming the download and how to bring it in.
TEST_F(DownloadsWatcherTest, TheShelfSaysWhichDownloadItCouldNotTake) {
    Preferences defaults = Preferences::inMemory();
    ShelfController shelf(std::nullopt, defaults);
    AirDropSender sender;
    ShelfDrops drops(shelf, sender, *m_watcher);
    std::vector<ModuleNotice> notices;
    drops.onNotice = [&notices](const ModuleNotice& notice) { notices.push_back(notice); };
    startAndArm();
    writeBytes("photo-\xE9t\xE9.jpg");
    scanAfterChanges();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].title, u"photo-\uFFFDt\uFFFD.jpg not added to the shelf"_s);
    EXPECT_EQ(notices[0].detail, u"Its name isn’t valid UTF-8 text. Rename the file to add it."_s);
    EXPECT_TRUE(shelf.shelf().isEmpty());
}

TEST_F(DownloadsWatcherTest, TwentyFilesInABurstMakeOneCall) {
    startAndArm();
    for (int i = 0; i < 20; ++i)
        write(u"file-%1.bin"_s.arg(i, 2, 10, QChar(u'0')));
    scanAfterChanges();
    ASSERT_EQ(m_calls.size(), 1);
    EXPECT_EQ(m_calls[0].size(), 20);
}

TEST_F(DownloadsWatcherTest, StoppingDropsTheLateBaselineAndStartingTwiceWatchesOnce) {
    m_watcher->start();
    m_watcher->start();
    m_watcher->stop();
    EXPECT_FALSE(m_watcher->watching());
    ASSERT_TRUE(m_watcher->waitForListing(60'000));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(m_watcher->armed()) << "the baseline of a stopped watch is ignored";
    write(u"later.zip"_s);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(m_timers.pending(), 0);
    m_watcher->stop();  // harmless
}

TEST_F(DownloadsWatcherTest, NoDownloadFolderMeansNoWatch) {
    m_watcher->folder = [] { return std::optional<QString>(); };
    m_watcher->start();
    EXPECT_FALSE(m_watcher->watching());
    m_watcher->folder = [this] { return std::optional<QString>(m_folder + u"/missing"_s); };
    m_watcher->start();
    EXPECT_FALSE(m_watcher->watching());
}

}  // namespace
}  // namespace quillmoor
