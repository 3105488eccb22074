/*
 * Runs a ShelfController against a real folder in a temporary home and compares three things: the
 * shelf in memory, the index on disk and the copy folders beside it. The fixture builds each
 * controller with its clock, notices and desktop calls tied to fixture fields, so a test can move
 * time and see what was opened. Disk work finishes later than the call that caused it, so tests
 * start the controller, settle it, act, and settle again before they look at files. The startup
 * tests instead hold the load just before its merge, and the failure tests spoil the folder or the
 * index entry first.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include "app/controllers/shelf/shelf_controller.h"
#include "app/controllers/shelf/shelf_thumbnails.h"
#include "app/controllers/lifecycle/storage_health.h"
#include "app/platform/own_pasteboard.h"
#include "core/foundation/json.h"
#include "app/modules/fake_item_providers.h"
#include "core/foundation/kept_files.h"
#include "support/odd_entries.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

using testing::pumpUntil;

// A file that cannot be opened reads as empty, just like an empty one. A test that compares bytes
// before and after therefore needs to know the first reading was not empty.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The UUID-named copy folders in the shelf folder.
QStringList copyFolders(const QString& directory) {
    // Lists directories only, so shelf.json and anything moved aside next to it as a plain file
    // are not counted. A folder that does not exist gives an empty list.
    return QDir(directory).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// Makes every write of this process that grows a file past its current size fail, as a
// folder the app may not write does (permission bits do not stop root).
class WritesFail {
public:
    // Tries the permission bits first and falls back to a file size limit when they do not hold,
    // so the same test works for an ordinary user and for root.
    explicit WritesFail(const QString& folder) : m_folder(folder) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        // For root, access() reports the folder as writable whatever its mode bits say, which is
        // the sign that the limit is needed.
        if (::access(QFile::encodeName(folder).constData(), W_OK) == 0) {
            // The bits go back at once: from here the size limit alone makes writes fail.
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            ::getrlimit(RLIMIT_FSIZE, &m_saved);
            // A write past the limit raises SIGXFSZ, which by default ends the process. With the
            // signal ignored, the write returns an error that the controller can handle.
            m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit tiny = m_saved;
            // Only the soft limit drops, so the destructor can raise it again without privileges.
            // A 100-byte write to a new file gets 16 bytes in, and the next write fails. The limit
            // holds for the whole process, worker threads included, so keep the object's scope
            // short.
            tiny.rlim_cur = 16;
            ::setrlimit(RLIMIT_FSIZE, &tiny);
            m_limited = true;
        }
    }
    // Undoes just the route the constructor took; on the limit route the permissions are already
    // back.
    ~WritesFail() {
        if (m_limited) {
            ::setrlimit(RLIMIT_FSIZE, &m_saved);
            // The handler comes back after the limit, so there is no moment when a long write
            // could meet the default action and end the test run.
            std::signal(SIGXFSZ, m_previousHandler);
        } else {
            QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

private:
    QString m_folder;
    rlimit m_saved{};
    void (*m_previousHandler)(int) = nullptr;
    bool m_limited = false;
};

// The callbacks that make() installs point into this fixture, so a controller has to be destroyed
// before it. A controller held in a local of the test body is.
class ShelfControllerTest : public ::testing::Test {
protected:
    testing::TempHome m_home;
    Preferences m_defaults = Preferences::inMemory();
    std::vector<ModuleNotice> m_notices;
    QList<QUrl> m_opened;
    QList<QList<QUrl>> m_revealed;
    // Wall clock in seconds. The controller's clock callback reads this field at each call, so
    // changing it moves time for a controller that is already running.
    double m_now = 1.8e9;

    QString support() const { return m_home.path() + u"/support"_s; }
    QString shelfFolder() const { return support() + u"/Shelf"_s; }
    QString index() const { return shelfFolder() + u"/shelf.json"_s; }

    // Returns the controller unstarted, so a test can add its diagnostic hooks or a boot clock
    // before start() queues the load. Controllers made in one test share the support folder and
    // m_defaults, which is how a restart is played.
    std::unique_ptr<ShelfController> make() {
        auto controller = std::make_unique<ShelfController>(support(), m_defaults);
        controller->onNotice = [this](const ModuleNotice& notice) { m_notices.push_back(notice); };
        controller->clock = [this] { return m_now; };
        controller->desktop.open = [this](const QUrl& url) { m_opened.append(url); };
        controller->desktop.reveal = [this](const QList<QUrl>& urls) { m_revealed.append(urls); };
        return controller;
    }

    // Every disk job queued so far, and what the results queued in turn, has finished.
    static void settle(ShelfController& controller) {
        // One round waits for the jobs queued up to now, but their results may queue more, such as
        // the save after a prepared drop; the later rounds wait for those. A failed ASSERT here
        // returns from settle alone: the test is marked failed but carries on.
        for (int round = 0; round < 3; ++round) {
            bool done = false;
            controller.finishPendingDiskWorkForDiagnostics([&done] { done = true; });
            ASSERT_TRUE(pumpUntil([&done] { return done; }));
        }
    }

    // texts(3) gives "note 0", "note 1" and "note 2", so the items can be told apart by name.
    static QList<ShelfDropPayload> texts(int count, const QString& prefix = u"note"_s) {
        QList<ShelfDropPayload> payloads;
        for (int i = 0; i < count; ++i)
            payloads.append(ShelfDropPayload::fromText(prefix + u' ' + QString::number(i)));
        return payloads;
    }

    // One stored text item in the index, written as an earlier run left it.
    ShelfItem storeEarlierText() {
        // Works through ShelfStore directly, with no controller: store() writes the copy, save()
        // the index that names it. The item is dated one hour before m_now.
        const ShelfStore store(shelfFolder());
        auto stored = store.store(u"kept from yesterday"_s, m_now - 3600);
        // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
        EXPECT_TRUE(stored.has_value());
        EXPECT_TRUE(store.save(Shelf({*stored})).has_value());
        return *stored;
    }
};

// Holds the startup load at its last step, drops a text meanwhile, then lets the load go on. The
// index bytes are compared before the merge and the whole shelf after it.
TEST_F(ShelfControllerTest, ADropDuringTheStartupLoadJoinsTheStoredItemsInOneWrite) {
    const ShelfItem earlier = storeEarlierText();
    const QByteArray stored = fileBytes(index());
    auto controller = make();
    ShelfController::Resume merge;
    // Keeps the resume function without calling it, so the load stays unapplied until the test
    // calls merge().
    controller->beforeStartupAdmissionForDiagnostics = [&merge](ShelfController::Resume resume) { merge = resume; };
    controller->start();
    // Waits until the load has reached the hook; only then is the drop sure to land between the
    // reading and the merge.
    ASSERT_TRUE(pumpUntil([&merge] { return bool(merge); }));
    controller->ingest({ShelfDropPayload::fromText(u"dropped while loading"_s)});
    settle(*controller);
    // The drop shows on the shelf already, though the stored item is not there yet and loaded() is
    // still false.
    ASSERT_EQ(controller->shelf().count(), 1);
    EXPECT_FALSE(controller->loaded());
    // Held for the merge: no index without the stored item is ever written.
    EXPECT_EQ(fileBytes(index()), stored);

    merge();
    settle(*controller);
    ASSERT_EQ(controller->shelf().count(), 2);
    EXPECT_TRUE(controller->loaded());
    // Newest first: the drop stands ahead of the stored item although it was merged with it later.
    EXPECT_EQ(controller->shelf().items[0].name, u"dropped while loading"_s);
    EXPECT_EQ(controller->shelf().items[1].id, earlier.id);
    const Shelf written = ShelfStore(shelfFolder()).load().shelf;
    EXPECT_EQ(written, controller->shelf());
    // One folder for each of the two texts: the merge neither deleted the earlier copy nor left a
    // spare one.
    EXPECT_EQ(copyFolders(shelfFolder()).size(), 2);
}

TEST_F(ShelfControllerTest, AKillBeforeTheMergeLosesNoStoredCopy) {
    const ShelfItem earlier = storeEarlierText();
    const QByteArray stored = fileBytes(index());
    {
        // The hook drops its resume function, so the merge can never run. Leaving the block
        // destroys the controller without stop(), as close to a kill as one process allows.
        auto controller = make();
        bool held = false;
        controller->beforeStartupAdmissionForDiagnostics = [&held](ShelfController::Resume) { held = true; };
        controller->start();
        ASSERT_TRUE(pumpUntil([&held] { return held; }));
        controller->ingest({ShelfDropPayload::fromText(u"dropped while loading"_s)});
        settle(*controller);
    }  // killed before the merge applied
    EXPECT_EQ(fileBytes(index()), stored);
    auto next = make();
    next->start();
    settle(*next);
    // The drop is missing after the restart, since no index ever named it. What has to survive is
    // the item the old index names, together with its copy.
    ASSERT_EQ(next->shelf().count(), 1);
    EXPECT_EQ(next->shelf().items[0].id, earlier.id);
    EXPECT_TRUE(QFile::exists(shelfFolder() + u'/' + *earlier.storedName));
}

TEST_F(ShelfControllerTest, ClearingWhileADropPreparesDeletesTheCopiesItWrote) {
    auto controller = make();
    controller->start();
    settle(*controller);
    // Clears from inside the hook that reports a prepared batch, before the batch joins the shelf.
    // The batch must then be thrown away along with the three folders written for it, and without
    // an "On the shelf" notice.
    controller->onPreparedForDiagnostics = [&controller](qint64) { controller->clear(); };
    controller->ingest(texts(3));
    settle(*controller);
    EXPECT_TRUE(controller->shelf().isEmpty());
    EXPECT_TRUE(controller->loaded());
    EXPECT_TRUE(copyFolders(shelfFolder()).isEmpty());
    EXPECT_TRUE(m_notices.empty()) << "a voided batch raises nothing";
}

TEST_F(ShelfControllerTest, AFailedSaveKeepsTheIndexAndItsCopiesAndSaysSo) {
    auto controller = make();
    controller->start();
    settle(*controller);
    controller->ingest({ShelfDropPayload::fromText(u"first"_s)});
    settle(*controller);
    const QByteArray before = fileBytes(index());
    // Without this check, an index that was never written would equal another missing one below
    // and the test would prove nothing.
    ASSERT_FALSE(before.isEmpty());
    m_notices.clear();
    {
        const WritesFail failing(shelfFolder());
        // A link needs no copy of its own, so the write that fails here is the index save and not
        // the preparing of the drop.
        controller->ingest({ShelfDropPayload::fromLink(QUrl(u"https://example.com/report"_s))});
        settle(*controller);
    }
    EXPECT_EQ(fileBytes(index()), before);
    EXPECT_EQ(controller->shelf().count(), 2) << "the screen keeps the new state";
    // Item 1 is the earlier text, as the link went in front of it. The index on disk still names
    // its copy, so deleting it after a failed save would leave a broken item at the next start.
    EXPECT_TRUE(QFile::exists(shelfFolder() + u'/' + *controller->shelf().items[1].storedName));
    // The order matters: the drop is announced first, as it is on the screen, and the failed save
    // is told after it.
    ASSERT_EQ(m_notices.size(), 2u);
    EXPECT_EQ(m_notices[0].title, u"On the shelf"_s);
    EXPECT_EQ(m_notices[1].title, u"Shelf could not be saved"_s);
    EXPECT_EQ(m_notices[1].detail, u"Items may not survive restarting Quillmoor."_s);
    EXPECT_EQ(m_notices[1].symbol, u"exclamationmark.triangle"_s);
    EXPECT_EQ(m_notices[1].crown, CrownNotice::ambient);
}

// Only the app writes the shelf's index: a FIFO, a link or a folder put in its place, or
// a file it cannot read, is moved aside at the next save (what a link points to is left
// alone), and the storage line says where it went.
TEST_F(ShelfControllerTest, AnOddEntryInPlaceOfTheIndexIsSetAsideAndTold) {
    const QString elsewhere = m_home.path() + u"/elsewhere.json"_s;
    // Each entry has a make() that returns 0 on success and the file type that lstat should report
    // once it has been moved.
    QList<testing::OddEntry> odd = testing::oddEntries(index(), elsewhere);
    odd.append({"damaged file",
                [this] {
                    // Follows the same convention, 0 for made and -1 for not. This is a regular
                    // file whose content does not parse, so it is set aside for what it holds and
                    // not for its type.
                    QFile damaged(index());
                    return damaged.open(QIODevice::WriteOnly) && damaged.write("{ not json") > 0 ? 0 : -1;
                },
                S_IFREG});
    for (const testing::OddEntry& entry : odd) {
        SCOPED_TRACE(entry.kind);
        // KeptFiles holds state for the whole process, so it is reset before each case and once
        // after the last.
        KeptFiles::reset();
        ASSERT_TRUE(QDir().mkpath(shelfFolder()));
        {
            QFile other(elsewhere);
            ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
            other.write("not the app's");
        }
        ASSERT_EQ(entry.make(), 0);
        auto controller = make();
        controller->start();
        settle(*controller);
        controller->ingest({ShelfDropPayload::fromText(u"kept"_s)});
        settle(*controller);
        struct stat info {};
        // lstat looks at the entry itself. With stat, a link to a regular file would pass as a
        // regular file and hide that the index was never replaced.
        ASSERT_EQ(::lstat(QFile::encodeName(index()).constData(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(ShelfStore(shelfFolder()).load().shelf, controller->shelf());
        const QString aside = index() + u".unreadable"_s;
        ASSERT_EQ(::lstat(QFile::encodeName(aside).constData(), &info), 0);
        // The type is unchanged after the move: a FIFO is still a FIFO, a link still a link. The
        // entry was renamed, not read and written anew.
        EXPECT_EQ(info.st_mode & S_IFMT, entry.type);
        // Delivers what is still posted to this thread before the storage line is read.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(StorageHealth::shared().line(),
                  u"Something else was in the place of ~/support/Shelf/shelf.json: it was moved to "
                  u"~/support/Shelf/shelf.json.unreadable"_s);
        EXPECT_EQ(fileBytes(elsewhere), QByteArray("not the app's"));
        // The controller goes before its folder is deleted, so that none of its work can meet the
        // removal or reach the next case.
        controller->stop();
        controller.reset();
        QDir(shelfFolder()).removeRecursively();
    }
    KeptFiles::reset();
}

// "Clear after N days" ages an item by the time that passed while the app ran, not by
// the wall clock: a clock set far ahead and then back clears nothing, and the days really
// passing (on the clock that counts sleep) clear it.
TEST_F(ShelfControllerTest, AClockSetFarAheadAndBackClearsNothing) {
    // Moves apart from m_now, which lets a step change the wall clock and the time really passed
    // by different amounts.
    double boot = 5000;
    auto controller = make();
    controller->bootClock = [&boot] { return boot; };
    ShelfPreferences preferences = controller->preferences();
    preferences.setAutoClearDays(1);
    controller->setPreferences(preferences);
    controller->start();
    settle(*controller);
    controller->ingest({ShelfDropPayload::fromText(u"kept"_s)});
    settle(*controller);
    ASSERT_EQ(controller->shelf().count(), 1);

    // The steps add up on one controller. The limit is one day, 86,400 seconds: after the first
    // two steps the item has aged 60 + 60 = 120 seconds and stays, after the third 86,520 and
    // goes. Ageing by the wall clock would have cleared it at the first step.
    const struct {
        const char* step;
        double wall;  // seconds the wall clock moves
        double slept; // seconds that really pass
        qsizetype left;
    } steps[] = {
        {"the clock set a year ahead", 365 * 86400.0, 60, 1},
        {"and back", -365 * 86400.0, 60, 1},
        {"a day that really passes", 86400, 86400, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        m_now += step.wall;
        boot += step.slept;
        // Neither clock tells the controller that it moved; refresh() makes it look at the ages
        // again.
        controller->refresh();
        settle(*controller);
        EXPECT_EQ(controller->shelf().count(), step.left);
        EXPECT_EQ(ShelfStore(shelfFolder()).load().shelf.count(), step.left);
    }
}

TEST_F(ShelfControllerTest, LoweringTheCapacityTakesTheOldestOffAndDeletesTheirCopies) {
    auto controller = make();
    controller->start();
    settle(*controller);
    controller->ingest(texts(28));
    settle(*controller);
    ASSERT_EQ(controller->shelf().count(), 28);
    // A copy of the list, kept because the controller's own is about to shrink. Its first 25 items
    // should stay and its last three go.
    const QList<ShelfItem> before = controller->shelf().items;
    bool reported = false;
    controller->onPreferencesChange = [&reported] { reported = true; };
    controller->setPreferences(ShelfPreferences(25, 0, false));
    // Checked before settle(): the shelf in memory shrinks within the call, while the files and
    // the index follow through the disk queue.
    EXPECT_EQ(controller->shelf().count(), 25) << "at once";
    settle(*controller);
    EXPECT_TRUE(reported);
    EXPECT_EQ(controller->shelf().items, before.first(25));
    // A storedName is a folder and a file in it. Taking the part before the slash checks that the
    // whole folder is gone and not just the file inside.
    for (const ShelfItem& gone : before.sliced(25))
        EXPECT_FALSE(QFile::exists(shelfFolder() + u'/' + gone.storedName->section(u'/', 0, 0))) << gone.name.toStdString();
    EXPECT_EQ(copyFolders(shelfFolder()).size(), 25);
    EXPECT_EQ(ShelfStore(shelfFolder()).load().shelf.count(), 25);
    // Reads the preferences back from where they are stored, which shows that the new capacity
    // would outlive this controller.
    const auto stored = json::decode<ShelfPreferences>(*m_defaults.data(u"shelfPreferences"_s), json::KeyStyle::Exact);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->capacity(), 25);
}

TEST_F(ShelfControllerTest, OnlyWebAddressesAreKeptAndOpenedAsLinks) {
    struct Case {
        const char* url;
        bool kept;
    };
    const Case cases[] = {
        {"https://example.com/a", true},   {"http://example.com/b", true},   {"HTTPS://example.com/c", true},
        {"javascript:alert(1)", false},    {"file:///etc/passwd", false},   {"ftp://example.com/d", false},
        {"smb://server/share", false},     {"https://", false},
    };
    auto controller = make();
    controller->start();
    settle(*controller);
    for (const Case& c : cases) {
        m_notices.clear();
        controller->ingest({ShelfDropPayload::fromLink(QUrl(QString::fromLatin1(c.url)))});
        settle(*controller);
        ASSERT_EQ(m_notices.size(), 1u) << c.url;
        EXPECT_EQ(m_notices[0].title, c.kept ? u"On the shelf"_s : u"Nothing to keep"_s) << c.url;
    }
    // An index from elsewhere may hold any scheme: it is never opened.
    ShelfItem stored;
    // Built by hand and passed straight to open(), which skips the check made on a drop and shows
    // that open() makes its own.
    stored.id = QUuid::createUuid();
    stored.kind = ShelfItemKind::link;
    stored.name = u"trap"_s;
    stored.link = u"javascript:alert(1)"_s;
    ShelfItem web = stored;
    web.id = QUuid::createUuid();
    web.link = u"https://example.com/ok"_s;
    // Both go in one call, so the refused item must not keep the good one from opening.
    controller->open({stored, web});
    EXPECT_EQ(m_opened, QList<QUrl>{QUrl(u"https://example.com/ok"_s)});
}

TEST_F(ShelfControllerTest, CopyingPutsEveryItemOnTheClipboardWithoutTheHistorySeeingIt) {
    QFile file(m_home.path() + u"/report.pdf"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF");
    file.close();
    auto controller = make();
    controller->start();
    settle(*controller);
    controller->ingest({ShelfDropPayload::fromFile(QUrl::fromLocalFile(file.fileName())),
                        ShelfDropPayload::fromLink(QUrl(u"https://example.com/a"_s)),
                        ShelfDropPayload::fromText(u"a thought"_s)});
    settle(*controller);
    ASSERT_EQ(controller->shelf().count(), 3);
    controller->copy(controller->shelf().items);
    // The clipboard owns this object; the pointer is good only until the clipboard changes.
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    const QList<QUrl> urls = mime->urls();
    ASSERT_EQ(urls.size(), 3);
    // The file goes by its original path, as the shelf refers to it and does not copy it. The text
    // has no address of its own, so its copy in the shelf folder stands in.
    EXPECT_EQ(urls[0], QUrl::fromLocalFile(file.fileName()));
    EXPECT_EQ(urls[1], QUrl(u"https://example.com/a"_s));
    EXPECT_TRUE(urls[2].toLocalFile().startsWith(shelfFolder()));
    // The format GNOME file managers paste from: a first line with the action, then one URI per
    // line. Two are file URIs here, the report and the text's copy; the link is the third.
    const QString copied = QString::fromUtf8(mime->data(u"x-special/gnome-copied-files"_s));
    EXPECT_TRUE(copied.startsWith(u"copy\n"_s));
    EXPECT_EQ(copied.count(u"file://"_s), 2);
    // Equal counts mean that the latest clipboard change is recorded as the app's own.
    EXPECT_EQ(OwnPasteboard::changeCount(), OwnPasteboard::currentChangeCount());

    // Revealing only links does nothing; removing the owned text deletes its copy, the
    // referenced file stays.
    controller->reveal({controller->shelf().items[1]});
    EXPECT_TRUE(m_revealed.isEmpty());
    // Taken by value before the removal, since its storedName is needed afterwards.
    const ShelfItem text = controller->shelf().items[2];
    controller->remove({controller->shelf().items[0], text});
    settle(*controller);
    EXPECT_EQ(controller->shelf().count(), 1);
    EXPECT_TRUE(QFile::exists(file.fileName()));
    EXPECT_FALSE(QFile::exists(shelfFolder() + u'/' + *text.storedName));
}

TEST_F(ShelfControllerTest, SelectionAndTargetsFollowClicks) {
    auto controller = make();
    controller->start();
    settle(*controller);
    controller->ingest(texts(3));
    settle(*controller);
    const QList<ShelfItem> items = controller->shelf().items;
    // The flag tells whether a click adds to the selection: false selects this tile alone, true
    // keeps what was selected, so items 0 and 2 end up selected.
    controller->click(items[0].id, false);
    EXPECT_EQ(controller->selection(), QSet<QUuid>{items[0].id});
    controller->click(items[2].id, true);
    // A selected tile stands for the whole selection.
    EXPECT_EQ(controller->targets(items[2].id), (QList<ShelfItem>{items[0], items[2]}));
    EXPECT_EQ(controller->targets(items[1].id), QList<ShelfItem>{items[1]}) << "an unselected tile acts alone";
    // Leaves a picture pending for an item that is removed next. The removal has to drop the
    // request and the selection at once, so there is no settle() before the checks.
    controller->thumbnails().request(items[0].id, *controller->url(items[0]));
    controller->remove({items[0]});
    EXPECT_EQ(controller->selection(), QSet<QUuid>{items[2].id});
    EXPECT_FALSE(controller->thumbnails().requested().contains(items[0].id));
    // Plays a thumbnail job that finishes after the removal; keeping its picture would hold memory
    // for an item no longer there.
    controller->thumbnails().deliver(items[0].id, QImage(4, 4, QImage::Format_ARGB32));
    EXPECT_TRUE(controller->thumbnails().images().isEmpty()) << "a late picture of a removed item is dropped";
}

}  // namespace
}  // namespace quillmoor
