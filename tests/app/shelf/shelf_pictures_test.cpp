/*
 * Checks how pictures for shelf items are made and shown. The thumbnail tests follow a request
 * from the tile or test through a generator working in the background to the `images()` map, which
 * fills only while the main event loop runs; others call `generate` directly on a file or a shared
 * cache entry. The preview tests pass URLs to ShelfQuickLook, whose `onShow` hook or the test
 * itself then presents the window. That hook is shared and is emptied by the fixture's destructor.
 */
#include <gtest/gtest.h>

#include <atomic>

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtGui/QImageWriter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>

#include "app/controllers/shelf/shelf_thumbnails.h"
#include "app/views/shelf/shelf_pane.h"
#include "app/views/shelf/shelf_preview_window.h"
#include "app/views/shelf/shelf_tile.h"
#include "core/shelf/shelf_store.h"
#include "shelf_fixture.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

using testing::shelfPumpUntil;

QImage shelfSolid(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Writes a freedesktop cache entry for `file` recording `mtime`. The keys go through
// QImage::setText: QImageWriter::setText cuts a key at its first colon ("Thumb").
void writeCacheEntry(const QString& cacheHome, const QString& file, qint64 mtime, QColor colour) {
    // The same encoded bytes give the entry its MD5 file name and its recorded URI, so both must
    // come from one conversion.
    const QByteArray uri = QUrl::fromLocalFile(file).toEncoded();
    const QString folder = cacheHome + u"/thumbnails/normal"_s;
    QDir().mkpath(folder);
    QImage entry = shelfSolid(QSize(128, 96), colour);
    entry.setText(u"Thumb::URI"_s, QString::fromUtf8(uri));
    entry.setText(u"Thumb::MTime"_s, QString::number(mtime));
    // A fatal assertion returns from this helper alone, and compiles only because the function
    // returns void.
    ASSERT_TRUE(entry.save(
        folder + u'/' + QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) + u".png"_s,
        "png"));
}

class ShelfPicturesTest : public ::testing::Test, protected testing::ShelfFixture {};

