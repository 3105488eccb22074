/*
 * Runs the shelf store against real files in a temporary home: an index, shelf.json, next to one
 * UUID-named folder for each owned copy. Items come from store(), which writes a copy at once, or
 * from reference() and link(), which only describe something elsewhere; save(), load() and
 * cleanUp() then work on the index. The thread through the tests is that a copy may be deleted
 * only when a readable index no longer needs it. So the failure cases check both the returned
 * error and what is left on disk.
 */
#include <csignal>
#include <functional>
#include <ctime>

#include <sys/resource.h>
#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>

#include "core/foundation/iso_date.h"
#include "core/foundation/paths.h"
#include "core/foundation/uuid_text.h"
#include "core/shelf/shelf_store.h"
#include "support/hang_guard.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// The ASSERT leaves just this helper, not the calling test. The file is closed on return, so the
// bytes can be read back right after the call.
void put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A missing file and an empty one both give an empty array, so compare with non-empty bytes or
// check for existence separately.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Uses lstat so that a link is judged itself and not its target. The mask keeps the setuid, setgid
// and sticky bits, so a stray one fails a comparison with 0700 too. A failed lstat gives 0, which
// matches none of the expected modes.
unsigned mode(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

class ShelfStoreTest : public ::testing::Test {
protected:
    ShelfStoreTest() : store(ShelfStore::standard()) {}

    QString at(const QString& name) const { return store.directory() + u'/' + name; }
    // Hidden and System are included so that temporary files, FIFOs and broken links show up as
    // leftovers too.
    QStringList entries() const {
        QStringList names = QDir(store.directory()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                              QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }
    // Writes the copy to disk but does not touch the index: until a test saves a shelf holding the
    // item, that copy counts as an orphan. On failure the test is marked failed and goes on with a
    // default item.
    ShelfItem storedText(const QString& text, double addedAt = 1000) {
        auto item = store.store(text, addedAt);
        EXPECT_TRUE(item.has_value());
        return item.value_or(ShelfItem{});
    }
    // Static on the store's side: a reference only describes the file at the path and puts nothing
    // into the shelf directory.
    ShelfItem referenced(const QString& path, double addedAt = 1000) {
        auto item = ShelfStore::reference(QUrl::fromLocalFile(path), addedAt);
        EXPECT_TRUE(item.has_value()) << path.toStdString();
        return item.value_or(ShelfItem{});
    }

    // Must be declared before the store. Members are built in this order, and the store's
    // directory is expected to lie under this home.
    testing::TempHome home;
    ShelfStore store;
};

TEST_F(ShelfStoreTest, SavesOwnerOnlyAlsoOverAWorldReadableFolder) {
    EXPECT_EQ(store.directory(), home.path() + u"/.local/share/Quillmoor/Shelf"_s);
    ASSERT_TRUE(QDir().mkpath(store.directory()));
    // The mode is set explicitly because the one mkpath gives depends on the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(store.directory()).constData(), 0755), 0);
    // A leftover of an interrupted write a minute old goes; a fresh one may be in use.
    put(at(u"shelf.json.tmp-1a2b"_s), "partial");
    put(at(u"shelf.json.tmp-3c4d"_s), "partial");
    // Sets access and modification time two minutes back, past the one-minute age. The other
    // temporary file keeps its current time and has to survive.
    const struct utimbuf old{std::time(nullptr) - 120, std::time(nullptr) - 120};
    ASSERT_EQ(::utime(QFile::encodeName(at(u"shelf.json.tmp-1a2b"_s)).constData(), &old), 0);

    // The text is stored before the index is saved, so the checks below see the effect of both
    // calls.
    ASSERT_TRUE(store.save(Shelf({storedText(u"note"_s)})));
    EXPECT_EQ(mode(store.directory()), 0700u);
    EXPECT_EQ(mode(store.indexPath()), 0600u);
    EXPECT_FALSE(QFileInfo::exists(at(u"shelf.json.tmp-1a2b"_s)));
    EXPECT_TRUE(QFileInfo::exists(at(u"shelf.json.tmp-3c4d"_s)));
    const ShelfStore::Loaded loaded = store.load();
    EXPECT_EQ(loaded.state, ShelfStore::IndexState::read);
    ASSERT_EQ(loaded.shelf.count(), 1);
    const QString folder = loaded.shelf.items.first().storedName->section(u'/', 0, 0);
    EXPECT_EQ(mode(at(folder)), 0700u);
    EXPECT_EQ(mode(at(*loaded.shelf.items.first().storedName)), 0600u);
}

TEST_F(ShelfStoreTest, LoadTellsMissingFromUnreadable) {
    // No index is the normal state of a first start and must stay distinct from an unreadable one,
    // which holds back the deletion of copies.
    EXPECT_EQ(store.load(), (ShelfStore::Loaded{Shelf(), ShelfStore::IndexState::missing}));
    // JSON allows trailing spaces, so padding changes nothing but the size. 8,388,608 bytes is 8
    // MiB, and the limit is exclusive: one byte less is read, exactly that many is not.
    const QByteArray empty = R"({"items":[]})";
    const struct {
        const char* name;
        QByteArray bytes;
        ShelfStore::IndexState state;
    } cases[] = {
        {"just under the limit", empty + QByteArray(8'388'607 - empty.size(), ' '), ShelfStore::IndexState::read},
        {"at the limit", empty + QByteArray(8'388'608 - empty.size(), ' '), ShelfStore::IndexState::unreadable},
        {"not JSON", "shelf", ShelfStore::IndexState::unreadable},
        {"not a shelf", "[]", ShelfStore::IndexState::unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(store.indexPath(), c.bytes);
        const ShelfStore::Loaded loaded = store.load();
        EXPECT_EQ(loaded.state, c.state);
        // The shelf is empty in all of these cases, so only the state tells a good empty index
        // from a broken one.
        EXPECT_TRUE(loaded.shelf.isEmpty());
    }
}

TEST_F(ShelfStoreTest, AFifoOrLinkInPlaceOfTheIndexIsUnreadableAndNothingBehindItIsTouched) {
    ASSERT_TRUE(QDir().mkpath(store.directory()));
    const QString elsewhere = home.path() + u"/elsewhere.json"_s;
    put(elsewhere, R"({"items":[]})");
    const struct {
        const char* name;
        std::function<bool()> make;
    } cases[] = {
        {"a FIFO", [&] { return ::mkfifo(QFile::encodeName(store.indexPath()).constData(), 0600) == 0; }},
        {"a link to a shelf", [&] { return QFile::link(elsewhere, store.indexPath()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make());
        {
            // Opening a FIFO for reading blocks until a writer turns up, so a load that simply
            // opened the path would hang here.
            const testing::HangGuard guard("loading a shelf index that is not a regular file");
            EXPECT_EQ(store.load().state, ShelfStore::IndexState::unreadable);
            // Saving sets the odd entry aside, as any unreadable index, and writes a real file.
            ASSERT_TRUE(store.save(Shelf()));
        }
        EXPECT_EQ(store.load().state, ShelfStore::IndexState::read);
        // Setting the link aside must move the link itself; following it would have renamed or
        // overwritten this file.
        EXPECT_EQ(contents(elsewhere), QByteArray(R"({"items":[]})"));
        // Both names have to be free again before the next case creates its entry and expects the
        // first set-aside name.
        ASSERT_TRUE(QFile::remove(store.indexPath()));
        ASSERT_TRUE(QFile::remove(store.indexPath() + u".unreadable"_s));
    }
}

TEST_F(ShelfStoreTest, RefusesAnIndexAtTheLimitAndKeepsTheOldOne) {
    ASSERT_TRUE(store.save(Shelf()));
    ShelfItem big = storedText(u"x"_s);
    // The name alone is longer than the 8,388,608 byte limit of the index, whatever the other
    // fields add.
    big.name = QString(8'400'000, u'a');
    const auto saved = store.save(Shelf({big}));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), ShelfStoreError::tooLarge());
    // The refusal has to come before the old index is replaced, so the bytes of the first save are
    // still there.
    EXPECT_EQ(contents(store.indexPath()), QByteArray(R"({"items":[]})"));

    // A time JSON cannot hold would be written as null and lose the item at the next load.
    ShelfItem timeless = storedText(u"y"_s);
    timeless.addedAt = qQNaN();
    EXPECT_EQ(store.save(Shelf({timeless})).error(), ShelfStoreError::unencodable());
    EXPECT_EQ(contents(store.indexPath()), QByteArray(R"({"items":[]})"));
}

TEST_F(ShelfStoreTest, StoresTextUnderItsTitle) {
    const ShelfItem item = storedText(u"abc"_s, 77);
    ASSERT_TRUE(item.storedName);
    const QStringList parts = item.storedName->split(u'/');
    ASSERT_EQ(parts.size(), 2);
    // The folder name is the item's own id in text form, which ties a folder on disk to its item.
    EXPECT_EQ(uuidFromText(parts[0]), item.id);
    EXPECT_EQ(parts[0], uuidText(item.id));
    EXPECT_EQ(parts[1], u"abc.txt"_s);
    EXPECT_EQ(item.fingerprint, u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"_s);
    // The identity can be worked out from text or raw bytes without storing anything, and both
    // ways agree with the stored item. That is how a repeat can be recognised before a second copy
    // is written.
    EXPECT_EQ(ShelfStore::identityOfText(u"abc"_s), u"content:"_s + *item.fingerprint);
    EXPECT_EQ(item.identity(), ShelfStore::identityOfData("abc"));
    EXPECT_EQ(item.kind, ShelfItemKind::text);
    EXPECT_EQ(item.name, u"abc"_s);
    EXPECT_EQ(item.byteCount, 3);
    EXPECT_EQ(item.addedAt, 77);
    EXPECT_EQ(contents(at(*item.storedName)), QByteArray("abc"));

    // Two texts with one title never collide.
    const ShelfItem again = storedText(u"abc"_s);
    EXPECT_NE(again.storedName, item.storedName);
}

TEST_F(ShelfStoreTest, TextAndImageLimits) {
    // Text of nothing but white space counts as empty, including the Unicode line separator
    // U+2028.
    EXPECT_EQ(store.store(u" \t\n\r\u2028 "_s, 1).error(), ShelfStoreError::empty());
    EXPECT_EQ(store.store(QByteArray(), std::nullopt, 1).error(), ShelfStoreError::empty());
    // The text limit of 10,485,760 bytes (10 MiB) is inclusive, unlike that of the index: exactly
    // that many pass and one more is refused. The letters are ASCII, so characters and bytes are
    // the same count.
    EXPECT_TRUE(store.store(QString(10'485'760, u'a'), 1).has_value());
    const auto over = store.store(QString(10'485'761, u'a'), 1);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().description(), u"That is too large to keep on the shelf."_s);
    EXPECT_EQ(ShelfStoreError::empty().description(), u"There was nothing to keep."_s);
    // One byte more than 100 MiB (104,857,600), the larger allowance for image data.
    EXPECT_EQ(store.store(QByteArray(104'857'601, 'x'), std::nullopt, 1).error(), ShelfStoreError::tooLarge());
}

TEST_F(ShelfStoreTest, ImagesAreNamedByTheirLocalDropTime) {
    // The time zone belongs to the whole process, so it is put back below. A null value means TZ
    // was unset, which differs from set but empty.
    const QByteArray savedZone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    ::tzset();
    // Berlin is one hour ahead of UTC in early March. The extra 0.75 s shows that the fraction is
    // dropped: rounding would give 09.05.03.
    const double at = *isodate::parse(u"2025-03-07T08:05:02Z"_s) + 0.75;  // 09:05:02 in Berlin
    const auto image = store.store(QByteArray("\x89PNG"), std::nullopt, at);
    const auto jpeg = store.store(QByteArray("\xff\xd8"), u"image/jpeg"_s, at);
    // An unknown MIME type falls back to the png suffix, just as a missing type does.
    const auto unknown = store.store(QByteArray("?"), u"image/x-nothing-like-this"_s, at);
    if (savedZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedZone);
    ::tzset();

    // The first ASSERT comes only after the zone is restored, because it leaves the test at once
    // on failure.
    ASSERT_TRUE(image && jpeg && unknown);
    EXPECT_EQ(image->name, u"Image 2025-03-07 at 09.05.02"_s);
    EXPECT_EQ(image->storedName->section(u'/', 1), u"Image 2025-03-07 at 09.05.02.png"_s);
    EXPECT_EQ(image->kind, ShelfItemKind::image);
    // The preferred suffix comes from the installed MIME database, so the test asks for it and
    // does not fix a spelling such as jpg or jpeg.
    const QString jpegSuffix = QMimeDatabase().mimeTypeForName(u"image/jpeg"_s).preferredSuffix();
    EXPECT_EQ(jpeg->storedName->section(u'/', 1), u"Image 2025-03-07 at 09.05.02."_s + jpegSuffix);
    EXPECT_EQ(unknown->storedName->section(u'/', 1), u"Image 2025-03-07 at 09.05.02.png"_s);
    // A time that is not a number still has to give a usable name and not go through a date
    // conversion.
    EXPECT_EQ(ShelfStore::stamp(qQNaN()), u"0-00-00 at 00.00.00"_s);
}

TEST_F(ShelfStoreTest, Titles) {
    // Four emoji of 4 bytes and three joiners of 3 bytes make the 25 bytes, so eight families fill
    // the 200 byte limit exactly.
    const QString emoji = u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"_s;  // one character, 25 bytes
    // The title is the first line with visible text, trimmed, with ":" and "/" turned into "-" and
    // U+0000 dropped. It is cut at 40 characters: 39 letters, two spaces and a "y" are cut after
    // the first space, which is then trimmed away. A line starting with a dot gives "Text", since
    // its use as a file name would make a hidden file.
    const struct {
        QString text;
        QString title;
    } cases[] = {
        {u"\n\n \t\n   Meeting: 3/4/2025  \nmore"_s, u"Meeting- 3-4-2025"_s},
        {u".profile\nexport X=1"_s, u"Text"_s},
        {u"\r\n\u2029  \u00A0"_s, u"Text"_s},
        {QString(100, u'w'), QString(40, u'w')},
        {u"a\u0000b"_s, u"ab"_s},
        {QString(39, u'x') + u"  y"_s, QString(39, u'x')},  // cut, then trimmed again
        {emoji.repeated(40), emoji.repeated(8)},              // 200 bytes at most, whole characters
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShelfStore::title(c.text), c.title) << c.text.toStdString();
}

TEST_F(ShelfStoreTest, ALongEmojiTitleIsStored) {
    const QString emoji = u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"_s;
    const auto item = store.store(emoji.repeated(40) + u"\nrest"_s, 1);
    ASSERT_TRUE(item.has_value()) << item.error().description().toStdString();
    // Common Linux file systems allow 255 bytes in one name. The 200 byte title plus ".txt" comes
    // to 204; a limit on characters alone would not hold for emoji.
    EXPECT_LE(item->storedName->section(u'/', 1).toUtf8().size(), 255);
    EXPECT_TRUE(QFileInfo::exists(at(*item->storedName)));
}

TEST_F(ShelfStoreTest, AFailedWriteLeavesNoFolderBehind) {
    // Done before the limit is lowered, so that the failure comes from writing the copy and not
    // from setting up the directory.
    ASSERT_TRUE(store.prepareDirectory());
    // Files of more than 16 bytes cannot be written for a moment.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit tiny = saved;
    // Only the soft limit goes down; an unprivileged process could not raise a lowered hard limit
    // again.
    tiny.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const auto item = store.store(QString(100, u'z'), 1);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    // Asserted only now, with limit and handler restored, because a failing ASSERT would leave the
    // 16 byte limit in force for later tests.
    ASSERT_FALSE(item);
    EXPECT_EQ(item.error().kind(), ShelfStoreError::Kind::fileSystem);
    // The item's folder has to be created before its file can be written, so a failed write must
    // take the folder away again.
    EXPECT_TRUE(entries().isEmpty()) << entries().join(u", ").toStdString();
}

TEST_F(ShelfStoreTest, BuildsReferenceAndLinkItems) {
    const QString files = home.path() + u"/files"_s;
    put(files + u"/report.txt"_s, "twelve bytes");
    put(files + u"/picture.png"_s, "\x89PNG\r\n\x1a\n");
    QDir().mkpath(files + u"/folder"_s);

    // The "/./" is cleaned out of the stored path, so different spellings of a path lead to one
    // item.
    const ShelfItem text = referenced(files + u"/./report.txt"_s, 5);
    EXPECT_EQ(text.kind, ShelfItemKind::file);
    EXPECT_EQ(text.name, u"report.txt"_s);
    EXPECT_EQ(text.path, files + u"/report.txt"_s);
    EXPECT_EQ(text.byteCount, 12);
    EXPECT_EQ(text.addedAt, 5);
    // With no storedName the item owns nothing on disk, which is what keeps discard() away from
    // the user's file.
    EXPECT_FALSE(text.bookmark || text.storedName || text.link || text.fingerprint);
    EXPECT_EQ(referenced(files + u"/picture.png"_s).kind, ShelfItemKind::image);
    // The trailing slash must not lead to an empty name. A folder carries no byte count.
    const ShelfItem folder = referenced(files + u"/folder/"_s);
    EXPECT_EQ(folder.kind, ShelfItemKind::folder);
    EXPECT_EQ(folder.name, u"folder"_s);
    EXPECT_EQ(folder.byteCount, std::nullopt);
    EXPECT_FALSE(ShelfStore::reference(QUrl(u"https://example.com/a.txt"_s), 1));
    EXPECT_FALSE(ShelfStore::reference(QUrl::fromLocalFile(files + u"/missing"_s), 1));

    // A missing name means the link is refused. Web links are named without scheme and query and
    // with escapes decoded, while mailto keeps its full text. The name repeats the path that the
    // link already holds, so 30,000 letters cost about 60,000 characters in the encoding and
    // 40,000 about 80,000. The last address is 20 + 65,517 = 65,537 characters, one more than
    // 65,536.
    const struct {
        QString url;
        std::optional<QString> name;
    } links[] = {
        {u"https://example.com"_s, u"example.com"_s},
        {u"https://example.com/docs/a%20b?q=1"_s, u"example.com/docs/a b"_s},
        {u"mailto:someone@example.com"_s, u"mailto:someone@example.com"_s},
        {u"https://example.com/"_s + QString(30'000, u'a'), u"example.com/"_s + QString(30'000, u'a')},
        {u"https://example.com/"_s + QString(40'000, u'a'), std::nullopt},  // the item's encoding is too large
        {u"https://example.com/"_s + QString(65'537 - 20, u'a'), std::nullopt},
    };
    for (const auto& l : links) {
        const auto item = ShelfStore::link(QUrl(l.url), 9);
        ASSERT_EQ(item.has_value(), l.name.has_value()) << l.url.size();
        if (!item)
            continue;
        EXPECT_EQ(item->name, *l.name);
        EXPECT_EQ(item->kind, ShelfItemKind::link);
        // The name is decoded for reading, but the stored link keeps its full encoding, so the
        // address does not change.
        EXPECT_EQ(item->link, QUrl(l.url).toString(QUrl::FullyEncoded));
    }
}

TEST_F(ShelfStoreTest, ResolvesOnlyWhatIsThereAndOutsideTheTrash) {
    const ShelfItem owned = storedText(u"kept"_s);
    const QString files = home.path() + u"/files"_s;
    put(files + u"/a.txt"_s, "a");
    put(files + u"/.Trash/b.txt"_s, "b");
    put(files + u"/.Trash-1000/c.txt"_s, "c");
    put(paths::xdgDataHome() + u"/Trash/files/d.txt"_s, "d");
    // A folder whose name merely begins like a trash folder. It must still resolve, so a plain
    // prefix match would be wrong.
    put(files + u"/.Trashy/e.txt"_s, "e");

    EXPECT_EQ(store.resolve(owned)->url, QUrl::fromLocalFile(at(*owned.storedName)));
    EXPECT_EQ(store.resolve(referenced(files + u"/a.txt"_s))->url, QUrl::fromLocalFile(files + u"/a.txt"_s));
    EXPECT_TRUE(store.resolve(referenced(files + u"/.Trashy/e.txt"_s)));
    // These files do exist and references to them can be built, so the refusal rests on their
    // location alone.
    for (const QString& trashed : QStringList{files + u"/.Trash/b.txt"_s, files + u"/.Trash-1000/c.txt"_s,
                                   paths::xdgDataHome() + u"/Trash/files/d.txt"_s})
        EXPECT_FALSE(store.resolve(referenced(trashed))) << trashed.toStdString();

    const ShelfItem link = *ShelfStore::link(QUrl(u"https://example.com"_s), 1);
    EXPECT_FALSE(store.resolve(link));
    // A link has no file that could vanish, so it counts as existing although it resolves to no
    // path.
    EXPECT_TRUE(store.exists(link));

    // Only "<UUID>/<one name>" forms a path.
    ShelfItem escaping = owned;
    const QString uuid = owned.storedName->section(u'/', 0, 0);
    // A storedName read from the index can hold any text, so its shape is checked whenever a path
    // is formed. The names here climb out of the folder, lack a file name, go one level too deep
    // or do not start with a UUID.
    for (const QString& name : QStringList{uuid + u"/../kept.txt"_s, uuid + u"/.."_s, uuid + u"/"_s, uuid,
                                uuid + u"/a/b"_s, u"../x"_s, u"not-a-uuid/x"_s}) {
        escaping.storedName = name;
        EXPECT_FALSE(store.resolve(escaping)) << name.toStdString();
        EXPECT_FALSE(store.copyPath(name)) << name.toStdString();
    }
}

TEST_F(ShelfStoreTest, DiscardDeletesOwnedCopiesOnly) {
    const ShelfItem owned = storedText(u"one"_s);
    const QString files = home.path() + u"/files"_s;
    put(files + u"/a.txt"_s, "a");
    const ShelfItem reference = referenced(files + u"/a.txt"_s);
    ShelfItem escaping = storedText(u"two"_s);
    const QString escapingFolder = escaping.storedName->section(u'/', 0, 0);
    // The first part is a valid folder name, but the whole forms no path. discard() then has to
    // skip the item and not fall back to deleting the folder.
    escaping.storedName = escapingFolder + u"/../x"_s;

    store.discard({owned, reference, escaping});
    EXPECT_FALSE(QFileInfo::exists(at(owned.storedName->section(u'/', 0, 0))));
    EXPECT_TRUE(QFileInfo::exists(files + u"/a.txt"_s));
    EXPECT_TRUE(QFileInfo::exists(at(escapingFolder)));
}

TEST_F(ShelfStoreTest, ALinkedCopyFolderIsUnlinkedNotEmptied) {
    const QString outside = home.path() + u"/outside"_s;
    put(outside + u"/precious.txt"_s, "keep me");
    ASSERT_TRUE(store.prepareDirectory());
    const QString uuid = uuidText(QUuid::createUuid());
    // The link bears a proper UUID name, so it passes for a copy folder. A recursive delete that
    // followed it would empty the folder outside.
    ASSERT_TRUE(QFile::link(outside, at(uuid)));
    ShelfItem linked;
    linked.id = QUuid::createUuid();
    linked.kind = ShelfItemKind::text;
    linked.name = u"precious"_s;
    linked.storedName = uuid + u"/precious.txt"_s;

    store.discard({linked});
    // QFileInfo also says false when nothing is there, so this shows that the link itself is gone.
    EXPECT_FALSE(QFileInfo(at(uuid)).isSymLink());
    EXPECT_EQ(contents(outside + u"/precious.txt"_s), QByteArray("keep me"));

    ASSERT_TRUE(QFile::link(outside, at(uuid)));
    // The same rule on the other deletion path: the empty shelf claims no folder and no index
    // exists, so the link counts as an orphan.
    store.removeOrphans(Shelf());
    EXPECT_FALSE(QFileInfo(at(uuid)).isSymLink());
    EXPECT_EQ(contents(outside + u"/precious.txt"_s), QByteArray("keep me"));
}

TEST_F(ShelfStoreTest, CleanUpDropsWhatIsGoneAndDeletesOrphans) {
    const ShelfItem kept = storedText(u"kept"_s, 5000);
    const ShelfItem handDeleted = storedText(u"deleted"_s, 5000);
    const ShelfItem old = storedText(u"old"_s, 100);
    const QString files = home.path() + u"/files"_s;
    put(files + u"/.Trash/t.txt"_s, "t");
    put(paths::xdgDataHome() + u"/Trash/files/x.txt"_s, "x");
    const ShelfItem trashed = referenced(files + u"/.Trash/t.txt"_s, 5000);
    const ShelfItem xdgTrashed = referenced(paths::xdgDataHome() + u"/Trash/files/x.txt"_s, 5000);
    const ShelfItem link = *ShelfStore::link(QUrl(u"https://example.com"_s), 5000);
    storedText(u"never admitted"_s);  // an orphan
    // Only the file goes and its folder stays, so cleaning up has to drop the item and remove the
    // empty folder as well.
    QFile::remove(at(*handDeleted.storedName));
    // Neither this file nor the folder below has a UUID as its name, so they are not copies and
    // must survive.
    put(at(u"notes.txt"_s), "mine");
    ASSERT_TRUE(QDir().mkpath(at(u"Not-A-UUID"_s)));

    const Shelf shelf({kept, handDeleted, trashed, xdgTrashed, link, old});
    // With one day to keep, the cut-off is 86,501 - 86,400 = 101. The item added at 100 expires,
    // those from 5000 stay.
    const ShelfStore::CleanUp result = store.cleanUp(shelf, 100 + 86400 + 1, ShelfPreferences(30, 1, false));
    EXPECT_TRUE(result.changed);
    EXPECT_EQ(result.shelf, Shelf({kept, link}));
    // The reduced shelf is also what the index now holds, not just what the caller gets back.
    EXPECT_EQ(store.load().shelf, result.shelf);
    const QStringList expected{u"Not-A-UUID"_s, kept.storedName->section(u'/', 0, 0), u"notes.txt"_s,
                               u"shelf.json"_s};
    QStringList sorted = expected;
    sorted.sort();
    // An exact listing, so it also shows that the folders of the orphan, the expired text and the
    // hand-deleted one are gone.
    EXPECT_EQ(entries(), sorted);

    // Nothing to change: the index is still written and nothing reported.
    QFile::remove(store.indexPath());
    const ShelfStore::CleanUp again = store.cleanUp(result.shelf, 100 + 86400 + 1, ShelfPreferences(30, 1, false));
    EXPECT_FALSE(again.changed);
    EXPECT_EQ(again.shelf, result.shelf);
    EXPECT_TRUE(QFileInfo::exists(store.indexPath()));
}

TEST_F(ShelfStoreTest, AFailedSaveDeletesNothing) {
    const ShelfItem old = storedText(u"old"_s, 100);
    ShelfItem huge = storedText(u"huge"_s, 5000);
    // Makes the index too large to save, so the clean-up fails at the point where it would write
    // the shortened shelf.
    huge.name = QString(8'400'000, u'h');
    const Shelf shelf({huge, old});
    const ShelfStore::CleanUp result = store.cleanUp(shelf, 100 + 86400 + 1, ShelfPreferences(30, 1, false));
    EXPECT_FALSE(result.changed);
    // The caller gets the shelf back unchanged, expired item included, because its removal never
    // reached the disk. Deleting the copy first would leave an item with nothing behind it.
    EXPECT_EQ(result.shelf, shelf);
    EXPECT_TRUE(QFileInfo::exists(at(*old.storedName)));
}

TEST_F(ShelfStoreTest, AnUnreadableIndexNeverCostsTheCopies) {
    // Both copies are on disk while the index that should name them cannot be read.
    const ShelfItem first = storedText(u"first"_s);
    const ShelfItem second = storedText(u"second"_s);
    put(store.indexPath(), "{ not json");

    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        const ShelfStore::Loaded loaded = store.load();
        EXPECT_EQ(loaded.state, ShelfStore::IndexState::unreadable);
        // The loaded shelf is empty, so by itself it would make both copies look like orphans. The
        // unreadable index has to stop their deletion.
        const ShelfStore::CleanUp result = store.cleanUp(loaded.shelf, 1000, ShelfPreferences());
        EXPECT_TRUE(result.shelf.isEmpty());
        EXPECT_TRUE(QFileInfo::exists(at(*first.storedName)));
        EXPECT_TRUE(QFileInfo::exists(at(*second.storedName)));
        // Cleaning up has written a fresh, readable index in the old place. In the second pass the
        // set-aside file from the first is still there and goes on protecting the copies.
        EXPECT_EQ(store.load().state, ShelfStore::IndexState::read);
        if (pass == 1)
            put(store.indexPath(), "[\"a second unreadable index\"]");
    }
    // Each unreadable index is set aside beside the earlier one, never over it.
    EXPECT_EQ(contents(store.indexPath() + u".unreadable"_s), QByteArray("{ not json"));
    EXPECT_EQ(contents(store.indexPath() + u".unreadable-2"_s), QByteArray("[\"a second unreadable index\"]"));
    // The broken file was created by the test with default permissions; the one written in its
    // place is private again.
    EXPECT_EQ(mode(store.indexPath()), 0600u);

    // Once the set-aside file is recovered or removed, orphans go again.
    QFile::remove(store.indexPath() + u".unreadable"_s);
    QFile::remove(store.indexPath() + u".unreadable-2"_s);
    store.removeOrphans(Shelf({first}));
    EXPECT_TRUE(QFileInfo::exists(at(*first.storedName)));
    EXPECT_FALSE(QFileInfo::exists(at(second.storedName->section(u'/', 0, 0))));
}

TEST_F(ShelfStoreTest, AnUnreadableIndexStillInPlaceKeepsEveryCopy) {
    const ShelfItem copy = storedText(u"copy"_s);
    // removeOrphans() has to look at the index itself: the shelf it is given says nothing about
    // whether the last load succeeded.
    put(store.indexPath(), "garbage");
    store.removeOrphans(Shelf());
    EXPECT_TRUE(QFileInfo::exists(at(*copy.storedName)));
}

TEST_F(ShelfStoreTest, SavingFailsWhenTheUnreadableIndexCannotBeSetAside) {
    ASSERT_TRUE(store.prepareDirectory());
    put(store.indexPath(), "garbage");
    // Every set-aside name taken.
    put(store.indexPath() + u".unreadable"_s, "1");
    // Together with the name without a number, these 999 files use up 1,000 set-aside names.
    for (int n = 2; n <= 1000; ++n)
        put(store.indexPath() + u".unreadable-"_s + QString::number(n), "n");
    // With nowhere to move the old index, saving has to fail, since writing would destroy the last
    // record of the copies.
    EXPECT_FALSE(store.save(Shelf()));
    EXPECT_EQ(contents(store.indexPath()), QByteArray("garbage"));
}

}  // namespace
}  // namespace quillmoor