TEST_F(ShelfPicturesTest, AskedTwiceMadeOnceAndALateOneForAForgottenItemIsDropped) {
    ShelfThumbnails thumbnails;
    // Atomic because the generator does not run on the main thread that reads the count.
    std::atomic<int> made = 0;
    QList<QSize> sizes;
    thumbnails.setGenerator([&made](const QUrl&, int pixels) {
        ++made;
        return shelfSolid(QSize(pixels, pixels), Qt::red);
    });
    const QUuid kept = QUuid::createUuid();
    const QUuid forgotten = QUuid::createUuid();
    const QUrl url = QUrl::fromLocalFile(home() + u"/a.png"_s);
    // The result says whether new work was started: a second request for the same id gives false,
    // while another id with the same URL gives true.
    EXPECT_TRUE(thumbnails.request(kept, url, 2.0));
    EXPECT_FALSE(thumbnails.request(kept, url, 2.0));
    EXPECT_TRUE(thumbnails.request(forgotten, url, 1.0));
    // A web link is never made into a picture.
    EXPECT_FALSE(thumbnails.request(QUuid::createUuid(), QUrl(u"https://example.org/"_s), 1.0));
    // Waits for the generator only. Delivery still needs the event loop, which has not run yet, so
    // `forget` falls exactly between making the picture and receiving it.
    ASSERT_TRUE(thumbnails.waitForGeneration(60'000));
    // The item leaves before its picture reaches the main thread.
    thumbnails.forget(forgotten);
    ASSERT_TRUE(shelfPumpUntil([&] { return thumbnails.images().contains(kept); }));
    // Runs the loop once more, so a result for the forgotten item gets its chance to arrive before
    // its absence is checked.
    QApplication::processEvents();
    // Both ids were generated, the forgotten one included; the repeated request and the web link
    // added nothing.
    EXPECT_EQ(made.load(), 2);
    EXPECT_FALSE(thumbnails.images().contains(forgotten));
    // The scale multiplies a base of 64, so 2.0 asks for 128 pixels.
    EXPECT_EQ(thumbnails.images().value(kept).size(), QSize(128, 128));
}

TEST_F(ShelfPicturesTest, ATileAsksOnceInViewAndNeverForALink) {
    ShelfStore store(home() + u"/Shelf"_s);
    shelf().setStoreForDiagnostics(store);
    QList<QUrl> asked;
    // Installed before the pane is shown, so the first tile in view already uses it and no real
    // file has to be decoded.
    shelf().thumbnails().setGenerator([](const QUrl&, int pixels) { return shelfSolid(QSize(pixels, pixels), Qt::blue); });
    const ShelfItem picture = file(u"a.png"_s, ShelfItemKind::image);
    const ShelfItem page = link(u"https://example.org/"_s);
    put({picture, page});
    ShelfPane pane(shelf());
    pane.resize(520, 400);
    pane.show();
    ASSERT_TRUE(shelfPumpUntil([&] { return shelf().thumbnails().images().contains(picture.id); }));
    // The link sits in the same visible row, so its absence from the set comes from its kind and
    // not from its position.
    EXPECT_EQ(shelf().thumbnails().requested(), QSet<QUuid>{picture.id});
    // The controller belongs to the fixture and outlives the local store, so it is set back to
    // none first.
    shelf().setStoreForDiagnostics(std::nullopt);
}

TEST_F(ShelfPicturesTest, TheSharedCacheIsReadOnlyWhenItsEntryIsCurrent) {
    const QString cacheHome = home() + u"/cache"_s;
    const QString path = home() + u"/report.pdf"_s;
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("%PDF-1.4");
    out.close();
    // Whole seconds, the unit in which the entry records its time.
    const qint64 mtime = QFileInfo(path).lastModified().toSecsSinceEpoch();
    const QUrl url = QUrl::fromLocalFile(path);

    // Ten seconds off is enough to reject the entry. The file holds just a PDF header, so a green
    // picture could come only from the cache.
    writeCacheEntry(cacheHome, path, mtime - 10, Qt::green);
    EXPECT_TRUE(ShelfThumbnails::generate(url, 64, cacheHome).isNull());

    // The same URI gives the same file name, so this overwrites the stale entry, and one file
    // remains to be counted below.
    writeCacheEntry(cacheHome, path, mtime, Qt::green);
    const QImage current = ShelfThumbnails::generate(url, 64, cacheHome);
    ASSERT_FALSE(current.isNull());
    // The 128×96 entry is halved to fit 64, keeping its proportions: 64×48.
    EXPECT_EQ(current.size(), QSize(64, 48));
    EXPECT_EQ(current.pixelColor(10, 10), QColor(Qt::green));
    // Nothing new was written to the cache.
    EXPECT_EQ(QDir(cacheHome + u"/thumbnails/normal"_s).entryList(QDir::Files).size(), 1);
}

TEST_F(ShelfPicturesTest, AnImageIsReadScaledDown) {
    const QString path = home() + u"/big.png"_s;
    ASSERT_TRUE(shelfSolid(QSize(1000, 500), Qt::yellow).save(path));
    // The cache folder does not exist, so the picture must come from the file itself. Fitting
    // 1000×500 into 128 gives 128×64.
    const QImage image = ShelfThumbnails::generate(QUrl::fromLocalFile(path), 128, home() + u"/nocache"_s);
    EXPECT_EQ(image.size(), QSize(128, 64));
}

// --- the preview window ---

TEST_F(ShelfPicturesTest, ThePreviewMovesWithTheArrowsAndClosesWithEscape) {
    ShelfPreviewWindow window;
    // Replaces the fixture's recording hook, so showing a list now presents this window and
    // `previewed` stays empty.
    ShelfQuickLook::shared().onShow = [&window] { window.present(); };
    // With nothing to show, presenting must leave the window hidden.
    ShelfQuickLook::shared().show({});
    EXPECT_FALSE(window.isVisible());

    const QString picture = home() + u"/one.png"_s;
    ASSERT_TRUE(shelfSolid(QSize(40, 30), Qt::red).save(picture));
    const ShelfItem text = file(u"two.txt"_s);
    const ShelfItem other = file(u"three.zip"_s);
    ShelfQuickLook::shared().show(
        {QUrl::fromLocalFile(picture), QUrl::fromLocalFile(*text.path), QUrl::fromLocalFile(*other.path)});
    ASSERT_TRUE(window.isVisible());
    EXPECT_EQ(window.mode(), u"image"_s);
    QTest::keyClick(&window, Qt::Key_Right);
    EXPECT_EQ(window.shown(), QUrl::fromLocalFile(*text.path));
    EXPECT_EQ(window.mode(), u"text"_s);
    // The text the fixture writes into each file it makes.
    EXPECT_EQ(window.textView()->toPlainText(), u"shelf"_s);
    QTest::keyClick(&window, Qt::Key_Right);
    // This file holds the same five letters as the text file, so the icon is chosen by its name
    // and not by its content.
    EXPECT_EQ(window.mode(), u"icon"_s);
    EXPECT_TRUE(window.caption()->text().startsWith(u"three.zip\n"_s));
    // Already at the last of three: the arrow stays there and does not wrap round to the first.
    QTest::keyClick(&window, Qt::Key_Right);
    EXPECT_EQ(window.shown(), QUrl::fromLocalFile(*other.path));
    QTest::keyClick(&window, Qt::Key_Left);
    EXPECT_EQ(window.shown(), QUrl::fromLocalFile(*text.path));
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(ShelfPicturesTest, ALongTextShowsItsFirstQuarterMebibyte) {
    const QString path = home() + u"/long.txt"_s;
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Each 'x' is one byte and one character, so a limit in bytes can be compared with the length
    // of the shown text. The extra 1000 must be cut off.
    out.write(QByteArray(ShelfPreviewWindow::textLimit + 1000, 'x'));
    out.close();
    ShelfPreviewWindow window;
    ShelfQuickLook::shared().show({QUrl::fromLocalFile(path)});
    // The fixture's hook only records here, so the window has to be presented by hand after the
    // list is set.
    window.present();
    EXPECT_EQ(window.mode(), u"text"_s);
    EXPECT_EQ(window.textView()->toPlainText().size(), ShelfPreviewWindow::textLimit);
    window.close();
}

}  // namespace
}  // namespace quillmoor
